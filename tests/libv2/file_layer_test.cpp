#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "crypto/compression_stream.h"
#include "libshared/durable_writer.h"
#include "libv2/mfcex/file_exception_w.h"
#include "libv2/mfcex/file_find_w.h"
#include "libv2/mfcex/file_times.h"
#include "libv2/mfcex/file_w.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/uvx_error.h"

namespace {

namespace fs = std::filesystem;
using namespace QVPKLibV2::MFCEx;
using QVPKLibV2::LibraryError;
using QVPKLibV2::TranslateErrors;
using QVPKLibV2::UVXFile;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Each test works in a fresh folder of its own under the system's temporary folder.
class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = fs::temp_directory_path() /
             ("vpk_file_layer_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    fs::create_directories(m_root);
    m_dir = m_root.wstring();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(m_root / "ro.txt", fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
  }
  std::wstring Path(const std::wstring& name) const { return m_dir + PathSeparator() + name; }
  void MakeFile(const std::wstring& name, const std::string& content) {
    CFileW file(Path(name), CFileW::modeCreate | CFileW::modeWrite);
    file.Write(content.data(), content.size());
    file.Close();
  }

  fs::path m_root;
  std::wstring m_dir;
};

TEST_F(FileLayer, OpenModesCreateTruncateAndKeep) {
  MakeFile(L"a.txt", "hello");
  {
    CFileW file(Path(L"a.txt"), CFileW::modeCreate | CFileW::modeNoTruncate | CFileW::modeReadWrite);
    EXPECT_EQ(file.GetLength(), 5u);  // 0x2000 keeps the contents
    EXPECT_EQ(file.GetFilePath(), Path(L"a.txt"));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file.Read(buffer, 0), 0u);
    // One call of the system: the whole file, and its end, when more is asked than it holds.
    file.SeekToBegin();
    EXPECT_EQ(file.ReadSome(buffer, 3), 3u);
    EXPECT_EQ(file.ReadSome(buffer, sizeof buffer), 2u);
    EXPECT_EQ(file.ReadSome(buffer, sizeof buffer), 0u);
  }
  {
    CFileW file(Path(L"a.txt"), 0x1022);  // create, read-write, deny write: truncates
    EXPECT_EQ(file.GetLength(), 0u);
  }
  // 0x2000 with create also makes a missing file.
  CFileW made(Path(L"new.txt"), CFileW::modeCreate | CFileW::modeNoTruncate | CFileW::modeWrite);
  EXPECT_TRUE(made.IsOpen());
  // Create-new makes a missing file and refuses an existing one, leaving it as it was.
  const unsigned createNew = CFileW::modeCreate | CFileW::modeCreateNew | CFileW::modeWrite;
  EXPECT_TRUE(CFileW().Open(Path(L"fresh.txt"), createNew));
  MakeFile(L"kept.txt", "kept");
  CFileExceptionW error;
  EXPECT_FALSE(CFileW().Open(Path(L"kept.txt"), createNew, &error));
  EXPECT_TRUE(error.m_lOsError == kErrorFileExists || error.m_lOsError == kErrorAlreadyExists)
      << error.m_lOsError;
  EXPECT_EQ(CFileW(Path(L"kept.txt"), CFileW::modeRead).GetLength(), 4u);
}

TEST_F(FileLayer, OpenFailuresNameThePath) {
  const struct {
    std::wstring path;
    int cause;
    long osError;
  } cases[] = {
      {Path(L"missing.txt"), CFileExceptionW::fileNotFound, kErrorFileNotFound},
      {Path(L"no-folder") + PathSeparator() + L"x.txt", CFileExceptionW::badPath,
       kErrorPathNotFound},
      {m_dir, CFileExceptionW::accessDenied, kErrorAccessDenied},  // a folder is no file
      // Far beyond any system's limit: a clear file error, not a crash or a shorter name.
      {Path(std::wstring(40000, L'x')), CFileExceptionW::badPath, kErrorFilenameExcedRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.size());
    CFileW file;
    CFileExceptionW error;
    EXPECT_FALSE(file.Open(c.path, CFileW::modeRead, &error));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(error.m_cause, c.cause);
    EXPECT_EQ(error.m_lOsError, c.osError);
    EXPECT_EQ(error.m_strFileName, c.path);
    try {
      CFileW thrown(c.path, CFileW::modeRead);
      ADD_FAILURE() << "no exception";
    } catch (const CFileExceptionW& e) {
      EXPECT_EQ(e.m_cause, c.cause);
      EXPECT_EQ(e.m_strFileName, c.path);
    }
  }
}

TEST_F(FileLayer, SixtyFourBitOffsetsOnASparseFile) {
  CFileW file(Path(L"big.bin"), CFileW::modeCreate | CFileW::modeReadWrite);
  file.SetLength(5 * kGiB);
  EXPECT_EQ(file.GetLength(), 5 * kGiB);
  const std::uint64_t at = 4 * kGiB + kGiB / 2;
  EXPECT_EQ(file.Seek(static_cast<std::int64_t>(at), CFileW::begin), at);
  file.Write("0123456789abcdef", 16);
  EXPECT_EQ(file.GetPosition(), at + 16);
  EXPECT_EQ(file.GetLength(), 5 * kGiB);
  EXPECT_EQ(file.GetPosition(), at + 16);  // GetLength keeps the position
  EXPECT_EQ(file.Seek(-16, CFileW::current), at);
  char back[20] = {};
  EXPECT_EQ(file.Read(back, 16), 16u);
  EXPECT_EQ(std::string(back, 16), "0123456789abcdef");
  EXPECT_EQ(file.Seek(-4, CFileW::end), 5 * kGiB - 4);
  EXPECT_EQ(file.Read(back, sizeof back), 4u);  // short at the end
  EXPECT_THROW(file.Seek(-1, CFileW::begin), CFileExceptionW);
  file.SetLength(at + 8);
  EXPECT_EQ(file.GetLength(), at + 8);
}

TEST_F(FileLayer, DenyWriteRefusesASecondWriter) {
  if (!SharingModesEnforced()) GTEST_SKIP() << "sharing modes have no twin on this system";
  CFileW first(Path(L"s.bin"), 0x1022);
  CFileW second;
  CFileExceptionW error;
  EXPECT_FALSE(second.Open(Path(L"s.bin"), CFileW::modeWrite | CFileW::shareDenyNone, &error));
  EXPECT_EQ(error.m_cause, CFileExceptionW::sharingViolation);
  EXPECT_EQ(error.m_lOsError, kErrorSharingViolation);
  CFileW reader;
  EXPECT_TRUE(reader.Open(Path(L"s.bin"), CFileW::modeRead | CFileW::shareDenyNone));
}

TEST_F(FileLayer, FileTimesRoundTrip) {
  const FileTime access = 133000000000000000ull;  // 2022-06-18
  const FileTime write = 132000000000000000ull;   // 2019-04-15
  {
    CFileW file(Path(L"t.txt"), CFileW::modeCreate | CFileW::modeReadWrite);
    file.Write("x", 1);
    file.SetFileTime(nullptr, &access, &write);
  }
  FileTime gotAccess = 0, gotWrite = 0;
  {
    CFileW file(Path(L"t.txt"), CFileW::modeRead);
    file.GetFileTime(nullptr, &gotAccess, &gotWrite);
    EXPECT_EQ(gotAccess, access);
    EXPECT_EQ(gotWrite, write);
  }
  // Leaving one time out keeps it.
  CFileW again(Path(L"t.txt"), CFileW::modeReadWrite);
  const FileTime later = write + 10000000ull * 3600;
  again.SetFileTime(nullptr, nullptr, &later);
  again.GetFileTime(nullptr, &gotAccess, &gotWrite);
  EXPECT_EQ(gotAccess, access);
  EXPECT_EQ(gotWrite, later);
}

std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(FileTimes, DosDateTimeConversions) {
  // Local DOS fields -> file time -> the same fields, in whatever zone the machine is.
  const std::uint16_t dates[][2] = {
      {DosDate(1980, 1, 1), DosTime(0, 0, 0)},    {DosDate(2024, 3, 15), DosTime(12, 34, 56)},
      {DosDate(2000, 2, 29), DosTime(23, 59, 58)}, {DosDate(2107, 12, 31), DosTime(23, 59, 58)},
      {DosDate(2038, 1, 19), DosTime(3, 14, 8)},
  };
  for (const auto& d : dates) {
    FileTime time = 0;
    ASSERT_TRUE(DosTimeToFileTime(d[0], d[1], time)) << d[0];
    std::uint16_t date = 0, clock = 0;
    ASSERT_TRUE(FileTimeToDosTime(time, date, clock));
    EXPECT_EQ(date, d[0]);
    EXPECT_EQ(clock, d[1]);
  }
  // One January day apart is exactly a day of file time.
  FileTime day1 = 0, day2 = 0;
  ASSERT_TRUE(DosTimeToFileTime(DosDate(2010, 1, 10), DosTime(12, 0, 0), day1));
  ASSERT_TRUE(DosTimeToFileTime(DosDate(2010, 1, 11), DosTime(12, 0, 0), day2));
  EXPECT_EQ(day2 - day1, 864000000000ull);
  // 2000-06-15 12:00:00 UTC is 15 June locally (16 June east of UTC+12), seconds kept.
  const FileTime noon = 126055440000000000ull + 40000000ull;  // + 4 s
  std::uint16_t date = 0, clock = 0;
  ASSERT_TRUE(FileTimeToDosTime(noon, date, clock));
  EXPECT_EQ(date >> 9, 20);
  EXPECT_EQ((date >> 5) & 0x0F, 6);
  EXPECT_TRUE((date & 0x1F) == 15 || (date & 0x1F) == 16) << date;
  EXPECT_EQ(clock & 0x1F, 2);
  FileTime back = 0;
  ASSERT_TRUE(DosTimeToFileTime(date, clock, back));
  EXPECT_EQ(back, noon);
  // No DOS date before 1980 or after 2107.
  for (const FileTime outside : {116444736000000000ull /* 1970 */,
                                 119600064000000000ull /* 1980-01-01 00:00 UTC - 1 day */,
                                 170000000000000000ull /* 2139 */}) {
    date = 1;
    clock = 1;
    EXPECT_FALSE(FileTimeToDosTime(outside - 864000000000ull, date, clock));
    EXPECT_EQ(date, 0);
  }
  // Fields that name no date.
  FileTime none = 1;
  EXPECT_FALSE(DosTimeToFileTime(DosDate(2001, 2, 29), 0, none));
  EXPECT_FALSE(DosTimeToFileTime(DosDate(2001, 13, 1), 0, none));
  EXPECT_FALSE(DosTimeToFileTime(DosDate(2001, 1, 1), DosTime(24, 0, 0), none));
  EXPECT_EQ(none, 0u);
}

TEST_F(FileLayer, AttributesAndLongPath) {
  MakeFile(L"ro.txt", "r");
  const std::wstring path = Path(L"ro.txt");
  EXPECT_EQ(GetAttributesW(path) & (kAttributeReadOnly | kAttributeDirectory), 0u);
  SetAttributesW(path, kAttributeReadOnly);
  EXPECT_NE(GetAttributesW(path) & kAttributeReadOnly, 0u);
  SetAttributesW(path, kAttributeNormal);
  EXPECT_EQ(GetAttributesW(path) & kAttributeReadOnly, 0u);
  EXPECT_NE(GetAttributesW(m_dir) & kAttributeDirectory, 0u);

  std::wstring longPath;
  EXPECT_NE(GetLongPathW(m_dir, longPath) & kAttributeDirectory, 0u);
  EXPECT_EQ(longPath, m_dir);
  EXPECT_EQ(GetLongPathW(path, longPath) & kAttributeDirectory, 0u);
  EXPECT_EQ(longPath, path);
  const std::wstring missing = Path(L"missing");
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) GetLongPathW(missing, longPath);
      if (which == 1) GetAttributesW(missing);
      ADD_FAILURE() << "no exception";
    } catch (const CFileExceptionW& e) {
      EXPECT_EQ(e.m_cause, CFileExceptionW::fileNotFound);
      EXPECT_EQ(e.m_lOsError, kErrorFileNotFound);
      EXPECT_EQ(e.m_strFileName, missing);
    }
  }
}

TEST_F(FileLayer, FindWalksUnicodeNamesToTheEnd) {
  const std::set<std::wstring> files = {L"a.txt", L"\u65E5\u672C\u8A9E.txt", L"\U0001F600.bin",
                                        L"caf\u00E9", L"\uD55C"};
  for (const auto& name : files) MakeFile(name, "x");
  fs::create_directory(m_root / "sub");

  CFileFindW find;
  bool more = find.FindFile(Path(L"*.*"));
  ASSERT_TRUE(more);
  EXPECT_EQ(find.GetRoot(), m_dir);
  std::set<std::wstring> seen;
  int dots = 0;
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) {
      ++dots;
      continue;
    }
    EXPECT_EQ(find.GetFilePath(), Path(find.GetFileName()));
    EXPECT_EQ(find.IsDirectory(), find.GetFileName() == L"sub");
    if (!find.IsDirectory()) {
      EXPECT_EQ(find.GetLength(), 1u);
    }
    seen.insert(find.GetFileName());
  }
  EXPECT_EQ(GetLastOsError(), kErrorNoMoreFiles);
  EXPECT_EQ(dots, 2);
  std::set<std::wstring> expected = files;
  expected.insert(L"sub");
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(find.FindNextFile());

  // A pattern narrows the walk.
  seen.clear();
  for (more = find.FindFile(Path(L"*.txt")); more;) {
    more = find.FindNextFile();
    seen.insert(find.GetFileName());
  }
  EXPECT_EQ(seen, (std::set<std::wstring>{L"a.txt", L"\u65E5\u672C\u8A9E.txt"}));

  EXPECT_FALSE(find.FindFile(Path(L"*.none")));
  EXPECT_EQ(GetLastOsError(), kErrorFileNotFound);
  EXPECT_FALSE(find.FindFile(Path(L"nowhere") + PathSeparator() + L"*"));
  EXPECT_EQ(GetLastOsError(), kErrorPathNotFound);
  EXPECT_FALSE(find.FindFile(std::wstring(40000, L'x')));
  EXPECT_EQ(GetLastOsError(), kErrorBadArguments);
}

// Packing takes a found item's attributes, times and size from the search: they must be what the
// attribute query of its path gives.
TEST_F(FileLayer, SearchFindsWhatTheAttributeQueryGives) {
  MakeFile(L"data.bin", std::string(1234, 'd'));
  ASSERT_TRUE(CreateFolderW(Path(L"sub")));
  for (const std::wstring name : {L"data.bin", L"sub"}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    CFileFindW find;
    ASSERT_TRUE(find.FindFile(Path(name)));
    find.FindNextFile();
    const AttributeDataW data = GetAttributeDataW(Path(name));
    EXPECT_EQ(find.GetAttributes(), data.attributes);
    EXPECT_EQ(find.GetCreationTime(), data.creation);
    EXPECT_EQ(find.GetLastAccessTime(), data.lastAccess);
    EXPECT_EQ(find.GetLastWriteTime(), data.lastWrite);
    EXPECT_EQ(find.GetLength(), data.size);
  }
}

TEST_F(FileLayer, FullPathOfARelativeName) {
  const fs::path before = fs::current_path();
  fs::create_directory(m_root / "sub");
  fs::current_path(m_root);
  std::wstring full;
  const int plain = GetFullPathW(L"x.txt", full);
  const std::wstring plainFull = full;
  const std::wstring dotted = std::wstring(L"sub") + PathSeparator() + L".." + PathSeparator() +
                              L"." + PathSeparator() + L"x.txt";
  const int viaDots = GetFullPathW(dotted, full);
  fs::current_path(before);
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(plainFull, Path(L"x.txt"));
  EXPECT_EQ(viaDots, 0);
  EXPECT_EQ(full, Path(L"x.txt"));
  EXPECT_NE(GetFullPathW(L"", full), 0);
  if (PathSeparator() == L'/') {  // absolute POSIX paths: "." and ".." taken out, root kept
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/a/b/../c", L"/a/c"}, {L"/a/./b/", L"/a/b/"}, {L"//a//b", L"/a/b"},
        {L"/..", L"/"},          {L"/a/../..", L"/"},    {L"/", L"/"}};
    for (const auto& [path, expected] : cases) {
      EXPECT_EQ(GetFullPathW(path, full), 0);
      EXPECT_EQ(full, expected) << std::string(path, path + std::wcslen(path));
    }
  }
}

TEST_F(FileLayer, PathsBeyondTheOld260CharacterLimit) {
  const std::wstring name = std::wstring(240, L'n') + L".txt";
  const std::wstring path = Path(name);
  ASSERT_GE(path.size(), 260u);
  MakeFile(name, "long");
  CFileW file(path, CFileW::modeRead);
  EXPECT_EQ(file.GetFilePath(), path);
  EXPECT_EQ(file.GetLength(), 4u);
  EXPECT_EQ(GetAttributesW(path) & kAttributeDirectory, 0u);
  CFileFindW find;
  ASSERT_TRUE(find.FindFile(path));
  find.FindNextFile();
  EXPECT_EQ(find.GetFilePath(), path);
}

TEST_F(FileLayer, WriteToAFullDiskThrowsDiskFull) {
  CFileW full;
  if (!full.Open(L"/dev/full", CFileW::modeWrite)) GTEST_SKIP() << "no full device here";
  const std::wstring name = full.GetFilePath();
  try {
    full.Write("x", 1);
    ADD_FAILURE() << "no exception";
  } catch (const CFileExceptionW& e) {
    EXPECT_EQ(e.m_cause, CFileExceptionW::diskFull);
    EXPECT_EQ(e.m_strFileName, name);
  }
}

TEST(FileException, CausesAndTexts) {
  const struct {
    long osError;
    int cause;
  } table[] = {{0, CFileExceptionW::none},
               {2, CFileExceptionW::fileNotFound},
               {3, CFileExceptionW::badPath},
               {5, CFileExceptionW::accessDenied},
               {18, CFileExceptionW::fileNotFound},
               {32, CFileExceptionW::sharingViolation},
               {33, CFileExceptionW::lockViolation},
               {38, CFileExceptionW::endOfFile},
               {39, CFileExceptionW::diskFull},
               {112, CFileExceptionW::diskFull},
               {183, CFileExceptionW::accessDenied},
               {206, CFileExceptionW::badPath},
               {1117, CFileExceptionW::genericException},
               {-1, CFileExceptionW::genericException}};
  for (const auto& row : table) {
    EXPECT_EQ(CFileExceptionW::OsErrorToException(row.osError), row.cause) << row.osError;
  }
  EXPECT_NO_THROW(CFileExceptionW::ThrowOsError(0, L"x"));
  try {
    CFileExceptionW::ThrowOsError(3, L"C:\\y");
    ADD_FAILURE() << "no exception";
  } catch (const CExceptionW& e) {
    const auto& file = dynamic_cast<const CFileExceptionW&>(e);
    EXPECT_EQ(file.m_cause, CFileExceptionW::badPath);
    EXPECT_EQ(file.m_lOsError, 3);
    EXPECT_EQ(file.m_strFileName, L"C:\\y");
    std::wstring text = L"old";
    EXPECT_FALSE(e.GetErrorMessage(text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(e.ReportError(), L"\uFF74\uFF97\uFF70 \uFF92\uFF6F\uFF7E\uFF70\uFF7C\uFF9E"
                               L"\u306F\u3042\u308A\u307E\u305B\u3093\u3002");
  }
}

TEST(ErrorTranslation, KindCodeAndText) {
  const auto check = [](const LibraryError& e, int kind, int code, const std::wstring& text) {
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.text, text);
  };
  check(TranslateErrors([] {}), 0, 0, L"");
  check(TranslateErrors([] { throw UVXFile::kCancelled; }), 1, 12, L"");
  check(TranslateErrors([] { throw UVXFile::kStreamError; }), 1, 10, L"");
  check(TranslateErrors([] { throw UVXFile::kFormatError; }), 1, 10, L"");
  check(TranslateErrors([] { throw vpk::StreamFault::kDamaged; }), 1, 10, L"");
  check(TranslateErrors([] { throw CFileExceptionW(CFileExceptionW::diskFull, -1, L"out.vpak"); }),
        2, -1, L"out.vpak");
  check(TranslateErrors([] { throw CFileExceptionW(CFileExceptionW::badPath, 3, L"p"); }), 2, 3,
        L"p");
  check(TranslateErrors([] {
          SetLastOsError(0);
          throw std::runtime_error("other");
        }),
        1, -1, L"");
  check(TranslateErrors([] {
          SetLastOsError(kErrorAccessDenied);
          throw 42;
        }),
        2, kErrorAccessDenied, L"");
  EXPECT_EQ(QVPKLibV2::ResultCode({1, 12, L""}), 12);
  EXPECT_EQ(QVPKLibV2::ResultCode({2, 5, L"p"}), -1);
}

}  // namespace

namespace {

TEST_F(FileLayer, FoldersDeletesAndReplacingRenames) {
  const std::wstring folder = Path(L"made");
  EXPECT_TRUE(CreateFolderW(folder));
  EXPECT_FALSE(CreateFolderW(folder));  // exists already: not an error
  MakeFile(L"file.txt", "one");
  try {
    CreateFolderW(Path(L"file.txt"));  // a file of that name is
    ADD_FAILURE();
  } catch (const CFileExceptionW& e) {
    EXPECT_EQ(e.m_strFileName, Path(L"file.txt"));
  }
  EXPECT_THROW(CreateFolderW(Path(L"missing") + PathSeparator() + L"x"), CFileExceptionW);

  const AttributeDataW folderData = GetAttributeDataW(folder);
  EXPECT_NE(folderData.attributes & kAttributeDirectory, 0u);
  EXPECT_EQ(folderData.size, 0u);
  EXPECT_EQ(GetAttributeDataW(Path(L"file.txt")).size, 3u);

  // Folder times by path.
  const FileTime when = 132000000000000000ull;  // 2019
  EXPECT_EQ(SetPathTimesW(folder, nullptr, &when, &when), 0);
  EXPECT_EQ(GetAttributeDataW(folder).lastWrite, when);

  MakeFile(L"new.txt", "two");
  ReplaceFileW(Path(L"new.txt"), Path(L"file.txt"));
  EXPECT_FALSE(PathExistsW(Path(L"new.txt")));
  CFileW replaced(Path(L"file.txt"), CFileW::modeRead);
  char buffer[4] = {};
  EXPECT_EQ(replaced.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer), "two");
  replaced.Close();
  MakeFile(L"x.txt", "x");
  EXPECT_THROW(ReplaceFileW(Path(L"x.txt"), folder), CFileExceptionW);  // never over a folder

  DeleteFileW(Path(L"file.txt"));
  EXPECT_FALSE(PathExistsW(Path(L"file.txt")));
  EXPECT_THROW(DeleteFileW(Path(L"file.txt")), CFileExceptionW);
  EXPECT_THROW(DeleteFileW(folder), CFileExceptionW);
  RemoveFolderW(folder);
  EXPECT_FALSE(PathExistsW(folder));
}

}  // namespace

namespace {

// A durable file's bytes are exactly what was written, in runs that start anywhere (an unaligned
// head, whole stages, a tail), written or filled in place, across Finish and a move of the
// position back into written pages, with direct writing (where the test folder's volume takes it)
// and without (a volume that refuses it: tmpfs).
TEST_F(FileLayer, DurableWriterWritesExactlyWhatItIsGiven) {
  std::vector<fs::path> folders{m_root};
  if (fs::is_directory("/dev/shm")) folders.push_back("/dev/shm");
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder.string());
    const fs::path path = folder / ("vpk_durable_" + m_root.filename().string());
    std::string expected(5 * 8192 + 5000, '\0');
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>(i * 7 + i / 4096);
    {
      CFileW file(path.wstring(), CFileW::modeCreate | CFileW::modeReadWrite);
      file.Write(expected.data(), 100);  // a head written before, as a container's signature
      vpk::DurableWriter writer(file, 8192);
      std::size_t at = 100;
      for (const std::size_t piece : {1u, 4000u, 9000u, 16384u, 333u}) {
        if (piece != 9000) {
          writer.Write(reinterpret_cast<const std::uint8_t*>(expected.data()) + at, piece);
          at += piece;
          continue;
        }
        for (std::size_t left = piece; left != 0;) {  // in place, 16 bytes at least
          std::size_t room = 0;
          std::uint8_t* to = writer.Reserve(16, room);
          ASSERT_GE(room, 16u);
          const std::size_t step = std::min(left, room);
          std::memcpy(to, expected.data() + at, step);
          writer.Commit(step);
          at += step;
          left -= step;
        }
      }
      writer.Finish();
      EXPECT_EQ(file.GetPosition(), at);
      // Back to the start, as a compressed container's index is written last.
      file.Seek(40, CFileW::begin);
      writer.Write(reinterpret_cast<const std::uint8_t*>(expected.data()) + 40, 60);
      writer.Finish();
      file.Seek(static_cast<std::int64_t>(at), CFileW::begin);
      writer.Write(reinterpret_cast<const std::uint8_t*>(expected.data()) + at, expected.size() - at);
      writer.Finish();
      file.Close();
    }
    std::string written;
    {
      std::ifstream in(path, std::ios::binary);
      written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(written == expected) << written.size() << " bytes";
    fs::remove(path);
  }
}

}  // namespace
