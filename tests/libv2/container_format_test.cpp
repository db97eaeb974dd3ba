// The container layout checked byte by byte, the reader's checks with their codes, the name rule,
// the progress throttle and the safe writer.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "job_test_support.h"
#include "libshared/entry_name.h"
#include "libshared/progress_throttle.h"
#include "libv2/container_queries.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/safe_file_w.h"

namespace {

using namespace jobtest;
using namespace QVPKLibV2;

class ContainerFormat : public JobTest {};

// Golden layout: comment "c", password "pw", AES key 16, B 16, one file "a.txt" = "hello",
// fixed content key 00 01 .. 0f.
//   0    signature, version 2
//   20   TAG_COMMENT          6 + 2          = 8
//   28   TAG_PASSWORD_KEY     22 + 32        = 54
//   82   TAG_DATA             6 + pad(40)    = 54
//   136  TAG_END              6
//   142  payloadOffset: index, one entry 4 + (62 + 10) + 42 + 6 = 124 bytes, padded to 128
//   270  data of entry 1: pad(5) = 16 bytes; the file ends at 286
TEST_F(ContainerFormat, GoldenLayout) {
  WriteAll(In("a.txt"), Text("hello"));
  JobRequest r = EncryptRequest({In("a.txt")}, Container());
  r.keyLength = 16;
  r.comment = L"c";
  vpk::SecureBytes key(16);
  for (std::size_t i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(i);
  RecordingHost host;
  ASSERT_EQ(RunEncryptJobWithContentKey(r, host, &key), 0);
  const Bytes bytes = ReadAll(Container());
  ASSERT_EQ(bytes.size(), 286u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "Mirel Vaultpak  ");
  EXPECT_EQ(GetU32(&bytes[16]), 2u);
  const struct { std::size_t at; std::uint32_t length; std::uint16_t tag; } records[] = {
      {20, 8, TAG_COMMENT}, {28, 54, TAG_PASSWORD_KEY}, {82, 54, TAG_DATA}, {136, 6, TAG_END}};
  for (const auto& rec : records) {
    EXPECT_EQ(GetU32(&bytes[rec.at]), rec.length) << rec.at;
    EXPECT_EQ(GetU16(&bytes[rec.at + 4]), rec.tag) << rec.at;
  }
  EXPECT_EQ(GetU16(&bytes[26]), L'c');
  // Key record parameters: key 16, block 16, AES 2, CBC 2; the blob opens to the fixed key.
  EXPECT_EQ(GetU32(&bytes[34]), 16u);
  EXPECT_EQ(GetU32(&bytes[38]), 16u);
  EXPECT_EQ(GetU32(&bytes[42]), 2u);
  EXPECT_EQ(GetU32(&bytes[46]), 2u);

  CraftedContainer c;
  c.key.assign(key.begin(), key.end());
  const DataHeader header = DecodeDataHeader(Bytes(&bytes[88], &bytes[136]), c.Cipher());
  EXPECT_EQ(header.payloadOffset, 142u);
  EXPECT_EQ(header.indexSize, 124u);
  EXPECT_EQ(header.payloadSize, 128u + 16u);

  // The index: one CBC chain from a zero IV.
  QVPKLibV2::CipherContext context;
  context.Create(vpk::kAlgorithmAes, vpk::kModeCbc);
  context.SetKey(key.data(), 16, 16);
  Bytes index(&bytes[142], &bytes[270]);
  context.Decrypt(index.data(), index.data(), index.size(), true);
  EXPECT_EQ(GetU32(&index[0]), 124u);
  EXPECT_EQ(GetU32(&index[4]), 72u);  // TAG_ENTRY_INFO 62 + 2 x 5
  EXPECT_EQ(GetU16(&index[8]), TAG_ENTRY_INFO);
  EXPECT_EQ(GetU64(&index[10]), 1u);    // entryId
  EXPECT_EQ(GetU64(&index[18]), 0u);    // parentId
  EXPECT_EQ(GetU64(&index[26]), 270u);  // dataOffset
  EXPECT_EQ(GetU32(&index[34]), 10u);   // name bytes
  EXPECT_EQ(DecodeUtf16Le(&index[38], 10), L"a.txt");
  EXPECT_EQ(GetU64(&index[48]), 5u);    // size
  EXPECT_EQ(GetU32(&index[76]), 42u);   // TAG_ENTRY_ATTRIBUTES at 4 + 72
  EXPECT_EQ(GetU16(&index[80]), TAG_ENTRY_ATTRIBUTES);
  EXPECT_EQ(GetU32(&index[118]), 6u);   // TAG_END at 4 + 72 + 42
  EXPECT_EQ(GetU16(&index[122]), TAG_END);
  EXPECT_EQ(Bytes(&index[124], &index[128]), Bytes(4, 0));

  // The data: "hello" + 11 zero bytes, IV = entry id 1.
  Bytes data = Text("hello");
  data.resize(16, 0);
  const std::uint8_t iv[16] = {1};
  context.SetIV(iv, 16);
  context.Encrypt(data.data(), data.data(), 16, true);
  EXPECT_EQ(Bytes(&bytes[270], &bytes[286]), data);
}

TEST_F(ContainerFormat, HeaderChecks) {
  LibraryError error;
  WriteAll(m_root / "short", Text("Mirel Vaultpak  "));
  Bytes v1 = Text("Mirel Vaultpak  ");
  PutU32(v1, 1);
  WriteAll(m_root / "v1", v1);
  WriteAll(m_root / "other", Text("something else entirely, long enough"));
  const struct { fs::path path; int kind, code; } cases[] = {
      {m_root / "short", 1, 1}, {m_root / "other", 1, 1}, {m_root / "in", 1, 1},
      {m_root / "v1", 1, 2},    {m_root / "missing", 2, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsContainerFile(W(c.path), error), 0) << c.path;
    EXPECT_EQ(error.kind, c.kind) << c.path;
    EXPECT_EQ(error.code, c.code) << c.path;
  }
  // Open checks the signature only.
  EXPECT_TRUE(OpenContainer(W(m_root / "v1"), error));
  auto v1File = OpenContainer(W(m_root / "v1"), error);
  EXPECT_FALSE(OpenContainer(W(m_root / "other"), error));
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(CheckContainerParameters(v1File.get(), error), 0);
  EXPECT_EQ(error.code, 2);
}

Bytes IndexOf(const std::vector<IndexEntry>& entries, bool compressed = false) {
  Bytes out;
  for (const IndexEntry& e : entries) AppendIndexEntry(out, e, compressed);
  return out;
}

// Crafted damaged containers: each must fail the extract with code 10 before anything is written.
// What the reader says was wrong, by the case's name below.
int ExpectedDetail(const std::string& name) {
  const std::map<std::string, int> details = {
      {"name ..", vpk::kDamageUnsafeName},   {"name .", vpk::kDamageUnsafeName},
      {"empty name", vpk::kDamageUnsafeName}, {"backslash", vpk::kDamageUnsafeName},
      {"slash", vpk::kDamageUnsafeName},      {"colon", vpk::kDamageUnsafeName},
      {"device", vpk::kDamageUnsafeName},     {"trailing dot", vpk::kDamageUnsafeName},
      {"control char", vpk::kDamageUnsafeName},
      {"parent missing", vpk::kDamageFolderChain},
      {"parent is a file", vpk::kDamageFolderChain},
      {"parent loop", vpk::kDamageFolderChain},
      {"file data beyond the end", vpk::kDamageCutOff},
      {"file size within 16 of 2^64", vpk::kDamageCutOff},
      {"index past the end of the file", vpk::kDamageCutOff},
  };
  const auto found = details.find(name);
  return found == details.end() ? vpk::kDamageUnspecified : found->second;
}

TEST_F(ContainerFormat, DamagedContainersAreFormatErrors) {
  const auto folder = Entry(1, 0, L"d", true);
  const auto withName = [&](const std::wstring& name) {
    return IndexOf({folder, Entry(2, 1, name, true)});
  };
  const auto edit = [](Bytes index, std::size_t at, std::uint8_t value) {
    index[at] = value;
    return index;
  };
  const Bytes good = IndexOf({folder});
  struct Case {
    const char* name;
    std::function<void(CraftedContainer&)> change;
  };
  const Case cases[] = {
      {"sound container", nullptr},
      {"name ..", [&](CraftedContainer& c) { c.index = withName(L".."); }},
      {"name .", [&](CraftedContainer& c) { c.index = withName(L"."); }},
      {"empty name", [&](CraftedContainer& c) { c.index = withName(L""); }},
      {"backslash", [&](CraftedContainer& c) { c.index = withName(L"a\\b"); }},
      {"slash", [&](CraftedContainer& c) { c.index = withName(L"a/b"); }},
      {"colon", [&](CraftedContainer& c) { c.index = withName(L"c:x"); }},
      {"device", [&](CraftedContainer& c) { c.index = withName(L"nul.txt"); }},
      {"trailing dot", [&](CraftedContainer& c) { c.index = withName(L"x."); }},
      {"control char", [&](CraftedContainer& c) { c.index = withName(L"a\x01"); }},
      {"parent missing", [&](CraftedContainer& c) { c.index = IndexOf({Entry(2, 7, L"x", true)}); }},
      {"parent is a file",
       [&](CraftedContainer& c) { c.index = IndexOf({Entry(1, 0, L"f", false, 0, 200), Entry(2, 1, L"x", true)}); }},
      {"parent loop",
       [&](CraftedContainer& c) { c.index = IndexOf({Entry(1, 2, L"a", true), Entry(2, 1, L"b", true)}); }},
      {"id 0", [&](CraftedContainer& c) { c.index = IndexOf({Entry(0, 0, L"a", true)}); }},
      {"id twice", [&](CraftedContainer& c) { c.index = IndexOf({folder, folder}); }},
      {"entry length too long", [&](CraftedContainer& c) { c.index = edit(good, 0, static_cast<std::uint8_t>(good[0] + 1)); }},
      {"entry length too short", [&](CraftedContainer& c) { c.index = edit(good, 0, static_cast<std::uint8_t>(good[0] - 6)); }},
      {"info body length", [&](CraftedContainer& c) { c.index = edit(good, 34, 3); }},  // name bytes
      {"odd name length", [&](CraftedContainer& c) {
         Bytes i = IndexOf({Entry(1, 0, L"ab", true)});
         c.index = edit(i, 34, 3);
       }},
      {"attributes not 36 bytes", [&](CraftedContainer& c) {
         Bytes i = good;
         const std::size_t at = 4 + GetU32(&i[4]);
         i[at] = 41;
         i[at + 41] = 0;  // keep the sum: the lost byte becomes an unknown record of 7
         i.insert(i.begin() + static_cast<std::ptrdiff_t>(at) + 41, {7, 0, 0, 0, 0x34, 0x12});
         i[0] = static_cast<std::uint8_t>(i.size());
         c.index = i;
       }},
      {"stored size missing when compressed", [&](CraftedContainer& c) {
         c.compressed = true;
         c.index = good;
       }},
      {"file data beyond the end", [&](CraftedContainer& c) { c.index = IndexOf({Entry(1, 0, L"f", false, 100, 160)}); }},
      {"file size within 16 of 2^64", [&](CraftedContainer& c) {  // its padded size wraps to 0
         c.index = IndexOf({Entry(1, 0, L"f", false, 0xFFFFFFFFFFFFFFF8u, 160)});
       }},
      {"index past the end of the file", [&](CraftedContainer& c) {
         c.index = good;
         c.editHeader = [](DataHeader& h) { h.indexSize += 4096; };
       }},
      {"digest mismatch", [&](CraftedContainer& c) {
         c.index = good;
         c.editDataRecord = [](Bytes& body) { body[20] ^= 1; };
       }},
      {"data record not whole blocks", [&](CraftedContainer& c) {
         c.index = good;
         c.editDataRecord = [](Bytes& body) { body.resize(40); };
       }},
      {"record shorter than 6", [&](CraftedContainer& c) {
         c.index = good;
         c.extraRecords.push_back({0x7777, {}});
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CraftedContainer c;
    c.index = good;
    if (k.change) k.change(c);
    Bytes bytes = c.Build();
    if (std::string(k.name) == "record shorter than 6") bytes[20 + 54] = 5;  // the extra record
    WriteAll(Container(), bytes);
    fs::remove_all(Out());
    JobRequest dec = DecryptRequest(Container());
    dec.outputFolder = W(Out());
    RecordingHost host;
    const int result = RunDecryptJob(dec, host);
    if (k.change == nullptr) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(fs::is_directory(Out("d")));
      continue;
    }
    EXPECT_EQ(result, 10);
    EXPECT_EQ(host.error.kind, 1);
    EXPECT_EQ(host.error.detail, ExpectedDetail(k.name));  // what a front-end tells the user
    EXPECT_FALSE(fs::exists(Out()));  // nothing written, not even the root
    EXPECT_EQ(host.codes, std::vector<std::uint32_t>{vpk::PROGRESS_DEC_END});
  }
}

TEST_F(ContainerFormat, KeyRecordChecks) {
  const auto build = [&](std::function<void(Bytes&)> editKeyBody) {
    CraftedContainer c;
    c.index = IndexOf({Entry(1, 0, L"d", true)});
    Bytes bytes = c.Build();
    Bytes body(bytes.begin() + 26, bytes.begin() + 20 + 54);
    editKeyBody(body);
    Bytes out(bytes.begin(), bytes.begin() + 20);
    AppendRecord(out, TAG_PASSWORD_KEY, body);
    out.insert(out.end(), bytes.begin() + 20 + 54, bytes.end());
    // The payload moved with the record's length: only the checks before it matter here.
    WriteAll(Container(), out);
  };
  const struct { const char* name; std::function<void(Bytes&)> edit; int parameters, password; } cases[] = {
      {"body of 16 bytes", [](Bytes& b) { b.resize(16); }, 2, 6},
      {"wrapped key not whole blocks", [](Bytes& b) { b.resize(40); }, 2, 6},
      {"unsupported cipher", [](Bytes& b) { b[8] = 9; }, 2, 1},
      {"wrong wrapped key", [](Bytes& b) { b[20] ^= 1; }, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.edit);
    LibraryError error;
    auto file = OpenContainer(W(Container()), error);
    ASSERT_TRUE(file);
    EXPECT_EQ(CheckContainerParameters(file.get(), error), c.parameters == 1 ? 1 : 0);
    if (c.parameters != 1) {
      EXPECT_EQ(error.code, c.parameters);
    }
    EXPECT_EQ(CheckPassword(file.get(), L"pw", error), c.password == 1 ? 1 : 0);
    if (c.password != 1) {
      EXPECT_EQ(error.code, c.password);
    }
    RecordingHost host;
    EXPECT_EQ(RunDecryptJob(DecryptRequest(Container()), host), 10);
  }
}

TEST(EntryName, Rule) {
  for (const wchar_t* good : {L"a", L"a.txt", L"...x", L".hidden", L"CONSOLE", L"COM", L"LPT10",
                              L"con1", L"テスト.txt", L"a b"}) {
    EXPECT_TRUE(vpk::IsSafeEntryName(good)) << good;
  }
  for (const wchar_t* bad : {L"", L".", L"..", L"a\\b", L"a/b", L"c:", L"x:y", L"a<", L"a>",
                             L"a\"", L"a|", L"a?", L"a*", L"tab\t", L"end.", L"end ", L"CON",
                             L"con.txt", L"Prn", L"aux.tar.gz", L"NUL", L"com0", L"COM9.x",
                             L"lpt1", L"CON .txt"}) {
    EXPECT_FALSE(vpk::IsSafeEntryName(bad)) << bad;
  }
}

std::uint32_t g_ticks = 0;
std::uint32_t TestTicks() { return g_ticks; }

TEST(ProgressThrottle, OncePerSecondAndAfterWrap) {
  vpk::ProgressThrottle throttle(TestTicks);
  g_ticks = 5000;
  EXPECT_TRUE(throttle.Due());  // first message
  g_ticks = 5500;
  EXPECT_FALSE(throttle.Due());
  g_ticks = 6000;
  EXPECT_FALSE(throttle.Due());  // exactly 1000 ms: not yet
  g_ticks = 6001;
  EXPECT_TRUE(throttle.Due());
  g_ticks = 10;  // below the last send: the count wrapped
  EXPECT_TRUE(throttle.Due());
  EXPECT_FALSE(throttle.Due());
}

TEST_F(ContainerFormat, SafeFileReplacesOnlyOnCommit) {
  const fs::path target = m_root / "t.bin";
  WriteAll(target, Text("before"));
  {
    MFCEx::CSafeFileW file(W(target));
    file.Open().Write("after", 5);
    EXPECT_TRUE(fs::exists(file.TemporaryPath()));
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), m_root);
  }  // dropped without Commit
  EXPECT_EQ(ReadAll(target), Text("before"));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 3);  // in, out, t.bin
  MFCEx::CSafeFileW file(W(target));
  file.Open().Write("after", 5);
  file.Commit();
  EXPECT_EQ(ReadAll(target), Text("after"));
  EXPECT_TRUE(file.TemporaryPath().empty());
}

// A file for a missing target shows nowhere until Commit gives it the target's name (where the
// system can; elsewhere it is a temporary sibling like Open's). A file of that name that appeared
// meanwhile is replaced all the same; one dropped without Commit leaves nothing.
TEST_F(ContainerFormat, SafeFileForANewTarget) {
  const auto entries = [&] {
    return std::distance(fs::directory_iterator(m_root), fs::directory_iterator());
  };
  const fs::path target = m_root / "new.bin";
  for (const bool appears : {false, true}) {
    SCOPED_TRACE(appears);
    fs::remove(target);
    MFCEx::CSafeFileW file(W(target));
    file.OpenForNew().Write("fresh", 5);
    EXPECT_EQ(entries(), file.TemporaryPath().empty() ? 2 : 3);  // in, out (and the temporary)
    if (appears) WriteAll(target, Text("someone else's"));
    file.Commit(false);
    EXPECT_EQ(ReadAll(target), Text("fresh"));
    EXPECT_EQ(entries(), 3);
  }
  fs::remove(target);
  {
    MFCEx::CSafeFileW file(W(target));
    file.OpenForNew().Write("dropped", 7);
  }
  EXPECT_EQ(entries(), 2);
}

// The temporary is no name the user knows: a failure while it is written names the target, and
// dropping it leaves the target and the folder as they were.
TEST_F(ContainerFormat, SafeFileFailuresNameTheTarget) {
  const fs::path target = m_root / "t.bin";
  WriteAll(target, Text("before"));
  {
    MFCEx::CSafeFileW file(W(target));
    MFCEx::CFileW& open = file.Open();
    open.Write("after", 5);
    try {
      open.Seek(-1, MFCEx::CFileW::begin);  // a failure the file layer reports
      ADD_FAILURE() << "no exception";
    } catch (const MFCEx::CFileExceptionW& e) {
      EXPECT_EQ(e.m_strFileName, W(target));
      EXPECT_EQ(e.m_lOsError, MFCEx::kErrorNegativeSeek);
    }
  }
  EXPECT_EQ(ReadAll(target), Text("before"));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 3);
}

}  // namespace
