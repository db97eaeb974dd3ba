/*
 * Turns done and total counts into percentages; ScaledPercent scales small totals up first, while
 * PlainPercent returns 0 for them.
 */
#include "ui/progress_percent.h"

namespace vpkui {

std::uint64_t ScaledPercent(std::uint64_t total, std::uint64_t done) {
  if (total == 0) return 100;
  // Total 50 and done 25 become 5000 and 2500, giving 2500 / 50 = 50.
  if (total < 100) {
    total *= 100;
    done *= 100;
  }
  return done / (total / 100);
}

std::uint64_t PlainPercent(std::uint64_t total, std::uint64_t done) {
  const std::uint64_t hundredth = total / 100;
  return hundredth == 0 ? 0 : done / hundredth;
}

}  // namespace vpkui
