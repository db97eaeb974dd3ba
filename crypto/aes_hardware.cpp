// AES on the processor's AES instructions. The round keys are those of the table code: little-endian
// words, so each group of four is one round key in byte order; the decryption schedule already has
// InvMixColumns applied to its inner round keys, as the instructions expect.

#include "crypto/aes_cipher.h"
#include "crypto/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <utility>

#if defined(__i386__)
// 32-bit Windows only promises a 4-byte aligned stack; realign where SSE values may spill.
#define VPK_AES_TARGET __attribute__((target("aes,sse2"), force_align_arg_pointer))
#else
#define VPK_AES_TARGET __attribute__((target("aes,sse2")))
#endif

namespace vpk {
namespace aes_hw {
namespace {

// Blocks kept in flight where blocks are independent (ECB, CBC decryption).
constexpr std::size_t kLanes = 8;

template <std::size_t Rounds>
struct Keys {
  __m128i k[Rounds + 1];
  VPK_AES_TARGET explicit Keys(const AesSchedule& s) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i <= Rounds; ++i) {
      k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.roundKeys + 4 * i));
    }
  }
  VPK_AES_TARGET ~Keys() {
#pragma GCC unroll 16
    for (std::size_t i = 0; i <= Rounds; ++i) k[i] = _mm_setzero_si128();
  }
};

VPK_AES_TARGET inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
VPK_AES_TARGET inline void Store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <std::size_t Rounds, std::size_t N>
VPK_AES_TARGET inline void EncryptLanes(const Keys<Rounds>& keys, __m128i (&b)[N]) {
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) b[j] = _mm_xor_si128(b[j], keys.k[0]);
#pragma GCC unroll 16
  for (std::size_t r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < N; ++j) b[j] = _mm_aesenc_si128(b[j], keys.k[r]);
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) b[j] = _mm_aesenclast_si128(b[j], keys.k[Rounds]);
}

// The decryption schedule is walked from its last round key back to round key 0.
template <std::size_t Rounds, std::size_t N>
VPK_AES_TARGET inline void DecryptLanes(const Keys<Rounds>& keys, __m128i (&b)[N]) {
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) b[j] = _mm_xor_si128(b[j], keys.k[Rounds]);
#pragma GCC unroll 16
  for (std::size_t r = Rounds - 1; r > 0; --r) {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < N; ++j) b[j] = _mm_aesdec_si128(b[j], keys.k[r]);
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) b[j] = _mm_aesdeclast_si128(b[j], keys.k[0]);
}

template <std::size_t Rounds, bool Decrypt>
VPK_AES_TARGET void Ecb(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t n) {
  const Keys<Rounds> keys(s);
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    __m128i b[kLanes];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kLanes; ++j) b[j] = Load(in + 16 * (i + j));
    if (Decrypt) {
      DecryptLanes(keys, b);
    } else {
      EncryptLanes(keys, b);
    }
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kLanes; ++j) Store(out + 16 * (i + j), b[j]);
  }
  for (; i < n; ++i) {
    __m128i b[1] = {Load(in + 16 * i)};
    if (Decrypt) {
      DecryptLanes(keys, b);
    } else {
      EncryptLanes(keys, b);
    }
    Store(out + 16 * i, b[0]);
  }
}

template <std::size_t Rounds>
VPK_AES_TARGET void CbcEncrypt(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t n, std::uint8_t* chain) {
  if (n == 0) return;
  const Keys<Rounds> keys(s);
  // The chain is the only serial part. The next block's input xor and its first round key are
  // folded into a second last round taken from the same state: aesenclast(x, k) is
  // SubShift(x) ^ k, so aesenclast(x, kLast ^ k0 ^ next) is this block's ciphertext ^ next ^ k0,
  // the next state, with no xor left on the chain.
  const __m128i lastAndFirst = _mm_xor_si128(keys.k[Rounds], keys.k[0]);
  __m128i state = _mm_xor_si128(Load(chain), _mm_xor_si128(Load(in), keys.k[0]));
  for (std::size_t i = 0;; ++i) {
#pragma GCC unroll 16
    for (std::size_t r = 1; r < Rounds; ++r) state = _mm_aesenc_si128(state, keys.k[r]);
    const __m128i c = _mm_aesenclast_si128(state, keys.k[Rounds]);
    if (i + 1 == n) {
      Store(out + 16 * i, c);
      Store(chain, c);
      return;
    }
    const __m128i next = _mm_xor_si128(lastAndFirst, Load(in + 16 * (i + 1)));  // before the store
    Store(out + 16 * i, c);
    state = _mm_aesenclast_si128(state, next);
  }
}

template <std::size_t Rounds>
VPK_AES_TARGET void CbcDecrypt(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t n, std::uint8_t* chain) {
  const Keys<Rounds> keys(s);
  __m128i prev = Load(chain);
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    __m128i c[kLanes];
    __m128i b[kLanes];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kLanes; ++j) b[j] = c[j] = Load(in + 16 * (i + j));  // before any store
    DecryptLanes(keys, b);
    Store(out + 16 * i, _mm_xor_si128(b[0], prev));
#pragma GCC unroll 8
    for (std::size_t j = 1; j < kLanes; ++j) Store(out + 16 * (i + j), _mm_xor_si128(b[j], c[j - 1]));
    prev = c[kLanes - 1];
  }
  for (; i < n; ++i) {
    const __m128i c = Load(in + 16 * i);
    __m128i b[1] = {c};
    DecryptLanes(keys, b);
    Store(out + 16 * i, _mm_xor_si128(b[0], prev));
    prev = c;
  }
  Store(chain, prev);
}

// Chains enciphered side by side: one chain is serial (each block waits for the one before), but
// the instructions of independent chains overlap in the processor's pipeline. As many chains as
// the registers hold without spilling the states.
#if defined(__x86_64__)
constexpr std::size_t kChains = 8;
#else
constexpr std::size_t kChains = 4;
#endif

// `steps` blocks of each of the N chains (every one has that many left).
template <std::size_t Rounds, std::size_t N>
VPK_AES_TARGET void CbcEncryptSideBySide(const Keys<Rounds>& keys, CbcMessage* chains,
                                         std::size_t steps) {
  __m128i c[N];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) c[j] = Load(chains[j].chain);
  for (std::size_t i = 0; i < steps; ++i) {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < N; ++j) c[j] = _mm_xor_si128(c[j], Load(chains[j].in + 16 * i));
    EncryptLanes(keys, c);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < N; ++j) Store(chains[j].out + 16 * i, c[j]);
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < N; ++j) {
    Store(chains[j].chain, c[j]);
    chains[j].in += 16 * steps;
    chains[j].out += 16 * steps;
    chains[j].blocks -= steps;
  }
}

// The instantiation for `count` chains (2 to kChains).
template <std::size_t Rounds, std::size_t... N>
VPK_AES_TARGET void CbcEncryptSideBySide(const Keys<Rounds>& keys, CbcMessage* chains,
                                         std::size_t count, std::size_t steps,
                                         std::index_sequence<N...>) {
  static_cast<void>(
      ((count == N + 2 && (CbcEncryptSideBySide<Rounds, N + 2>(keys, chains, steps), true)) || ...));
}

template <std::size_t Rounds>
VPK_AES_TARGET void CbcEncryptMany(const AesSchedule& s, const CbcMessage* messages,
                                   std::size_t count) {
  const Keys<Rounds> keys(s);
  CbcMessage running[kChains];
  std::size_t active = 0;
  std::size_t next = 0;
  for (;;) {
    // Messages with blocks left take the free places.
    for (; active < kChains && next < count; ++next) {
      if (messages[next].blocks != 0) running[active++] = messages[next];
    }
    if (active == 0) return;
    if (active == 1) {  // the last chain alone: the single-chain code is the fastest for it
      CbcEncrypt<Rounds>(s, running[0].in, running[0].out, running[0].blocks, running[0].chain);
      return;
    }
    std::size_t steps = running[0].blocks;
    for (std::size_t j = 1; j < active; ++j) steps = std::min(steps, running[j].blocks);
    CbcEncryptSideBySide<Rounds>(keys, running, active, steps,
                                 std::make_index_sequence<kChains - 1>());
    // Finished chains leave.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < active; ++j) {
      if (running[j].blocks != 0) running[kept++] = running[j];
    }
    active = kept;
  }
}

// Picks the instantiation for the schedule's round count (10, 12 or 14).
template <template <std::size_t> class Op, class... Args>
void ByRounds(const AesSchedule& s, Args... args) {
  switch (s.rounds) {
    case 10:
      Op<10>::Run(s, args...);
      break;
    case 12:
      Op<12>::Run(s, args...);
      break;
    default:
      Op<14>::Run(s, args...);
      break;
  }
}

template <std::size_t R>
struct EcbEncryptOp {
  static void Run(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    Ecb<R, false>(s, in, out, n);
  }
};
template <std::size_t R>
struct EcbDecryptOp {
  static void Run(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    Ecb<R, true>(s, in, out, n);
  }
};
template <std::size_t R>
struct CbcEncryptOp {
  static void Run(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                  std::uint8_t* chain) {
    CbcEncrypt<R>(s, in, out, n, chain);
  }
};
template <std::size_t R>
struct CbcEncryptManyOp {
  static void Run(const AesSchedule& s, const CbcMessage* messages, std::size_t count) {
    CbcEncryptMany<R>(s, messages, count);
  }
};
template <std::size_t R>
struct CbcDecryptOp {
  static void Run(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                  std::uint8_t* chain) {
    CbcDecrypt<R>(s, in, out, n, chain);
  }
};

}  // namespace

bool Supported() { return CpuHasAes(); }

void EncryptBlocks(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  ByRounds<EcbEncryptOp>(s, in, out, n);
}
void DecryptBlocks(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  ByRounds<EcbDecryptOp>(s, in, out, n);
}
void EncryptCbc(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                std::uint8_t* chain) {
  ByRounds<CbcEncryptOp>(s, in, out, n, chain);
}
void DecryptCbc(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                std::uint8_t* chain) {
  ByRounds<CbcDecryptOp>(s, in, out, n, chain);
}
void EncryptCbcMany(const AesSchedule& s, const CbcMessage* messages, std::size_t count) {
  ByRounds<CbcEncryptManyOp>(s, messages, count);
}

}  // namespace aes_hw
}  // namespace vpk

#else  // no AES instructions on this processor family

namespace vpk {
namespace aes_hw {
bool Supported() { return false; }
void EncryptBlocks(const AesSchedule&, const std::uint8_t*, std::uint8_t*, std::size_t) {}
void DecryptBlocks(const AesSchedule&, const std::uint8_t*, std::uint8_t*, std::size_t) {}
void EncryptCbc(const AesSchedule&, const std::uint8_t*, std::uint8_t*, std::size_t, std::uint8_t*) {}
void DecryptCbc(const AesSchedule&, const std::uint8_t*, std::uint8_t*, std::size_t, std::uint8_t*) {}
void EncryptCbcMany(const AesSchedule&, const CbcMessage*, std::size_t) {}
}  // namespace aes_hw
}  // namespace vpk

#endif
