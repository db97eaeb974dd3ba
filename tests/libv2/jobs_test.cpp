// The encryption and decryption jobs end to end on real files.
#include <gtest/gtest.h>

#include "job_test_support.h"
#include "libv2/container_format.h"
#include "libv2/container_queries.h"
#include "libv2/encrypt_job.h"
#include "libv2/job_support.h"
#include "libv2/mfcex/file_w.h"
#include "libv2/mfcex/os_error.h"

namespace {

using namespace jobtest;
using namespace QVPKLibV2;

std::uint32_t FastTicks() {
  static std::uint32_t now = 0;
  return now += 2000;  // every message is due
}

class Jobs : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    EncryptAdvanceThrottle().Reset(FastTicks);
    DecryptAdvanceThrottle().Reset(FastTicks);
  }
  void TearDown() override {
    EncryptAdvanceThrottle().Reset();
    DecryptAdvanceThrottle().Reset();
    JobTest::TearDown();
  }

  void MakeSampleTree() {
    Bytes big(100000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    WriteAll(In("top/a.txt"), Text("hello"));
    WriteAll(In("top/empty.bin"), {});
    WriteAll(In("top/block16.bin"), Bytes(16, 0x41));
    WriteAll(In("top/block17.bin"), Bytes(17, 0x42));
    WriteAll(In("top/sub/deeper/big.bin"), big);
    WriteAll(In("top/sub/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xC3\xA9.txt"), Text("unicode"));
    fs::create_directories(In("top/empty folder"));
    WriteAll(In("second.txt"), Text("second file"));
  }
};

TEST_F(Jobs, RoundTripsTreesWithAndWithoutCompression) {
  MakeSampleTree();
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    fs::remove_all(Out());
    fs::create_directories(Out());
    JobRequest enc = EncryptRequest({In("top/"), In("second.txt")}, Container());
    enc.compress = compress;
    enc.comment = L"a comment";
    RecordingHost encHost;
    ASSERT_EQ(RunEncryptJob(enc, encHost), 0) << encHost.error.code;
    EXPECT_EQ(encHost.codes.front(), vpk::PROGRESS_ENC_START);
    EXPECT_EQ(encHost.codes.back(), vpk::PROGRESS_ENC_END);
    EXPECT_EQ(encHost.endSuccess, 1u);
    EXPECT_EQ(encHost.endPath, W(Container()));
    EXPECT_EQ(encHost.error.kind, 0);

    RecordingHost decHost;
    ASSERT_EQ(RunDecryptJob(DecryptRequest(Container()), decHost), 0) << decHost.error.code;
    EXPECT_EQ(decHost.codes.front(), vpk::PROGRESS_DEC_START);
    EXPECT_EQ(decHost.codes.back(), vpk::PROGRESS_DEC_END);
    EXPECT_EQ(decHost.decryptDone, decHost.decryptTotal);
    EXPECT_EQ(Tree(Out()), Tree(m_root / "in"));
    // Nothing but the restored items: no temporary files left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 3);
  }
}

// Small files are read and enciphered on helper threads; however many there are, the container
// holds the same bytes in the same order as with one, and the progress messages are the same.
// Files larger than one buffer (enciphered between the read and write buffers, or compressed while
// the blocks before are enciphered) round-trip.
TEST_F(Jobs, HelperThreadsWriteTheSameContainerAsOne) {
  MakeSampleTree();
  Bytes large((3u << 20) / 2 + 5);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
  WriteAll(In("top/large.bin"), large);
  // One that does not compress: its compressed stream spans several write buffers, enciphered on
  // a helper thread while the next ones are compressed.
  Bytes noise((5u << 20) / 2 + 3);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  WriteAll(In("top/noise.bin"), noise);
  for (int i = 0; i < 60; ++i) {
    WriteAll(In("top/many/f" + std::to_string(i)), Bytes(static_cast<std::size_t>(i * 97 % 5000), static_cast<std::uint8_t>(i)));
  }
  vpk::SecureBytes key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 5);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    std::vector<Bytes> containers;
    std::vector<std::vector<std::uint32_t>> codes;
    // The first pass reads the files, which may move their last access times (stored in the
    // index); the next two see the same times.
    for (const std::size_t helpers : {std::size_t{1}, std::size_t{1}, std::size_t{3}}) {
      JobRequest enc = EncryptRequest({In("top"), In("second.txt")}, Container());
      enc.compress = compress;
      RecordingHost host;
      ASSERT_EQ(RunEncryptJobWithContentKey(enc, host, &key, helpers), 0) << host.error.code;
      containers.push_back(ReadAll(Container()));
      codes.push_back(host.codes);
    }
    EXPECT_TRUE(containers[1] == containers[2]);
    EXPECT_EQ(codes[1], codes[2]);
    fs::remove_all(Out());
    fs::create_directories(Out());
    RecordingHost decHost;
    ASSERT_EQ(RunDecryptJob(DecryptRequest(Container()), decHost), 0) << decHost.error.code;
    EXPECT_EQ(Tree(Out()), Tree(m_root / "in"));
  }
}

TEST_F(Jobs, RestoresTimesAndReadOnlyAttribute) {
  WriteAll(In("ro.txt"), Text("read only"));
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(In("ro.txt"), when);
  MFCEx::SetAttributesW(W(In("ro.txt")), MFCEx::kAttributeReadOnly);
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({In("ro.txt")}, Container()), host), 0);
  ASSERT_EQ(RunDecryptJob(DecryptRequest(Container()), host), 0);
  EXPECT_NE(MFCEx::GetAttributesW(W(Out("ro.txt"))) & MFCEx::kAttributeReadOnly, 0u);
  const auto restored = fs::last_write_time(Out("ro.txt"));
  EXPECT_LT(std::chrono::abs(restored - when), std::chrono::seconds(2));
  // Replacing a read-only file is refused as the system refuses to re-create it.
  RecordingHost again;
  EXPECT_EQ(RunDecryptJob(DecryptRequest(Container()), again), -1);
  EXPECT_EQ(again.error.kind, 2);
  EXPECT_EQ(again.error.code, MFCEx::kErrorAccessDenied);
}

TEST_F(Jobs, PasswordAndMachineKeysOpenTheSameContainer) {
  WriteAll(In("a.txt"), Text("abc"));
  JobRequest enc = EncryptRequest({In("a.txt")}, Container());
  enc.machineKeys.push_back(vpk::SecureBytes(16, 0x11));
  enc.machineKeys.push_back(vpk::SecureBytes(16, 0x22));
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(enc, host), 0);
  RecordList records;
  {
    MFCEx::CFileW file(W(Container()), MFCEx::CFileW::modeRead);
    records = ReadRecordList(file);
  }
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].tag, TAG_PASSWORD_KEY);
  EXPECT_EQ(records[1].tag, TAG_MACHINE_KEY);
  EXPECT_EQ(records[2].tag, TAG_MACHINE_KEY);
  EXPECT_EQ(records[3].tag, TAG_DATA);
  EXPECT_EQ(records[0].body.size() + 6, 70u);  // 22 + 48 for a 32-byte key
  OpenedKey byPassword, byMachine1, byMachine2;
  const vpk::SecureBytes k1(16, 0x11), k2(16, 0x22);
  ASSERT_TRUE(FindContentKey(records, L"pw", nullptr, byPassword));
  ASSERT_TRUE(FindContentKey(records, L"", &k1, byMachine1));
  ASSERT_TRUE(FindContentKey(records, L"", &k2, byMachine2));
  EXPECT_EQ(byPassword.contentKey, byMachine1.contentKey);
  EXPECT_EQ(byPassword.contentKey, byMachine2.contentKey);
  // Two containers of the same input differ (random content key).
  ASSERT_EQ(RunEncryptJob(enc, host), 0);
  ASSERT_EQ(RunEncryptJob(EncryptRequest({In("a.txt")}, Container("d.vpak")), host), 0);
  EXPECT_NE(ReadAll(Container()), ReadAll(Container("d.vpak")));
  // No key at all is a build failure, code 10.
  JobRequest none = EncryptRequest({In("a.txt")}, Container("e.vpak"));
  none.password.clear();
  EXPECT_EQ(RunEncryptJob(none, host), 10);
  EXPECT_FALSE(fs::exists(Container("e.vpak")));
}

// A cancel at any progress code ends the job with code 12 and leaves what was there before.
TEST_F(Jobs, CancelAtEachProgressCodeKeepsTheOldFiles) {
  WriteAll(In("a.txt"), Bytes(300000, 0x33));
  for (const std::uint32_t code : {1u, 3u, 4u, 5u}) {
    SCOPED_TRACE(code);
    WriteAll(Container(), Text("old container"));
    RecordingHost host;
    host.answer = [code](std::uint32_t c, void*) { return c == code ? 1 : 0; };
    EXPECT_EQ(RunEncryptJob(EncryptRequest({In("a.txt")}, Container()), host), 12);
    EXPECT_EQ(host.error.kind, 1);
    EXPECT_EQ(host.endSuccess, 0u);
    EXPECT_EQ(host.codes.back(), vpk::PROGRESS_ENC_END);
    EXPECT_EQ(ReadAll(Container()), Text("old container"));
  }
  RecordingHost made;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({In("a.txt")}, Container()), made), 0);
  for (const std::uint32_t code : {11u, 13u, 14u, 15u}) {
    SCOPED_TRACE(code);
    WriteAll(Out("a.txt"), Text("old file"));
    RecordingHost host;
    host.answer = [code](std::uint32_t c, void*) { return c == code ? 1 : 0; };
    EXPECT_EQ(RunDecryptJob(DecryptRequest(Container()), host), 12);
    EXPECT_EQ(host.codes.back(), vpk::PROGRESS_DEC_END);
    // Up to the entry's end the old file stays; after it the entry is complete.
    EXPECT_EQ(ReadAll(Out("a.txt")), code == 15 ? Bytes(300000, 0x33) : Text("old file"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Out()), fs::directory_iterator()), 1);
  }
}

TEST_F(Jobs, OverwritePolicies) {
  WriteAll(In("a.txt"), Text("new a"));
  WriteAll(In("b.txt"), Text("new b"));
  fs::last_write_time(In("a.txt"), fs::file_time_type::clock::now() - std::chrono::hours(48));
  fs::last_write_time(In("b.txt"), fs::file_time_type::clock::now() - std::chrono::hours(48));
  RecordingHost made;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({In("a.txt"), In("b.txt")}, Container()), made), 0);
  const auto reset = [&] {
    WriteAll(Out("a.txt"), Text("old a"));
    WriteAll(Out("b.txt"), Text("old b"));
  };
  const struct {
    const char* name;
    bool ask, newerOnly;
    std::vector<std::intptr_t> answers;  // given in turn to code 16
    int result;
    const char* a;
    const char* b;
    std::size_t questions;
  } cases[] = {
      {"AO1 replaces silently", false, false, {}, 0, "new a", "new b", 0},
      {"No to all skips every file", true, false, {4}, 0, "old a", "old b", 1},
      {"Yes then No", true, false, {1, 3}, 0, "new a", "old b", 2},
      {"Yes to all asks once", true, false, {2}, 0, "new a", "new b", 1},
      {"Another answer cancels", true, false, {7}, 12, "old a", "old b", 1},
      {"AO2: existing newer asks", true, true, {3, 3}, 0, "old a", "old b", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    JobRequest dec = DecryptRequest(Container());
    dec.askBeforeOverwrite = c.ask;
    dec.askOnlyIfExistingNewer = c.newerOnly;
    RecordingHost host;
    std::size_t asked = 0;
    host.answer = [&](std::uint32_t code, void* block) -> std::intptr_t {
      if (code != vpk::PROGRESS_DEC_OVERWRITE) return 0;
      const auto* q = static_cast<OverwriteQueryBlock*>(block);
      EXPECT_EQ(q->existing.lastWriteLow != 0, c.newerOnly);  // filled only when compared
      EXPECT_EQ(q->container.sizeLow, 5u);
      return c.answers[asked++];
    };
    EXPECT_EQ(RunDecryptJob(dec, host), c.result);
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(ReadAll(Out("a.txt")), Text(c.a));
    EXPECT_EQ(ReadAll(Out("b.txt")), Text(c.b));
    if (c.result == 0) {
      EXPECT_EQ(host.decryptDone, host.decryptTotal);
    }
  }
  // AO2 with older existing files replaces without a question.
  reset();
  fs::last_write_time(Out("a.txt"), fs::file_time_type::clock::now() - std::chrono::hours(96));
  fs::last_write_time(Out("b.txt"), fs::file_time_type::clock::now() - std::chrono::hours(96));
  JobRequest dec = DecryptRequest(Container());
  dec.askBeforeOverwrite = dec.askOnlyIfExistingNewer = true;
  RecordingHost host;
  EXPECT_EQ(RunDecryptJob(dec, host), 0);
  EXPECT_EQ(std::count(host.codes.begin(), host.codes.end(), 16u), 0);
  EXPECT_EQ(ReadAll(Out("a.txt")), Text("new a"));
}

TEST_F(Jobs, OutputRootFollowsTheFolderPolicy) {
  WriteAll(In("only/x.txt"), Text("x"));
  WriteAll(In("f1.txt"), Text("1"));
  WriteAll(In("f2.txt"), Text("2"));
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({In("only")}, Container("one.vpak")), host), 0);
  ASSERT_EQ(RunEncryptJob(EncryptRequest({In("f1.txt"), In("f2.txt")}, Container("report.doc.vpak")), host), 0);
  const auto run = [&](const char* container, bool perContainer, bool skipSingle) {
    fs::remove_all(Out());
    fs::create_directories(Out());
    JobRequest dec = DecryptRequest(Container(container));
    dec.folderPerContainer = perContainer;
    dec.skipFolderForSingleFolder = skipSingle;
    EXPECT_EQ(RunDecryptJob(dec, host), 0);
  };
  run("one.vpak", true, true);  // EDO 2, single folder: straight into the output folder
  EXPECT_TRUE(fs::exists(Out("only/x.txt")));
  run("one.vpak", true, false);  // EDO 1
  EXPECT_TRUE(fs::exists(Out("one/only/x.txt")));
  run("report.doc.vpak", true, true);  // EDO 2, two files: a folder named after the container
  EXPECT_TRUE(fs::exists(Out("report/f1.txt")));
  EXPECT_TRUE(fs::exists(Out("report/f2.txt")));
}

// An index of more than one piece (the index is written and read a piece at a time, one CBC
// chain across them, entries straddling the pieces' ends) and ids beyond what a few files use.
TEST_F(Jobs, AnIndexOfSeveralPiecesRoundTrips) {
  const std::string stem(230, 'n');
  std::uint64_t indexSize = IndexEntryLength(4, false);  // "many"
  for (int i = 0; i < 2000; ++i) {
    const std::string name = stem + std::to_string(i);
    WriteAll(In("many/" + name), Text(std::to_string(i)));
    indexSize += IndexEntryLength(name.size(), false);
  }
  ASSERT_GT(indexSize, kIndexPieceLength);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    fs::remove_all(Out());
    fs::create_directories(Out());
    JobRequest enc = EncryptRequest({In("many")}, Container());
    enc.compress = compress;
    RecordingHost encHost;
    ASSERT_EQ(RunEncryptJob(enc, encHost), 0) << encHost.error.code;
    RecordingHost decHost;
    ASSERT_EQ(RunDecryptJob(DecryptRequest(Container()), decHost), 0) << decHost.error.code;
    EXPECT_EQ(Tree(Out()), Tree(m_root / "in"));
  }
  // The pieces the writer enciphered make one chain: the index deciphered whole parses.
  CraftedContainer crafted;  // for its fixed key and cipher
  const vpk::SecureBytes key(crafted.key.begin(), crafted.key.end());
  JobRequest enc = EncryptRequest({In("many")}, Container());
  enc.keyLength = 16;
  RecordingHost host;
  ASSERT_EQ(RunEncryptJobWithContentKey(enc, host, &key), 0);
  const Bytes bytes = ReadAll(Container());
  ASSERT_EQ(GetU16(&bytes[74 + 4]), TAG_DATA);  // after the password's key record
  const DataHeader header = DecodeDataHeader(Bytes(&bytes[80], &bytes[128]), crafted.Cipher());
  ASSERT_EQ(header.indexSize, indexSize);
  Bytes index(bytes.begin() + static_cast<std::ptrdiff_t>(header.payloadOffset),
              bytes.begin() + static_cast<std::ptrdiff_t>(header.payloadOffset + Pad(indexSize, 16)));
  QVPKLibV2::CipherContext context;
  context.Create(vpk::kAlgorithmAes, vpk::kModeCbc);
  context.SetKey(key.data(), 16, 16);
  context.Decrypt(index.data(), index.data(), index.size(), true);
  const ContainerIndex parsed =
      ParseIndex(index.data(), static_cast<std::size_t>(indexSize), false, 16, bytes.size());
  EXPECT_EQ(parsed.entries.size(), 2001u);
}

// A file larger than one buffer is read while it is written into the container, after the
// offsets were planned (a small one may have been read whole before, as the walk found it).
TEST_F(Jobs, SourceThatChangesLengthFailsTheJob) {
  const std::size_t planned = kFileBufferLength + 5;
  WriteAll(In("a.txt"), Bytes(planned, 0x35));
  WriteAll(Container(), Text("old"));
  for (const std::size_t changed : {planned + 1, planned - 2}) {
    RecordingHost host;
    host.answer = [&](std::uint32_t code, void*) -> std::intptr_t {
      if (code == vpk::PROGRESS_ENC_START) WriteAll(In("a.txt"), Bytes(changed, 0x36));
      return 0;
    };
    EXPECT_EQ(RunEncryptJob(EncryptRequest({In("a.txt")}, Container()), host), 10);
    EXPECT_EQ(host.error.kind, 1);
    EXPECT_EQ(ReadAll(Container()), Text("old"));
    WriteAll(In("a.txt"), Bytes(planned, 0x35));
  }
}

TEST_F(Jobs, NamesWindowsCannotRestoreAreNotPacked) {
  for (const char* name : {"a:b", "CON", "trail.", "q?"}) {
    try {
      WriteAll(In(name), Text("x"));
    } catch (const fs::filesystem_error&) {
    }
    std::error_code made;
    if (!fs::is_regular_file(In(name), made)) continue;  // the system itself refuses the name
    RecordingHost host;
    EXPECT_EQ(RunEncryptJob(EncryptRequest({In(name)}, Container()), host), -1) << name;
    EXPECT_EQ(host.error.kind, 2);
    EXPECT_EQ(host.error.code, MFCEx::kErrorInvalidName);
    EXPECT_EQ(host.error.text, W(In(name)));
    fs::remove(In(name));
  }
}

// Folders are listed ahead of the walk, but a name refused deep in one folder still wins over
// one refused in a folder the walk comes to later: the walk's own order decides which is named.
TEST_F(Jobs, TheFirstRefusedNameInWalkOrderIsNamed) {
  try {
    WriteAll(In("top/s1/x/y/z/bad:1"), Text("x"));
    WriteAll(In("top/s2/bad:2"), Text("x"));
  } catch (const fs::filesystem_error&) {
    GTEST_SKIP() << "the system itself refuses the names";
  }
  for (int i = 0; i < 50; ++i) WriteAll(In("top/s1/x/f" + std::to_string(i)), Text("x"));
  const fs::path first = fs::directory_iterator(In("top"))->path().filename() == "s1"
                             ? In("top") / "s1" / "x" / "y" / "z" / "bad:1"
                             : In("top") / "s2" / "bad:2";
  for (int run = 0; run < 5; ++run) {
    RecordingHost host;
    EXPECT_EQ(RunEncryptJob(EncryptRequest({In("top")}, Container()), host), -1);
    EXPECT_EQ(host.error.code, MFCEx::kErrorInvalidName);
    EXPECT_EQ(host.error.text, W(first));
  }
}

TEST_F(Jobs, ContainerQueries) {
  WriteAll(In("a.txt"), Text("abc"));
  JobRequest enc = EncryptRequest({In("a.txt")}, Container());
  enc.comment = L"x";
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(enc, host), 0);
  LibraryError error;
  EXPECT_EQ(IsContainerFile(W(Container()), error), 1);
  auto file = OpenContainer(W(Container()), error);
  ASSERT_TRUE(file);
  EXPECT_EQ(CheckContainerParameters(file.get(), error), 1);
  EXPECT_EQ(HasPasswordKey(file.get(), error), 1);
  EXPECT_EQ(GetComment(file.get(), nullptr, 0, error), static_cast<int>(2 * sizeof(wchar_t)));
  wchar_t buffer[4] = {L'?', L'?', L'?', L'?'};
  EXPECT_EQ(GetComment(file.get(), buffer, sizeof buffer, error), static_cast<int>(2 * sizeof(wchar_t)));
  EXPECT_EQ(std::wstring(buffer), L"x");
  EXPECT_EQ(CheckPassword(file.get(), L"pw", error), 1);
  EXPECT_EQ(error.kind, 0);
  EXPECT_EQ(CheckPassword(file.get(), L"wrong", error), 0);
  EXPECT_EQ(error.code, 6);
  EXPECT_EQ(CloseContainer(std::move(file), error), 0);
  EXPECT_EQ(CloseContainer(nullptr, error), -1);

  // Without comment and without password record.
  enc.comment.clear();
  enc.password.clear();
  enc.machineKeys.push_back(vpk::SecureBytes(16, 1));
  ASSERT_EQ(RunEncryptJob(enc, host), 0);
  file = OpenContainer(W(Container()), error);
  EXPECT_EQ(GetComment(file.get(), nullptr, 0, error), 0);
  EXPECT_EQ(HasPasswordKey(file.get(), error), 0);
  EXPECT_EQ(error.code, 7);
  EXPECT_EQ(CheckPassword(file.get(), L"pw", error), 0);
  EXPECT_EQ(error.code, 7);
  EXPECT_EQ(CheckContainerParameters(file.get(), error), 1);
}

}  // namespace
