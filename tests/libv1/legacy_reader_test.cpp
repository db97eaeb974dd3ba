// The read-only legacy container reader: listing, the test pass and its progress, and what the
// test pass checks beyond the extraction job.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "legacy_test_support.h"
#include "libv1/container_reader.h"
#include "libv1/uvx_error.h"

namespace {

using namespace legacytest;
using namespace QVPKLibV1;

const std::string kNihon = "\x93\xfa\x96\x7b";             // 日本
const std::string kTest = "\x83\x65\x83\x58\x83\x67.txt";  // テスト.txt

// Records what the test pass sends; answers `cancel` to the code `cancelOn`.
class RecordingSink final : public vpk::ProgressSink {
 public:
  std::intptr_t Send(std::uint32_t code, void* block) override {
    const auto* b = static_cast<const vpk::DecryptProgressBlockT<wchar_t>*>(block);
    codes.push_back(code);
    if (code == vpk::PROGRESS_DEC_ITEM_START) {
      paths.emplace_back(b->itemOutputPath);
      names.emplace_back(b->itemName);
    }
    total = b->totalBytes;
    done = b->doneBytes;
    return code == cancelOn ? 1 : 0;
  }
  std::size_t Count(std::uint32_t code) const {
    std::size_t n = 0;
    for (const std::uint32_t c : codes) n += c == code ? 1 : 0;
    return n;
  }

  std::uint32_t cancelOn = 0;
  std::vector<std::uint32_t> codes;
  std::vector<std::wstring> paths, names;
  std::uint64_t total = 0, done = 0;
};

// The plaintext enciphered as the data of entry `id`.
Bytes EncipherFileData(Bytes plain, std::uint64_t id) {
  QVPKLibV1::CipherContext context;
  vpk::KeyContext(context, CraftedContainer().Cipher());
  std::uint8_t iv[8];
  for (unsigned i = 0; i < 8; ++i) iv[i] = static_cast<std::uint8_t>(id >> (8 * i));
  context.SetIV(iv, 8);
  context.Encrypt(plain.data(), plain.data(), plain.size(), false);
  return plain;
}

class LegacyReader : public LegacyTest {
 protected:
  // Opens c.vpak with "pw", then runs `body` on the reader; the error as the tool sees it.
  LibraryError WithReader(const std::function<void(ContainerReader&)>& body) const {
    return TranslateErrors([&] {
      ContainerReader reader(A("c.vpak"));
      if (reader.Unlock("pw") != KeyOpening::kOpened) throw std::runtime_error("not opened");
      body(reader);
    });
  }
};

TEST_F(LegacyReader, ListsAndTestsInRestoreOrder) {
  MakeFolder("in/d");
  MakeFolder("in/d/" + kNihon);
  MakeFile("in/d/" + kNihon + "/" + kTest, std::string(40000, 'x'));  // several data chunks
  MakeFile("in/d/empty", "");
  RecordingHost host;
  ASSERT_EQ(RunEncryptJob(EncryptRequest({"in/d"}), host), 0);

  {
    ContainerReader reader(A("c.vpak"));
    EXPECT_EQ(reader.Unlock("px"), KeyOpening::kWrongPassword);
    EXPECT_EQ(reader.Unlock("pw"), KeyOpening::kOpened);
    const std::vector<vpk::ListedEntry> listed = reader.List();
    std::vector<std::wstring> paths;
    for (const auto& e : listed) paths.push_back(e.path);
    const std::wstring nihon = L"d/" + vpk::AnsiToWide(kNihon);
    const std::wstring test = nihon + L"/" + vpk::AnsiToWide(kTest);
    // entryId order: a folder before its contents, in the order the system listed them.
    const std::vector<std::wstring> one{L"d", nihon, test, L"d/empty"};
    const std::vector<std::wstring> other{L"d", L"d/empty", nihon, test};
    EXPECT_TRUE(paths == one || paths == other);
    for (const auto& e : listed) {
      SCOPED_TRACE(std::string(e.path.begin(), e.path.end()));
      EXPECT_EQ(e.folder, e.path == L"d" || e.path == nihon);
      EXPECT_EQ(e.hasLastWrite, !e.folder);
      EXPECT_EQ(e.size, e.path == test ? 40000u : 0u);
    }

    RecordingSink sink;
    reader.Test(sink);
    EXPECT_EQ(sink.codes.front(), vpk::PROGRESS_DEC_START);
    EXPECT_EQ(sink.codes.back(), vpk::PROGRESS_DEC_ITEM_END);
    EXPECT_EQ(sink.Count(vpk::PROGRESS_DEC_ITEM_END), 4u);
    EXPECT_GE(sink.Count(vpk::PROGRESS_DEC_ADVANCE), 1u);
    EXPECT_EQ(sink.paths, paths);
    for (std::size_t i = 0; i < paths.size() && i < sink.names.size(); ++i) {
      EXPECT_EQ(sink.names[i], paths[i].substr(paths[i].rfind(L'/') + 1));
    }
    EXPECT_EQ(sink.total, 40000u);
    EXPECT_EQ(sink.done, 40000u);
  }

  // A non-zero answer to any of the pass's messages cancels it.
  for (const std::uint32_t code : {vpk::PROGRESS_DEC_START, vpk::PROGRESS_DEC_ITEM_START,
                                   vpk::PROGRESS_DEC_ADVANCE, vpk::PROGRESS_DEC_ITEM_END}) {
    SCOPED_TRACE(code);
    RecordingSink sink;
    sink.cancelOn = code;
    const LibraryError error = WithReader([&](ContainerReader& r) { r.Test(sink); });
    EXPECT_EQ(error.kind, 1);
    EXPECT_EQ(error.code, 12);
    EXPECT_EQ(sink.codes.back(), code);
  }
}

TEST_F(LegacyReader, KeyRecordsItCannotUse) {
  CraftedContainer c;
  c.index = IndexOf({Entry(1, 0, "d", true)});
  c.editKeyRecord = [](Bytes& b) { b[8] = 3; };  // algorithm 3
  WriteWide(W("c.vpak"), c.Build());
  ContainerReader reader(A("c.vpak"));
  EXPECT_EQ(reader.Unlock("pw"), KeyOpening::kUnsupported);
  const LibraryError listed = TranslateErrors([&] { reader.List(); });
  EXPECT_EQ(listed.kind, 1);  // not opened: nothing to list
}

// The legacy format has no digest over file data; what the test pass can check beyond the
// extraction job is the layout and the zero padding. Each case extracts, lists, and fails the
// test pass as damaged.
TEST_F(LegacyReader, TestSeesDamageTheExtractionJobPassesOver) {
  // Files "a" and "b" of 5 bytes and the empty file "e": index 3 x 67 bytes, padded 208, after
  // the records of a container without comment (140 bytes).
  const std::uint64_t firstData = 140 + 208;
  const auto block = [](const std::string& text, std::uint8_t last = 0) {
    Bytes b(text.begin(), text.end());
    b.resize(16, 0);
    b[15] = last;
    return b;
  };
  const Bytes hello = EncipherFileData(block("hello"), 1);
  const Bytes world = EncipherFileData(block("world"), 2);
  const auto entries = [&](std::uint64_t secondData, std::uint64_t emptyData) {
    return IndexOf({Entry(1, 0, "a", false, 5, firstData), Entry(2, 0, "b", false, 5, secondData),
                    Entry(3, 0, "e", false, 0, emptyData)});
  };
  struct Case {
    const char* name;
    std::function<void(CraftedContainer&)> change;
  };
  const Case cases[] = {
      {"sound container", nullptr},
      {"file padding not zero",
       [&](CraftedContainer& c) {
         c.fileData = EncipherFileData(block("hello", 1), 1);
         c.fileData.insert(c.fileData.end(), world.begin(), world.end());
       }},
      {"index padding not zero",
       [&](CraftedContainer& c) {
         c.index.push_back('x');
         c.editHeader = [](vpk::DataHeader& h) { h.indexSize -= 1; };
       }},
      {"payload size too large",
       [&](CraftedContainer& c) {
         c.editHeader = [](vpk::DataHeader& h) { h.payloadSize += 16; };
       }},
      {"bytes after the payload",
       [&](CraftedContainer& c) {
         c.fileData.resize(c.fileData.size() + 16, 0);
         c.editHeader = [](vpk::DataHeader& h) { h.payloadSize -= 16; };
       }},
      {"two files share their data",
       [&](CraftedContainer& c) {
         c.index = entries(firstData, 0);
         c.fileData.resize(16);
       }},
      {"empty file with a data offset",
       [&](CraftedContainer& c) { c.index = entries(firstData + 16, 16); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CraftedContainer c;
    c.index = entries(firstData + 16, 0);
    c.fileData = hello;
    c.fileData.insert(c.fileData.end(), world.begin(), world.end());
    if (k.change) k.change(c);
    WriteWide(W("c.vpak"), c.Build());
    std::filesystem::remove_all(std::filesystem::path(W("out")));
    MakeFolder("out");
    RecordingHost host;
    EXPECT_EQ(RunDecryptJob(DecryptRequest(), host), 0);
    EXPECT_EQ(ReadText("out/a"), "hello");
    std::size_t listed = 0;
    EXPECT_EQ(WithReader([&](ContainerReader& r) { listed = r.List().size(); }).kind, 0);
    EXPECT_GE(listed, 2u);
    RecordingSink sink;
    const LibraryError tested = WithReader([&](ContainerReader& r) { r.Test(sink); });
    EXPECT_EQ(tested.kind, k.change ? 1 : 0);
    EXPECT_EQ(tested.code, k.change ? 10 : 0);
  }
}

}  // namespace
