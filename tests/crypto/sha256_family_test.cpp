// SHA-256 on both paths, HMAC-SHA-256, HKDF-SHA-256, scrypt and the constant-time comparison,
// held to the published vectors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hmac_sha256.h"
#include "crypto/scrypt.h"
#include "crypto/sha256.h"
#include "tests/support/hex.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Range(int from, int to) {  // from .. to - 1
  std::vector<std::uint8_t> out;
  for (int i = from; i < to; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

std::string Sha256Hex(const std::string& text, std::size_t piece) {
  vpk::Sha256 hash;
  for (std::size_t i = 0; i < text.size(); i += piece) {
    hash.Update(text.data() + i, std::min(piece, text.size() - i));
  }
  std::uint8_t digest[32];
  hash.Final(digest);
  return vpktest::ToHex(digest);
}

// Runs `body` on the portable code, then on the SHA instructions where the processor has them.
template <class Body>
void OnBothPaths(Body body) {
  vpk::Sha256::AllowHardware(false);
  EXPECT_FALSE(vpk::Sha256::UsesHardware());
  body("portable");
  vpk::Sha256::AllowHardware(true);
  if (vpk::Sha256::HardwareAvailable()) {
    EXPECT_TRUE(vpk::Sha256::UsesHardware());
    body("SHA instructions");
  }
}

// FIPS 180-4 examples (with the empty message), whole and in pieces that straddle the blocks.
TEST(Sha256, Fips180Examples) {
  const struct {
    std::string text;
    const char* digest;
  } examples[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  OnBothPaths([&](const char* path) {
    for (const auto& example : examples) {
      for (std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{63}, std::size_t{65}}) {
        if (piece == 1 && example.text.size() > 1000) continue;
        EXPECT_EQ(Sha256Hex(example.text, piece), example.digest)
            << path << ", " << example.text.size() << " bytes in pieces of " << piece;
      }
    }
  });
}

// The two paths agree on every length around the block and padding boundaries.
TEST(Sha256, PathsAgreeOnEveryLength) {
  if (!vpk::Sha256::HardwareAvailable()) GTEST_SKIP() << "no SHA instructions here";
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7 + 3));
  for (std::size_t length = 0; length <= text.size(); ++length) {
    vpk::Sha256::AllowHardware(false);
    const std::string portable = Sha256Hex(text.substr(0, length), 1000);
    vpk::Sha256::AllowHardware(true);
    EXPECT_EQ(Sha256Hex(text.substr(0, length), 1000), portable) << length;
  }
}

// RFC 4231 test cases 1 to 7 (case 5 compares the first 128 bits, as the RFC gives them).
TEST(HmacSha256, Rfc4231) {
  const struct {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    const char* tag;
  } cases[] = {
      {std::vector<std::uint8_t>(20, 0x0b), Bytes("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {Range(1, 26), std::vector<std::uint8_t>(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::vector<std::uint8_t>(20, 0x0c), Bytes("Test With Truncation"),
       "a3b6167473100ee06e0c796c2955552b"},
      {std::vector<std::uint8_t>(131, 0xaa),
       Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::vector<std::uint8_t>(131, 0xaa),
       Bytes("This is a test using a larger than block-size key and a larger than block-size "
             "data. The key needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  OnBothPaths([&](const char* path) {
    int number = 1;
    for (const auto& c : cases) {
      const vpk::HmacSha256Key key(c.key.data(), c.key.size());
      std::uint8_t tag[32];
      vpk::HmacSha256Tag(key, c.data.data(), c.data.size(), tag);
      const std::string hex = vpktest::ToHex(tag);
      EXPECT_EQ(hex.substr(0, std::string(c.tag).size()), c.tag) << path << ", case " << number;
      ++number;
    }
  });
}

// RFC 5869 test cases 1 to 3 (SHA-256).
TEST(HkdfSha256, Rfc5869) {
  const struct {
    std::vector<std::uint8_t> secret, salt, info;
    std::size_t length;
    const char* okm;
  } cases[] = {
      {std::vector<std::uint8_t>(22, 0x0b), Range(0, 13), Range(0xf0, 0xfa), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {Range(0, 0x50), Range(0x60, 0xb0), Range(0xb0, 0x100), 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e"
       "590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::vector<std::uint8_t>(22, 0x0b), {}, {}, 42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  int number = 1;
  for (const auto& c : cases) {
    const vpk::SecureBytes okm = vpk::HkdfSha256(c.secret.data(), c.secret.size(), c.salt.data(),
                                                 c.salt.size(), c.info.data(), c.info.size(), c.length);
    EXPECT_EQ(vpktest::ToHex(std::vector<std::uint8_t>(okm.begin(), okm.end())), c.okm)
        << "case " << number++;
  }
}

// RFC 7914 section 12, the first three (the fourth takes 1 GiB); the second runs PBKDF2 over 16
// blocks and ROMix 16 times.
TEST(Scrypt, Rfc7914) {
  const struct {
    std::string password, salt;
    std::uint32_t log2N, r, p;
    const char* key;
  } cases[] = {
      {"", "", 4, 1, 1,
       "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc8"
       "1f17e8d3e0fb2e0d3628cf35e20c38d18906"},
      {"password", "NaCl", 10, 8, 16,
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d98"
       "30dac727afb94a83ee6d8360cbdfa2cc0640"},
      {"pleaseletmein", "SodiumChloride", 14, 8, 1,
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d497052"
       "42a9af9e61e85dc0d651e40dfcf017b45575887"},
  };
  for (const auto& c : cases) {
    const vpk::SecureBytes key = vpk::Scrypt(
        reinterpret_cast<const std::uint8_t*>(c.password.data()), c.password.size(),
        reinterpret_cast<const std::uint8_t*>(c.salt.data()), c.salt.size(), c.log2N, c.r, c.p, 64);
    EXPECT_EQ(vpktest::ToHex(std::vector<std::uint8_t>(key.begin(), key.end())), c.key)
        << "N = 2^" << c.log2N;
  }
  EXPECT_EQ(vpk::ScryptMemory(17, 8), 128u << 20);
  EXPECT_THROW(vpk::Scrypt(nullptr, 0, nullptr, 0, 0, 8, 1, 64), std::invalid_argument);
  EXPECT_THROW(vpk::Scrypt(nullptr, 0, nullptr, 0, 10, 0, 1, 64), std::invalid_argument);
}

TEST(ConstantTimeEqual, EqualOnlyWhenEveryByteIs) {
  const std::uint8_t a[4] = {1, 2, 3, 4};
  std::uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_TRUE(vpk::ConstantTimeEqual(a, b, 4));
  EXPECT_TRUE(vpk::ConstantTimeEqual(a, b, 0));
  for (std::size_t i = 0; i < 4; ++i) {
    b[i] ^= 0x80;
    EXPECT_FALSE(vpk::ConstantTimeEqual(a, b, 4)) << i;
    b[i] ^= 0x80;
  }
}

}  // namespace
