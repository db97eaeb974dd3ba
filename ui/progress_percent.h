#pragma once
// The percentages the progress bars show, from a (total, done) pair of byte counts. Nothing is
// clamped: done beyond total gives more than 100.

#include <cstdint>

namespace vpkui {

// 100 when total is 0; below 100 both counts are multiplied by 100 first; then
// done / (total / 100).
std::uint64_t ScaledPercent(std::uint64_t total, std::uint64_t done);
// done / (total / 100), or 0 when total / 100 is 0 (so a total below 100 shows 0).
std::uint64_t PlainPercent(std::uint64_t total, std::uint64_t done);

}  // namespace vpkui
