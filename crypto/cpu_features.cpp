#include "crypto/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vpk {

bool CpuHasAes() {
#if defined(__i386__) || defined(__x86_64__)
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool aes = (ecx & (1u << 25)) != 0;
    const bool sse2 = (edx & (1u << 26)) != 0;
    return aes && sse2;
  }();
  return has;
#else
  return false;
#endif
}

bool CpuHasSha() {
#if defined(__i386__) || defined(__x86_64__)
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool sha = (ebx & (1u << 29)) != 0;
    return sha && ssse3 && sse41;
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace vpk
