// Throughput of the AES paths (processor instructions and table code), of Camellia and Blowfish,
// and of MD5, on buffers encrypted in place. Case names read
// BM_Aes/<key bits>/<operation>/<hw|table>/<buffer>, BM_Camellia/<key bits>/<operation>/<buffer>,
// BM_Blowfish/<key bits>/<operation>/<buffer>, BM_Md5/<buffer>, BM_Sha256/<hw|portable>/<buffer>
// and BM_Scrypt/17 (the protected container's password stretching); crypto_vs_openssl.sh and
// ciphers_vs_openssl.sh look them up by these names. BM_AesFiles/256/<one_by_one|side_by_side>
// enciphers a batch of 32 small files (8 KiB each, each its own CBC chain) as a packing job does:
// one chain after another, or the chains side by side.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/aes_cipher.h"
#include "crypto/cipher_copies.h"
#include "crypto/compression_stream.h"
#include "crypto/md5.h"
#include "crypto/scrypt.h"
#include "crypto/sha256.h"

namespace {

// ECB is measured only while encrypting; decryption is measured in CBC mode.
enum class Op { kEcbEncrypt, kCbcEncrypt, kCbcDecrypt };

// One buffer size, with the label that ends a case name.
struct Buffer {
  std::size_t bytes;
  const char* name;
};

// 16 KiB is the unit a job hands to the cipher; 1 MiB shows the streaming rate.
constexpr Buffer kBuffers[] = {{16 * 1024, "16KiB"}, {1024 * 1024, "1MiB"}};

// Fills a buffer with repeatable bytes: each step advances a 32-bit linear congruential state,
// which wraps modulo 2^32, and keeps its top byte; the same seed always gives the same data, so
// runs can be compared.
std::vector<std::uint8_t> Pattern(std::size_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> v(bytes);
  std::uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return v;
}

// Confirms that an object keyed now runs the path the case claims to measure.
bool PathIs(bool hardware, const std::vector<std::uint8_t>& key) {
  // AllowHardware must be set before keying: the probe reports the path that SetKey chose under
  // the current setting, with a 16-byte block.
  vpk::AesCipher probe;
  probe.SetKey(key.data(), static_cast<std::uint32_t>(key.size()), 16);
  return probe.UsesHardware() == hardware;
}

void BM_Aes(benchmark::State& state, std::uint32_t keyBytes, Op op, bool hardware,
            std::size_t bytes) {
  // Table cases run everywhere; a hardware case on a processor or build without the instructions
  // is skipped instead of timing the table code under a hardware name.
  if (hardware && !vpk::AesCipher::HardwareAvailable()) {
    state.SkipWithError("no AES instructions on this processor or in this build");
    return;
  }
  // The setting is global, so the context below is keyed while it holds, and it is set back to
  // true right after keying and also on the skip path, so later cases start from the default.
  vpk::AesCipher::AllowHardware(hardware);
  const std::vector<std::uint8_t> key = Pattern(keyBytes, 0x4b6579u);
  if (!PathIs(hardware, key)) {
    vpk::AesCipher::AllowHardware(true);
    state.SkipWithError("the cipher did not take the requested path");
    return;
  }

  QVPKLibV2::CipherContext ctx;
  // ECB for the encrypt-only case and CBC for both CBC cases; the key is set here, outside the
  // timed loop.
  ctx.Create(vpk::kAlgorithmAes, op == Op::kEcbEncrypt ? vpk::kModeEcb : vpk::kModeCbc);
  ctx.SetKey(key.data(), keyBytes, 16);
  vpk::AesCipher::AllowHardware(true);

  std::vector<std::uint8_t> buf = Pattern(bytes, 0x44617461u);
  std::uint8_t* p = buf.data();
  // Statuses are ORed together, so a nonzero result in any iteration is reported once after timing
  // and the check stays out of the loop.
  std::int32_t status = 0;
  // Each iteration transforms the buffer in place and so works on the previous iteration's output;
  // the contents do not affect throughput.
  for (auto _ : state) {
    if (op == Op::kCbcDecrypt) {
      status |= ctx.Decrypt(p, p, bytes, false);
    } else {
      status |= ctx.Encrypt(p, p, bytes, false);
    }
    // DoNotOptimize and ClobberMemory keep the compiler from dropping the in-place writes as
    // unused.
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  if (status != 0) state.SkipWithError("the cipher reported a failure");
  // Bytes are iterations times buffer size, so the report shows throughput: 1000 iterations of 16
  // KiB count as 16,384,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// Camellia or Blowfish through the current library's context, as a job uses them.
void BM_Cipher(benchmark::State& state, std::int32_t algorithm, std::uint32_t keyBytes,
               std::uint32_t blockBytes, Op op, std::size_t bytes) {
  // The same timing as BM_Aes but without path control; blockBytes is 16 for Camellia and 8 for
  // Blowfish, as RegisterAll passes them.
  const std::vector<std::uint8_t> key = Pattern(keyBytes, 0x4b6579u);
  QVPKLibV2::CipherContext ctx;
  ctx.Create(algorithm, op == Op::kEcbEncrypt ? vpk::kModeEcb : vpk::kModeCbc);
  ctx.SetKey(key.data(), keyBytes, blockBytes);
  std::vector<std::uint8_t> buf = Pattern(bytes, 0x44617461u);
  std::uint8_t* p = buf.data();
  std::int32_t status = 0;
  for (auto _ : state) {
    if (op == Op::kCbcDecrypt) {
      status |= ctx.Decrypt(p, p, bytes, false);
    } else {
      status |= ctx.Encrypt(p, p, bytes, false);
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  if (status != 0) state.SkipWithError("the cipher reported a failure");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

void BM_AesFiles(benchmark::State& state, bool sideBySide) {
  constexpr std::size_t kFiles = 32;
  constexpr std::size_t kFileBytes = 8 * 1024;
  // A 32-byte key with a 16-byte block gives AES-256 in CBC mode, one cipher description shared by
  // both ways of running the batch.
  const std::vector<std::uint8_t> key = Pattern(32, 0x4b6579u);
  const vpk::StreamCipher cipher{vpk::kAlgorithmAes, vpk::kModeCbc, key.data(), 32, 16};
  std::vector<std::uint8_t> buf = Pattern(kFiles * kFileBytes, 0x44617461u);
  // Built once, outside the timed loop.
  vpk::EntryCipher batch(cipher, 1);
  std::vector<vpk::EntryCipher::Entry> entries;
  for (std::size_t i = 0; i < kFiles; ++i) {
    // Entries get ids 1 to 32 and consecutive 8 KiB slices of the one buffer.
    entries.push_back({i + 1, buf.data() + i * kFileBytes, kFileBytes});
  }
  for (auto _ : state) {
    if (sideBySide) {
      batch.EncryptEntries(entries);
    } else {
      for (const vpk::EntryCipher::Entry& e : entries) {
        // The one-by-one way builds a fresh EntryCipher with each entry's id, so that per-entry
        // setup is timed as well.
        vpk::EntryCipher one(cipher, e.id);
        one.Encrypt(e.data, e.length);
      }
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  // Each iteration counts the whole batch, 32 × 8192 = 262,144 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buf.size()));
}

void BM_Md5(benchmark::State& state, std::size_t bytes) {
  const std::vector<std::uint8_t> buf = Pattern(bytes, 0x4d4435u);
  vpk::Md5 md5;
  std::uint8_t digest[vpk::Md5::kDigestLength];
  for (auto _ : state) {
    // Init resets the state each round, so every iteration hashes the same buffer from the start.
    md5.Init();
    md5.Update(buf.data(), buf.size());
    md5.Final();
    md5.GetDigest(digest, sizeof digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

void BM_Sha256(benchmark::State& state, bool hardware, std::size_t bytes) {
  if (hardware && !vpk::Sha256::HardwareAvailable()) {
    state.SkipWithError("no SHA instructions on this processor or in this build");
    return;
  }
  vpk::Sha256::AllowHardware(hardware);
  const std::vector<std::uint8_t> buf = Pattern(bytes, 0x534841u);
  std::uint8_t digest[vpk::Sha256::kDigestLength];
  for (auto _ : state) {
    // A new hash object is made in each iteration, so its construction is part of the timing.
    vpk::Sha256 hash;
    hash.Update(buf.data(), buf.size());
    hash.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  // Restores hardware use so later cases are not left on the portable code.
  vpk::Sha256::AllowHardware(true);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// The protected container's key derivation as writers run it: N = 2^17, r = 8, p = 1.
void BM_Scrypt(benchmark::State& state) {
  // Password and salt are fixed, so the cost depends only on the parameters; the derived key is 64
  // bytes.
  const std::uint8_t password[] = {'p', 0, 'w', 0};
  const std::uint8_t salt[16] = {};
  for (auto _ : state) {
    // 17 is the exponent of N; this case reports no byte count, and RegisterAll shows it in
    // milliseconds.
    vpk::SecureBytes key = vpk::Scrypt(password, sizeof password, salt, sizeof salt, 17, 8, 1, 64);
    benchmark::DoNotOptimize(key.data());
  }
}

void RegisterAll() {
  struct OpName {
    Op op;
    const char* name;
  };
  constexpr OpName kOps[] = {{Op::kEcbEncrypt, "ecb_encrypt"},
                             {Op::kCbcEncrypt, "cbc_encrypt"},
                             {Op::kCbcDecrypt, "cbc_decrypt"}};
  // AES cases: 2 key sizes × 3 operations × 2 paths × 2 buffers = 24; a 16-byte key gives names
  // such as BM_Aes/128/ecb_encrypt/hw/16KiB.
  for (std::uint32_t keyBytes : {16u, 32u}) {
    for (const OpName& op : kOps) {
      for (bool hardware : {true, false}) {
        for (const Buffer& b : kBuffers) {
          const std::string name = "BM_Aes/" + std::to_string(keyBytes * 8) + "/" + op.name +
                                   "/" + (hardware ? "hw" : "table") + "/" + b.name;
          benchmark::RegisterBenchmark(name.c_str(), BM_Aes, keyBytes, op.op, hardware, b.bytes);
        }
      }
    }
  }
  struct CipherCase {
    const char* name;
    std::int32_t algorithm;
    std::uint32_t keyBytes;
    std::uint32_t blockBytes;
  };
  // Key sizes appear in names as bits, so 56 Blowfish bytes become BM_Blowfish/448/...; 4 entries
  // × 3 operations × 2 buffers give 24 cases.
  constexpr CipherCase kCiphers[] = {{"BM_Camellia", vpk::kAlgorithmCamellia, 16, 16},
                                     {"BM_Camellia", vpk::kAlgorithmCamellia, 32, 16},
                                     {"BM_Blowfish", vpk::kAlgorithmBlowfish, 16, 8},
                                     {"BM_Blowfish", vpk::kAlgorithmBlowfish, 56, 8}};
  for (const CipherCase& c : kCiphers) {
    for (const OpName& op : kOps) {
      for (const Buffer& b : kBuffers) {
        const std::string name = std::string(c.name) + "/" + std::to_string(c.keyBytes * 8) + "/" +
                                 op.name + "/" + b.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Cipher, c.algorithm, c.keyBytes,
                                     c.blockBytes, op.op, b.bytes);
      }
    }
  }
  // For each buffer size, one MD5 case and two SHA-256 cases, hardware and portable.
  for (const Buffer& b : kBuffers) {
    benchmark::RegisterBenchmark((std::string("BM_Md5/") + b.name).c_str(), BM_Md5, b.bytes);
    for (bool hardware : {true, false}) {
      benchmark::RegisterBenchmark(
          (std::string("BM_Sha256/") + (hardware ? "hw/" : "portable/") + b.name).c_str(),
          BM_Sha256, hardware, b.bytes);
    }
  }
  benchmark::RegisterBenchmark("BM_Scrypt/17", BM_Scrypt)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_AesFiles/256/one_by_one", BM_AesFiles, false);
  benchmark::RegisterBenchmark("BM_AesFiles/256/side_by_side", BM_AesFiles, true);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  // Arguments the library did not consume end the run with status 1 before anything is timed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
