// SHA-256 on the processor's SHA instructions. The state is held as the instructions want it,
// ABEF and CDGH in two registers; each group of four rounds takes four message words plus their
// round constants, and the message schedule runs four words at a time.

#include "crypto/cpu_features.h"
#include "crypto/sha256.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#if defined(__i386__)
// 32-bit Windows only promises a 4-byte aligned stack; realign where SSE values may spill.
#define VPK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer))
#else
#define VPK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#endif

namespace vpk {
namespace sha256_hw {

bool Supported() { return CpuHasSha(); }

VPK_SHA_TARGET void Compress(std::uint32_t state[8], const std::uint8_t* blocks,
                             std::size_t count) {
  const __m128i* k = reinterpret_cast<const __m128i*>(sha256_detail::RoundConstants());
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));  // ABCD
  __m128i cdgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));  // EFGH
  t = _mm_shuffle_epi32(t, 0xB1);           // CDAB
  cdgh = _mm_shuffle_epi32(cdgh, 0x1B);     // HGFE
  __m128i abef = _mm_alignr_epi8(t, cdgh, 8);  // ABEF
  cdgh = _mm_blend_epi16(cdgh, t, 0xF0);       // CDGH
  for (; count != 0; --count, blocks += Sha256::kBlockLength) {
    const __m128i abefSaved = abef;
    const __m128i cdghSaved = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    for (unsigned g = 0; g < 16; ++g) {
      __m128i& words = w[g % 4];
      if (g < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byteSwap);
      } else {
        // W[i..i+3] from W[i-16..i-13], W[i-15..i-12] (msg1), W[i-7..i-4] and W[i-2..i-1] (msg2).
        const __m128i& before1 = w[(g + 3) % 4];
        const __m128i& before2 = w[(g + 2) % 4];
        const __m128i& before3 = w[(g + 1) % 4];
        words = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(words, before3), _mm_alignr_epi8(before1, before2, 4)),
            before1);
      }
      __m128i m = _mm_add_epi32(words, _mm_loadu_si128(k + g));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, m);
      m = _mm_shuffle_epi32(m, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, m);
    }
    abef = _mm_add_epi32(abef, abefSaved);
    cdgh = _mm_add_epi32(cdgh, cdghSaved);
  }
  t = _mm_shuffle_epi32(abef, 0x1B);        // FEBA
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);     // DCHG
  abef = _mm_blend_epi16(t, cdgh, 0xF0);    // DCBA
  cdgh = _mm_alignr_epi8(cdgh, t, 8);       // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abef);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), cdgh);
}

}  // namespace sha256_hw
}  // namespace vpk

#else  // no SHA instructions on this processor family

namespace vpk {
namespace sha256_hw {
bool Supported() { return false; }
void Compress(std::uint32_t*, const std::uint8_t*, std::size_t) {}
}  // namespace sha256_hw
}  // namespace vpk

#endif
