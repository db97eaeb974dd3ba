// The protected container (version 3) end to end: round trips, the reader's refusals of every
// tampering the format names, and nothing of a tampered file left behind.
#include <gtest/gtest.h>

#include <chrono>

#include "job_test_support.h"
#include "libv2/container_queries.h"
#include "libv2/container_reader.h"
#include "libv2/encrypt_job.h"
#include "libv2/protected_format.h"
#include "libv2/request.h"

namespace {

using namespace jobtest;
using namespace QVPKLibV2;

// The records of a container's bytes, with where each starts.
struct StoredRecord {
  std::size_t offset;
  std::uint16_t tag;
  Bytes body;
};

std::vector<StoredRecord> RecordsOf(const Bytes& bytes) {
  std::vector<StoredRecord> records;
  std::size_t at = 20;
  for (;;) {
    const std::uint32_t length = GetU32(&bytes[at]);
    StoredRecord r{at, GetU16(&bytes[at + 4]), Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 6),
                                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length))};
    records.push_back(r);
    at += length;
    if (r.tag == TAG_END) return records;
  }
}

const StoredRecord& Find(const std::vector<StoredRecord>& records, std::uint16_t tag) {
  for (const StoredRecord& r : records) {
    if (r.tag == tag) return r;
  }
  throw std::runtime_error("no such record");
}

// The container with its record list replaced (the payload kept as it is).
Bytes WithRecords(const Bytes& bytes, const std::vector<StoredRecord>& records) {
  const std::vector<StoredRecord> old = RecordsOf(bytes);
  const std::size_t payload = old.back().offset + 6;
  Bytes out(bytes.begin(), bytes.begin() + 20);
  for (const StoredRecord& r : records) AppendRecord(out, r.tag, r.body);
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(payload), bytes.end());
  return out;
}

class Protected : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    SetProtectedWriterCostForTests(kMinLog2N);  // 128 KiB of scrypt, not 128 MiB
  }
  void TearDown() override {
    SetProtectedWriterCostForTests(kWriterLog2N);
    JobTest::TearDown();
  }

  JobRequest ProtectedRequest(const std::vector<fs::path>& inputs, bool compress = false) const {
    JobRequest r = EncryptRequest(inputs, Container());
    r.protectedFormat = true;
    r.compress = compress;
    r.comment = L"a comment";
    return r;
  }

  void Pack(const JobRequest& request) {
    RecordingHost host;
    ASSERT_EQ(RunEncryptJob(request, host), 0) << host.error.kind << " " << host.error.code;
  }

  // Extracts into a fresh output folder; the job's error.
  LibraryError Extract(const fs::path& container) {
    fs::remove_all(Out());
    fs::create_directories(Out());
    RecordingHost host;
    RunDecryptJob(DecryptRequest(container), host);
    return host.error;
  }

  // The test pass of the reader; its error.
  static LibraryError TestPass(const fs::path& container) {
    return TranslateErrors([&] {
      ContainerReader reader(container.wstring());
      reader.Summarize();
      if (!reader.Unlock(L"pw", false)) throw UVXFile::kFormatError;
      struct Quiet : vpk::ProgressSink {
        std::intptr_t Send(std::uint32_t, void*) override { return 0; }
      } quiet;
      reader.Test(quiet);
    });
  }

  // Regular files left anywhere below the output folder.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Out())) {
      if (!e.is_directory()) files.push_back(e.path().filename().u8string());
    }
    return files;
  }
};

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * seed + i / 4093) ^ seed);
  return b;
}

// Bytes that deflate cannot shrink.
Bytes Noise(std::size_t n) {
  Bytes b(n);
  std::uint32_t x = 2463534242u;
  for (std::uint8_t& byte : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<std::uint8_t>(x >> 24);
  }
  return b;
}

TEST_F(Protected, RoundTripsTreesAndEveryByteIsVerified) {
  WriteAll(In("top/a.txt"), Text("hello"));
  WriteAll(In("top/empty.bin"), {});
  WriteAll(In("top/block16.bin"), Bytes(16, 0x41));
  WriteAll(In("top/sub/big.bin"), Pattern((2u << 20) + 1000, 7));  // three chunks, helpers tag them
  WriteAll(In("top/sub/exact.bin"), Pattern(1u << 20, 3));          // one whole chunk
  fs::create_directories(In("top/empty folder"));
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    Pack(ProtectedRequest({In("top")}, compress));
    const Bytes bytes = ReadAll(Container());
    EXPECT_EQ(GetU32(&bytes[16]), 3u);
    const std::vector<StoredRecord> records = RecordsOf(bytes);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].tag, TAG_COMMENT);
    EXPECT_EQ(records[1].tag, TAG_PROTECTED_KEY);
    EXPECT_EQ(records[1].body.size(), 112u);
    EXPECT_EQ(GetU32(&records[1].body[20]), kMinLog2N);
    EXPECT_EQ(records[2].tag, compress ? TAG_DATA_COMPRESSED : TAG_DATA);
    EXPECT_EQ(records[3].tag, TAG_AUTH);
    EXPECT_EQ(records[3].body.size(), 64u);

    EXPECT_EQ(Extract(Container()).kind, 0);
    EXPECT_EQ(Tree(Out() / "top"), Tree(In("top")));
    EXPECT_EQ(TestPass(Container()).kind, 0);
  }
}

TEST_F(Protected, RequestsTakeAPasswordAndAes256Only) {
  JobRequest r = ProtectedRequest({In("x")});
  EXPECT_TRUE(IsRequestComplete(r));
  JobRequest machine = r;
  machine.machineKeys.push_back(vpk::SecureBytes(16, 1));
  EXPECT_FALSE(IsRequestComplete(machine));
  JobRequest noPassword = r;
  noPassword.password.clear();
  noPassword.machineKeys.push_back(vpk::SecureBytes(16, 1));
  EXPECT_FALSE(IsRequestComplete(noPassword));
  JobRequest shortKey = r;
  shortKey.keyLength = 16;
  EXPECT_FALSE(IsRequestComplete(shortKey));

  JobRequest parsed;
  ASSERT_TRUE(ParseRequest(L"a -ppw -ekl32 -eprot c.vpak x", parsed));
  EXPECT_TRUE(parsed.protectedFormat);
  EXPECT_FALSE(ParseRequest(L"e -ppw -eprot -edirout c.vpak", parsed));
}

// The key record's parameters are checked before scrypt runs: beyond the bounds is "no key record
// with supported parameters" at once; within them, a changed parameter or salt is a wrong password.
TEST_F(Protected, KeyRecordParametersAndPassword) {
  WriteAll(In("a.txt"), Text("hello"));
  Pack(ProtectedRequest({In("a.txt")}));
  const Bytes bytes = ReadAll(Container());
  const std::size_t key = Find(RecordsOf(bytes), TAG_PROTECTED_KEY).offset + 6;
  const auto checkPassword = [&](const Bytes& edited, const std::wstring& password) {
    WriteAll(Container("edited.vpak"), edited);
    LibraryError error;
    auto file = OpenContainer(W(Container("edited.vpak")), error);
    const int supported = CheckContainerParameters(file.get(), error);
    const int refused = error.code;
    const int opened = CheckPassword(file.get(), password, error);
    const int code = opened == 1 ? 0 : error.code;
    CloseContainer(std::move(file), error);
    EXPECT_EQ(supported == 1 ? 0 : refused, code == 2 ? 2 : 0);
    return code;
  };
  EXPECT_EQ(checkPassword(bytes, L"pw"), 0);
  EXPECT_EQ(checkPassword(bytes, L"PW"), 6);
  const struct {
    std::size_t offset;
    std::uint32_t value;
    int code;
  } cases[] = {
      {20, kMaxLog2N + 1, 2}, {20, 0xFFFFFFFF, 2}, {20, kMinLog2N - 1, 2}, {24, 16, 2},
      {28, 2, 2},             {16, 2, 2},          {0, 16, 2},              {20, kMinLog2N + 1, 6},
  };
  for (const auto& c : cases) {
    Bytes edited = bytes;
    for (unsigned i = 0; i < 4; ++i) edited[key + c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(checkPassword(edited, L"pw"), c.code) << c.offset << " = " << c.value;
    if (c.code == 2) {  // refused without running scrypt (2^20 would take seconds and 1 GiB)
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    EXPECT_EQ(Extract(Container("edited.vpak")).code, c.code);  // the job checks it as well
  }
  Bytes salt = bytes;
  salt[key + 40] ^= 1;
  EXPECT_EQ(checkPassword(salt, L"pw"), 6);
}

// Every change the format names is refused as a damaged container, and nothing of the file is
// left in the output folder under any name.
TEST_F(Protected, TamperingIsRefusedAndLeavesNothing) {
  WriteAll(In("big.bin"), Noise(3 * (1u << 20) + 77));  // streamed, tagged on helpers
  WriteAll(In("small.bin"), Text("seventeen bytes!!"));
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    Pack(ProtectedRequest({In("big.bin")}, compress));
    const Bytes big = ReadAll(Container());
    Pack(ProtectedRequest({In("small.bin")}, compress));
    const Bytes small = ReadAll(Container());

    const std::vector<StoredRecord> records = RecordsOf(big);
    const std::size_t payload = records.back().offset + 6;
    struct Case {
      const char* what;
      Bytes bytes;
      bool namesFile;  // the file's tag differs: the error names it
    };
    std::vector<Case> cases;
    const auto flipped = [](Bytes b, std::size_t at) {
      b.at(at) ^= 0x01;
      return b;
    };
    cases.push_back({"comment", flipped(big, Find(records, TAG_COMMENT).offset + 6), false});
    cases.push_back({"data record", flipped(big, Find(records, compress ? TAG_DATA_COMPRESSED : TAG_DATA).offset + 20), false});
    cases.push_back({"header tag", flipped(big, Find(records, TAG_AUTH).offset + 6), false});
    cases.push_back({"index", flipped(big, payload + 3), false});
    cases.push_back({"index tag", flipped(big, Find(records, TAG_AUTH).offset + 6 + 40), false});
    cases.push_back({"file byte", flipped(big, big.size() - (2u << 20) + 5), true});
    cases.push_back({"last file byte", flipped(big, big.size() - 1), true});
    const std::vector<StoredRecord> smallRecords = RecordsOf(small);
    cases.push_back({"small file byte", flipped(small, small.size() - 20), true});
    if (!compress) cases.push_back({"padding byte", flipped(small, small.size() - 1), true});
    Bytes appended = big;
    appended.push_back(0);
    cases.push_back({"byte appended", appended, false});
    cases.push_back({"cut off", Bytes(big.begin(), big.end() - 16), false});
    {
      std::vector<StoredRecord> swapped = records;
      std::swap(swapped[0], swapped[1]);
      cases.push_back({"records out of order", WithRecords(big, swapped), false});
      std::vector<StoredRecord> second = records;
      second.insert(second.end() - 1, records[2]);
      cases.push_back({"data record after TAG_AUTH", WithRecords(big, second), false});
      std::vector<StoredRecord> unknown = records;
      unknown.insert(unknown.begin() + 1, StoredRecord{0, 0x7777, Bytes(8, 1)});
      cases.push_back({"unknown record inserted", WithRecords(big, unknown), false});
      std::vector<StoredRecord> machine = records;
      machine.insert(machine.begin() + 2, StoredRecord{0, TAG_MACHINE_KEY, Bytes(48, 1)});
      cases.push_back({"machine key record", WithRecords(big, machine), false});
      std::vector<StoredRecord> large = records;
      large[0].body.resize(70000);
      cases.push_back({"records over 64 KiB", WithRecords(big, large), false});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      WriteAll(Container("t.vpak"), c.bytes);
      const LibraryError error = Extract(Container("t.vpak"));
      EXPECT_EQ(error.kind, 1);
      EXPECT_EQ(error.code, 10);
      if (c.namesFile) {
        EXPECT_TRUE(error.text == L"big.bin" || error.text == L"small.bin") << std::string(error.text.begin(), error.text.end());
      }
      EXPECT_TRUE(FilesLeft().empty());
      EXPECT_EQ(TestPass(Container("t.vpak")).code, 10);
    }
  }
}

// A restored file of a container where one file of several was changed: the files before it are
// in place, the changed one is nowhere.
TEST_F(Protected, OnlyTheChangedFileIsMissing) {
  WriteAll(In("1.txt"), Text("one"));
  WriteAll(In("d/2.bin"), Noise(2u << 20));
  Pack(ProtectedRequest({In("1.txt"), In("d")}));
  Bytes bytes = ReadAll(Container());
  bytes[bytes.size() - 1000] ^= 0x80;  // in d/2.bin, the last file
  WriteAll(Container(), bytes);
  const LibraryError error = Extract(Container());
  EXPECT_EQ(error.code, 10);
  EXPECT_EQ(error.text, std::wstring(L"d") + MFCEx::PathSeparator() + L"2.bin");
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"1.txt"});
}

}  // namespace
