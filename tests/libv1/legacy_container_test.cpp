// The legacy container: the writer's bytes, the reader's checks, and the two jobs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacy_test_support.h"
#include "libshared/progress_throttle.h"

namespace {

using namespace legacytest;
using namespace QVPKLibV1;

const std::string kNihon = "\x93\xfa\x96\x7b";                // 日本
const std::string kTest = "\x83\x65\x83\x58\x83\x67.txt";     // テスト.txt
const std::string kHyou = "\x95\x5c.txt";                     // 表.txt: trail byte "\"
const std::string kComment = "\x83\x52\x83\x81\x83\x93\x83\x67";  // コメント

Bytes Decipher(const Bytes& bytes, std::size_t from, std::size_t length, std::uint64_t id = 0) {
  Bytes plain(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
  QVPKLibV1::CipherContext context;
  vpk::KeyContext(context, CraftedContainer().Cipher());
  if (id != 0) {
    std::uint8_t iv[8];
    for (unsigned i = 0; i < 8; ++i) iv[i] = static_cast<std::uint8_t>(id >> (8 * i));
    context.SetIV(iv, 8);
  }
  context.Decrypt(plain.data(), plain.data(), plain.size(), false);
  return plain;
}

std::uint32_t EveryTick() {
  static std::uint32_t now = 0;
  return now += 2000;
}

class LegacyContainer : public LegacyTest {};

TEST_F(LegacyContainer, WorkedExampleHoldsByteForByte) {
  MakeFile("in/a.txt", "hello");
  JobRequest r = EncryptRequest({"in/a.txt"});
  r.comment = "abc";
  RecordingHost host;
  ASSERT_EQ(RunEncryptJobWithContentKey(r, host, &kFixedKey), 0);
  const Bytes c = ReadBytes("c.vpak");
  ASSERT_EQ(c.size(), 239u);
  EXPECT_EQ(host.encryptTotal, 239u);
  EXPECT_EQ(std::memcmp(c.data(), "Mirel Vaultpak  \x01\0\0\0", 20), 0);
  const struct {
    std::size_t at;
    std::uint32_t length;
    std::uint16_t tag;
  } records[] = {{20, 9, 19}, {29, 54, 16}, {83, 54, 18}, {137, 6, 0xFFFF}};
  for (const auto& rec : records) {
    EXPECT_EQ(vpk::GetU32(&c[rec.at]), rec.length) << rec.at;
    EXPECT_EQ(vpk::GetU16(&c[rec.at + 4]), rec.tag) << rec.at;
  }
  EXPECT_EQ(std::string(c.begin() + 26, c.begin() + 29), "abc");
  const std::uint32_t key[] = {16, 16, 2, 2};
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(vpk::GetU32(&c[35 + 4 * i]), key[i]);

  const Bytes header = Decipher(c, 89, 48);
  EXPECT_EQ(vpk::GetU64(&header[0]), 143u);
  EXPECT_EQ(vpk::GetU64(&header[8]), 96u);
  EXPECT_EQ(vpk::GetU64(&header[16]), 71u);
  EXPECT_EQ(Bytes(header.begin() + 40, header.end()), Bytes(8, 0));

  const Bytes index = Decipher(c, 143, 80);
  Bytes expected;
  vpk::PutU32(expected, 71);
  vpk::PutU64(expected, 1);
  vpk::PutU64(expected, 0);
  expected.push_back(0);
  for (const char ch : std::string("a.txt")) expected.push_back(static_cast<std::uint8_t>(ch));
  expected.push_back(0);
  vpk::PutU64(expected, 223);
  EXPECT_EQ(Bytes(index.begin(), index.begin() + 35), expected);
  EXPECT_EQ(vpk::GetU32(&index[35 + 28]), 0u);  // attribute block: size high, size low
  EXPECT_EQ(vpk::GetU32(&index[35 + 32]), 5u);
  EXPECT_EQ(Bytes(index.begin() + 71, index.end()), Bytes(9, 0));

  Bytes data = Decipher(c, 223, 16, 1);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 5), "hello");
  EXPECT_EQ(Bytes(data.begin() + 5, data.end()), Bytes(11, 0));
}

TEST_F(LegacyContainer, JapaneseNamesRoundTripWithEmptyPassword) {
  MakeFolder("in/" + kNihon);
  MakeFile("in/" + kNihon + "/" + kTest, "japanese");
  MakeFile("in/" + kNihon + "/empty", "");
  MakeFile("in/" + kHyou, std::string(40000, 'x'));  // three data chunks
  JobRequest enc = EncryptRequest({"in/" + kNihon + "/", "in/" + kHyou});
  enc.password.clear();
  enc.comment = kComment;
  vpk::ProgressThrottle* throttles[] = {&ContainerAdvanceThrottle(), &FileAdvanceThrottle(),
                                        &RestoreAdvanceThrottle()};
  for (auto* t : throttles) t->Reset(EveryTick);
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(enc, host), 0) << host.error.kind << "," << host.error.code;
  EXPECT_EQ(host.endSuccess, 1u);
  EXPECT_EQ(host.Count(vpk::PROGRESS_ENC_ITEM_START), 3u);  // files only, empty one included
  EXPECT_EQ(host.encryptTotal, ReadBytes("c.vpak").size());

  JobRequest dec = DecryptRequest();
  dec.password.clear();
  RecordingHost back;
  ASSERT_EQ(RunDecryptJob(dec, back), 0) << back.error.kind << "," << back.error.code;
  for (auto* t : throttles) t->Reset();
  EXPECT_EQ(ReadText("out/" + kNihon + "/" + kTest), "japanese");
  EXPECT_EQ(ReadText("out/" + kNihon + "/empty"), "");
  EXPECT_EQ(ReadText("out/" + kHyou), std::string(40000, 'x'));
  EXPECT_EQ(back.Count(vpk::PROGRESS_DEC_ITEM_START), 4u);
  EXPECT_EQ(back.decryptDone, 40008u);
  EXPECT_GE(back.Count(vpk::PROGRESS_DEC_ADVANCE), 3u);
}

TEST_F(LegacyContainer, IndexEntriesStraddlingTheChunkBoundaryAreRead) {
  // About 300 entries of 126 bytes: the index spans three chunks, entries cut at both edges.
  MakeFolder("in/many");
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(std::string(55, 'n') + std::to_string(1000 + i));
    MakeFile("in/many/" + names.back(), std::to_string(i));
  }
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({"in/many"}), host), 0);
  RecordingHost back;
  ASSERT_EQ(RunDecryptJob(DecryptRequest(), back), 0) << back.error.code;
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(ReadText("out/many/" + names[static_cast<std::size_t>(i)]), std::to_string(i));
  }
}

TEST_F(LegacyContainer, NameOutsideTheCodePageIsRefusedBeforeAnythingIsWritten) {
  MakeFolder("in/d");
  CFileW(W("in/d") + Sep() + L"\ud55c.txt", CFileW::modeCreate | CFileW::modeWrite);  // 한.txt
  RecordingHost host;
  EXPECT_EQ(RunEncryptJob(EncryptRequest({"in/d"}), host), 3);
  EXPECT_EQ(host.error.kind, 1);
  EXPECT_EQ(host.error.code, 3);
  EXPECT_EQ(host.codes, std::vector<std::uint32_t>{vpk::PROGRESS_ENC_END});
  EXPECT_FALSE(Exists("c.vpak"));
  EXPECT_EQ(CountIn(""), 2u);  // in, out: no temporary left
}

TEST_F(LegacyContainer, CancelKeepsTheTargetsAsTheyWere) {
  MakeFile("in/a.txt", "new");
  MakeFile("c.vpak", "old container");
  RecordingHost host;
  host.answer = [](std::uint32_t code, void*) { return code == vpk::PROGRESS_ENC_ITEM_START ? 1 : 0; };
  EXPECT_EQ(RunEncryptJob(EncryptRequest({"in/a.txt"}), host), 12);
  EXPECT_EQ(host.error.code, 12);
  EXPECT_EQ(ReadText("c.vpak"), "old container");

  RecordingHost plain;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({"in/a.txt"}), plain), 0);
  MakeFile("out/a.txt", "kept");
  JobRequest dec = DecryptRequest();
  dec.askBeforeOverwrite = false;
  RecordingHost back;
  vpk::ProgressThrottle& t = RestoreAdvanceThrottle();
  t.Reset(EveryTick);
  back.answer = [](std::uint32_t code, void*) { return code == vpk::PROGRESS_DEC_ADVANCE ? 1 : 0; };
  EXPECT_EQ(RunDecryptJob(dec, back), 12);
  t.Reset();
  EXPECT_EQ(ReadText("out/a.txt"), "kept");
  EXPECT_EQ(CountIn("out"), 1u);
}

TEST_F(LegacyContainer, OverwriteAnswersAndPolicies) {
  MakeFile("in/a.txt", "new a");
  MakeFile("in/b.txt", "new b");
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({"in/a.txt", "in/b.txt"}), host), 0);
  struct Case {
    const char* name;
    bool ask;
    std::intptr_t answer;
    const char* a;
    const char* b;
    std::size_t questions;
  } cases[] = {
      {"ask, no to all", true, vpk::kOverwriteNoToAll, "old a", "old b", 1},
      {"ask, yes to all", true, vpk::kOverwriteYesToAll, "new a", "new b", 1},
      {"ask, yes each time", true, vpk::kOverwriteYes, "new a", "new b", 2},
      {"AO1 never asks", false, 0, "new a", "new b", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MakeFile("out/a.txt", "old a");
    MakeFile("out/b.txt", "old b");
    JobRequest dec = DecryptRequest();
    dec.askBeforeOverwrite = k.ask;
    RecordingHost back;
    back.answer = [&](std::uint32_t code, void*) -> std::intptr_t {
      return code == vpk::PROGRESS_DEC_OVERWRITE ? k.answer : 0;
    };
    ASSERT_EQ(RunDecryptJob(dec, back), 0);
    EXPECT_EQ(ReadText("out/a.txt"), k.a);
    EXPECT_EQ(ReadText("out/b.txt"), k.b);
    EXPECT_EQ(back.Count(vpk::PROGRESS_DEC_OVERWRITE), k.questions);
    EXPECT_EQ(back.Count(vpk::PROGRESS_DEC_ITEM_END), 2u);  // skipped files too
    EXPECT_EQ(back.decryptDone, 10u);
  }
}

TEST_F(LegacyContainer, DamagedContainersAreRefusedBeforeAnythingIsWritten) {
  const auto folder = Entry(1, 0, "d", true);
  const Bytes good = IndexOf({folder});
  const auto withName = [&](const std::string& name) {
    return IndexOf({folder, Entry(2, 1, name, true)});
  };
  const auto setU32 = [](Bytes b, std::size_t at, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* name;
    std::function<void(CraftedContainer&)> change;
    int code;  // 0: the sound container
  };
  const Case cases[] = {
      {"sound container", nullptr, 0},
      {"name ..", [&](CraftedContainer& c) { c.index = withName(".."); }, 10},
      {"name with separator", [&](CraftedContainer& c) { c.index = withName("a\\b"); }, 10},
      {"name with slash", [&](CraftedContainer& c) { c.index = withName("a/b"); }, 10},
      {"name with colon", [&](CraftedContainer& c) { c.index = withName("c:x"); }, 10},
      {"empty name", [&](CraftedContainer& c) { c.index = withName(""); }, 10},
      {"name that is not Shift_JIS", [&](CraftedContainer& c) { c.index = withName("\x81"); }, 10},
      {"parent missing", [&](CraftedContainer& c) { c.index = IndexOf({Entry(2, 7, "x", true)}); }, 10},
      {"parent is a file",
       [&](CraftedContainer& c) { c.index = IndexOf({Entry(1, 0, "f", false), Entry(2, 1, "x", true)}); }, 10},
      {"parent loop",
       [&](CraftedContainer& c) { c.index = IndexOf({Entry(1, 2, "a", true), Entry(2, 1, "b", true)}); }, 10},
      {"id 0", [&](CraftedContainer& c) { c.index = IndexOf({Entry(0, 0, "a", true)}); }, 10},
      {"id twice", [&](CraftedContainer& c) { c.index = IndexOf({folder, folder}); }, 10},
      {"folder flag 2", [&](CraftedContainer& c) { c.index = good; c.index[20] = 2; }, 10},
      {"name without zero byte", [&](CraftedContainer& c) { c.index = good; c.index[22] = 'x'; }, 10},
      {"entry size below 22", [&](CraftedContainer& c) { c.index = setU32(good, 0, 21); }, 10},
      {"entry size beyond the chunk",
       [&](CraftedContainer& c) {
         c.index = setU32(good, 0, 16 * 1024 + 1);
         c.index.resize(16 * 1024 + 1, 'x');
       }, 10},
      {"entry size does not add up", [&](CraftedContainer& c) { c.index = setU32(good, 0, 24); c.index.resize(24, 0); }, 10},
      {"entry cut by the index end", [&](CraftedContainer& c) { c.index = good; c.index.pop_back(); }, 10},
      {"file data past the end", [&](CraftedContainer& c) { c.index = IndexOf({Entry(1, 0, "f", false, 100, 160)}); }, 10},
      {"file size within 16 of 2^64",  // its padded size wraps to 0
       [&](CraftedContainer& c) {
         auto huge = Entry(1, 0, "f", false, 0xFFFFFFF8u, 160);
         huge.attributeData.sizeHigh = 0xFFFFFFFFu;
         c.index = IndexOf({huge});
       }, 10},
      {"index past the end", [&](CraftedContainer& c) { c.editHeader = [](vpk::DataHeader& h) { h.indexSize += 4096; }; }, 10},
      {"digest mismatch", [&](CraftedContainer& c) { c.editDataRecord = [](Bytes& b) { b[20] ^= 1; }; }, 10},
      {"data record not whole blocks", [&](CraftedContainer& c) { c.editDataRecord = [](Bytes& b) { b.resize(40); }; }, 10},
      {"no data record", [&](CraftedContainer& c) { c.withDataRecord = false; }, 10},
      {"key record of 16 bytes", [&](CraftedContainer& c) { c.editKeyRecord = [](Bytes& b) { b.resize(16); }; }, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CraftedContainer c;
    c.index = good;
    if (k.change) k.change(c);
    WriteWide(W("c.vpak"), c.Build());
    std::filesystem::remove_all(std::filesystem::path(W("out")));
    MakeFolder("out");
    RecordingHost host;
    EXPECT_EQ(RunDecryptJob(DecryptRequest(), host), k.code);
    if (k.code == 0) {
      EXPECT_TRUE(Exists("out/d"));
      continue;
    }
    EXPECT_EQ(host.error.kind, 1);
    EXPECT_EQ(host.error.code, 10);
    EXPECT_EQ(CountIn("out"), 0u);
  }
}

}  // namespace
