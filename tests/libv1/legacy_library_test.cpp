// The legacy library's flat calls: requests in ANSI text, container queries, last error.
#include <gtest/gtest.h>

#include <string>

#include "legacy_test_support.h"
#include "libv1/library.h"
#include "libv2/library.h"

namespace {

using namespace legacytest;

const std::string kComment = "\x83\x52\x83\x81\x83\x93\x83\x67\x5c";  // コメント\ (trail byte "\")
const std::string kPassword = "\x83\x70\x83\x58";                     // パス

class LegacyCalls : public LegacyTest {
 protected:
  std::string Quoted(const std::string& relative) const { return "\"" + A(relative) + "\""; }
  static std::pair<int, int> LastError() {
    int kind = -9, code = -9;
    QVPKLibV1::GetLastErrorCode(&kind, &code);
    return {kind, code};
  }
};

TEST_F(LegacyCalls, RequestRoundTripAndQueries) {
  MakeFile("in/a.txt", "alpha");
  const std::string encrypt = "a -etAES -ekl16 -ebl16 -p\"" + kPassword + "\" -c\"" + kComment +
                              "\" " + Quoted("c.vpak") + " " + Quoted("in/a.txt");
  ASSERT_EQ(QVPKLibV1::RunRequest(encrypt), 0);
  EXPECT_EQ(LastError(), std::make_pair(0, 0));

  EXPECT_EQ(QVPKLibV1::IsContainerFile(A("c.vpak")), 1);
  auto container = QVPKLibV1::OpenContainer(A("c.vpak"));
  ASSERT_TRUE(container);
  EXPECT_EQ(QVPKLibV1::CheckContainerParameters(container.get()), 1);
  EXPECT_EQ(QVPKLibV1::GetComment(container.get(), nullptr, 0), 10);
  char buffer[16];
  EXPECT_EQ(QVPKLibV1::GetComment(container.get(), buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer), kComment);
  EXPECT_EQ(QVPKLibV1::GetComment(container.get(), buffer, 3), 10);
  EXPECT_EQ(std::string(buffer), kComment.substr(0, 2));
  EXPECT_EQ(QVPKLibV1::CheckPassword(container.get(), "wrong"), 0);
  EXPECT_EQ(LastError(), std::make_pair(1, 6));
  EXPECT_EQ(QVPKLibV1::CheckPassword(container.get(), kPassword), 1);
  EXPECT_EQ(QVPKLibV1::CloseContainer(std::move(container)), 0);
  EXPECT_EQ(QVPKLibV1::CloseContainer(nullptr), -1);

  const std::string extract = "e -p\"" + kPassword + "\" -edir" + Quoted("out") + " -ao0 -edo1 " +
                              Quoted("c.vpak");
  ASSERT_EQ(QVPKLibV1::RunRequest(extract), 0);
  EXPECT_EQ(ReadText("out/c/a.txt"), "alpha");
  EXPECT_EQ(QVPKLibV1::GetLibraryVersion(), 100);
  EXPECT_EQ(QVPKLibV1::IsRunning(), 0);
}

TEST_F(LegacyCalls, CommentCountsWholeCharactersUpToItsFirstZeroByte) {
  const struct {
    std::string stored;
    int needed;
  } cases[] = {{"", 0}, {"ab\x83", 3}, {std::string("ab\0cd", 5), 3}, {"\x95\x5c", 3}};
  for (const auto& k : cases) {
    CraftedContainer c;
    c.comment = k.stored;
    WriteWide(W("c.vpak"), c.Build());
    auto container = QVPKLibV1::OpenContainer(A("c.vpak"));
    ASSERT_TRUE(container);
    EXPECT_EQ(QVPKLibV1::GetComment(container.get(), nullptr, 0), k.needed) << k.stored;
  }
}

TEST_F(LegacyCalls, RefusedRequestsAndErrorText) {
  EXPECT_EQ(QVPKLibV1::RunRequest("a -ekl32 -p\"x\" \"c.vpak\" \"in\""), 5);
  EXPECT_EQ(LastError(), std::make_pair(1, 5));

  // A missing container: the system's error, its path as the text.
  const std::string missing = A("missing.vpak");
  EXPECT_EQ(QVPKLibV1::RunRequest("e -p\"x\" -edir" + Quoted("out") + " \"" + missing + "\""), -1);
  EXPECT_EQ(LastError().first, 2);
  const int needed = QVPKLibV1::GetLastErrorText(nullptr, 0);
  EXPECT_EQ(needed, static_cast<int>(missing.size() + 1));
  std::string text(static_cast<std::size_t>(needed), '?');
  EXPECT_EQ(QVPKLibV1::GetLastErrorText(text.data(), needed), needed);
  EXPECT_EQ(text.c_str(), missing);
  char one = 'x';
  EXPECT_EQ(QVPKLibV1::GetLastErrorText(&one, 1), needed);
  EXPECT_EQ(one, '\0');
}

TEST_F(LegacyCalls, EachLibraryKnowsItsOwnVersion) {
  MakeFolder("folder");
  MakeFile("short", "Mirel");
  struct Case {
    const char* name;
    std::string bytes;  // empty: the folder
    int v1, v1Code;
    int v2, v2Code;
  } cases[] = {
      {"version 1", std::string("Mirel Vaultpak  \x01\0\0\0", 20), 1, 0, 0, 2},
      {"version 2", std::string("Mirel Vaultpak  \x02\0\0\0", 20), 0, 2, 1, 0},
      {"version 3", std::string("Mirel Vaultpak  \x03\0\0\0", 20), 0, 2, 1, 0},  // protected
      {"version 4", std::string("Mirel Vaultpak  \x04\0\0\0", 20), 0, 2, 0, 2},
      {"other signature", std::string("Mirel Vaultpak! \x01\0\0\0", 20), 0, 1, 0, 1},
      {"short file", "Mirel", 0, 1, 0, 1},
      {"folder", "", 0, 1, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string name = k.bytes.empty() ? "folder" : "x.vpak";
    if (!k.bytes.empty()) WriteWide(W(name), Bytes(k.bytes.begin(), k.bytes.end()));
    EXPECT_EQ(QVPKLibV1::IsContainerFile(A(name)), k.v1);
    EXPECT_EQ(LastError(), std::make_pair(k.v1 == 1 ? 0 : 1, k.v1Code));
    EXPECT_EQ(QVPKLibV2::IsContainerFile(W(name)), k.v2);
    int kind = 0, code = 0;
    QVPKLibV2::GetLastErrorCode(&kind, &code);
    EXPECT_EQ(code, k.v2Code);
  }
  // A version-2 file opens (the version is not examined there) but its parameters are refused.
  auto container = QVPKLibV1::OpenContainer(A("x.vpak"));
  ASSERT_FALSE(container);  // the last case left the other signature in x.vpak
  WriteWide(W("x.vpak"), Bytes(cases[1].bytes.begin(), cases[1].bytes.end()));
  container = QVPKLibV1::OpenContainer(A("x.vpak"));
  ASSERT_TRUE(container);
  EXPECT_EQ(QVPKLibV1::CheckContainerParameters(container.get()), 0);
  EXPECT_EQ(LastError(), std::make_pair(1, 2));
}

TEST_F(LegacyCalls, PathOutsideTheCodePageIsRefusedWithCode3) {
  MakeFile("in/a.txt", "alpha");
  CFileW(W("in") + Sep() + L"\ud55c.vpak", CFileW::modeCreate | CFileW::modeWrite);  // 한.vpak
  const std::string lossy = A("in") + static_cast<char>(Sep()) + "?.vpak";
  EXPECT_EQ(QVPKLibV1::IsContainerFile(lossy), 0);
  EXPECT_EQ(LastError(), std::make_pair(1, 3));
  EXPECT_FALSE(QVPKLibV1::OpenContainer(lossy));
  EXPECT_EQ(LastError(), std::make_pair(1, 3));
  EXPECT_EQ(QVPKLibV1::RunRequest("a -p\"\" " + Quoted("c.vpak") + " " + Quoted("in")), 3);
  EXPECT_EQ(LastError(), std::make_pair(1, 3));
  EXPECT_FALSE(Exists("c.vpak"));
}

}  // namespace
