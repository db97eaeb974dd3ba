#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/app_settings.h"
#include "app/settings_file.h"
#include "crypto/block_cipher_file.h"
#include "crypto/cipher_copies.h"
#include "libshared/codepage.h"
#include "libv2/mfcex/file_exception_w.h"
#include "libv2/mfcex/file_times.h"
#include "libv2/mfcex/file_w.h"
#include "libv2/mfcex/path_w.h"
#include "tests/app/app_test_support.h"

namespace {

using namespace std::string_view_literals;
using apptest::Bytes;
using vpkapp::AppSettings;
namespace m = QVPKLibV2::MFCEx;

std::string Plaintext(const std::string& text) {
  return std::string(vpkapp::kSettingsHeader) + text;
}

TEST(SettingsText, DefaultsAreWrittenExactly) {
  const std::string expected = Plaintext(
      "[ENCRYPTION]\r\nEncFileOutputType=3\r\nAutoEncType=1\r\nEncType=2\r\nKeySize=16\r\n"
      "BlockSize=16\r\nEncodeVertion=2\r\n\r\n"
      "[DECRYPTION]\r\nDecFileOutputType=0\r\nAutoCreateFolder=1\r\nDoubleCreateFolder=1\r\n"
      "SuperscriptionConfirm=1\r\nNewUpDataFileConfirm=0\r\n\r\n"
      "[APPLICATION]\r\nIsOpenPassword=0\r\nIsOpenPasswordUseEnc=0\r\n\r\n"
      "[RELATION]\r\nDoubleClickDec=0\r\nShortCutEncryption=0\r\nShortCutDecryption=0\r\n"
      "ContextEncryption=0\r\nContextDecryption=0\r\n\r\n");
  EXPECT_EQ(vpkapp::SerializeSettings(AppSettings()), expected);
}

// Every field away from its default, values with "=" included, reads back whole.
AppSettings Unusual() {
  AppSettings s;
  s.EncFileOutputType = 4294967295u;
  s.EncFileOutputPath = "C:\\out=put";
  s.EncFileOutputPathW = L"C:\\out=put\\\u30c6\u30b9\u30c8\U0001F600";
  s.AutoEncType = -7;
  s.EncType = 6;
  s.KeySize = 32;
  s.BlockSize = 8;
  s.DecFileOutputType = 2;
  s.DecFileOutputPath = "D:\\x";
  s.DecFileOutputPathW = L"D:\\x";
  s.AutoCreateFolder = 0;
  s.DoubleCreateFolder = 0;
  s.SuperscriptionConfirm = 0;
  s.NewUpDataFileConfirm = 1;
  s.IsOpenPassword = 1;
  s.IsOpenPasswordUseEnc = 1;
  s.AppOpenPassword = "=pass=word==";
  s.Comment = "a=b ?";
  s.CommentW = L"a=b \ud55c";  // Hangul: not in the OEM code page, kept only here
  s.DoubleClickDec = 1;
  s.ShortCutEncryption = 2;
  s.ShortCutDecryption = 3;
  s.ContextEncryption = -2147483647 - 1;
  s.ContextDecryption = 2147483647;
  s.EncodeVertion = 1;
  return s;
}

TEST(SettingsText, EveryFieldSurvivesARoundTripValuesWithEqualsSignsIncluded) {
  const AppSettings original = Unusual();
  const std::string text = vpkapp::SerializeSettings(original);
  EXPECT_NE(text.find("\r\nAppOpenPassword==pass=word==\r\n"), std::string::npos);
  AppSettings read;
  ASSERT_TRUE(vpkapp::ParseSettings(text, read));
  EXPECT_EQ(read.AppOpenPassword, original.AppOpenPassword);
  EXPECT_EQ(read.Comment, original.Comment);
  EXPECT_EQ(read.CommentW, original.CommentW);
  EXPECT_EQ(read.EncFileOutputPathW, original.EncFileOutputPathW);
  EXPECT_EQ(read.EncFileOutputType, original.EncFileOutputType);
  EXPECT_EQ(read.ContextEncryption, original.ContextEncryption);
  EXPECT_EQ(vpkapp::SerializeSettings(read), text);  // and every other field
}

TEST(SettingsText, WrongHeaderChangesNothing) {
  const std::string text = vpkapp::SerializeSettings(Unusual());
  for (const std::string& bad :
       {text.substr(1), "qvpk000000000-Setting-2345896\r\n" + text.substr(31), std::string(),
        std::string(vpkapp::kSettingsHeader).substr(0, 30)}) {
    AppSettings s;
    EXPECT_FALSE(vpkapp::ParseSettings(bad, s));
    EXPECT_EQ(vpkapp::SerializeSettings(s), vpkapp::SerializeSettings(AppSettings()));
  }
}

TEST(SettingsText, LinesKeysAndNumbersAreReadAsTheWriterMeantThem) {
  const struct {
    std::string_view text;
    int autoEncType;       // [ENCRYPTION] AutoEncType, default 1
    unsigned keySize;      // [ENCRYPTION] KeySize, default 16
    const char* password;  // [APPLICATION] AppOpenPassword, default empty
  } table[] = {
      {"[ENCRYPTION]\r\nAutoEncType=5\r\nKeySize=32"sv, 5, 32, ""},
      {"[ENCRYPTION]\n\n\r\r\nAutoEncType=5\r\n\n\rKeySize=32\n"sv, 5, 32, ""},  // runs of breaks
      {"[ENCRYPTION]\r\nAutoEncType=12abc\r\nKeySize=x7"sv, 12, 0, ""},          // leading digits
      {"[ENCRYPTION]\r\nAutoEncType=-3\r\nKeySize=-1"sv, -3, 4294967295u, ""},
      {"[ENCRYPTION]\r\nAutoEncType=99999999999\r\nKeySize=4294967296"sv, 2147483647, 4294967295u,
       ""},
      {"[ENCRYPTION]\r\nAutoEncType=4\r\nAutoEncType=6"sv, 6, 16, ""},             // later wins
      {"[DECRYPTION]\r\nAutoEncType=4\r\n[ENCRYPTION]\r\nKeySize=8"sv, 1, 8, ""},  // wrong section
      {"AutoEncType=4\r\n[ENCRYPTION ]\r\nKeySize=8"sv, 1, 16, ""},        // no such section
      {"[ENCRYPTION]\r\nAutoEncType=\r\n=5\r\nKeySize\r\n"sv, 1, 16, ""},  // empty pieces
      {"[APPLICATION]\r\nAppOpenPassword=a==b=\r\n"sv, 1, 16, "a==b="},
      {"[APPLICATION]\r\nAppOpenPassword=x\0\r\nAppOpenPassword=y"sv, 1, 16, "x"},  // up to the NUL
  };
  for (const auto& row : table) {
    const std::string text(row.text);
    SCOPED_TRACE(text);
    AppSettings s;
    ASSERT_TRUE(vpkapp::ParseSettings(Plaintext(text), s));
    EXPECT_EQ(s.AutoEncType, row.autoEncType);
    EXPECT_EQ(s.KeySize, row.keySize);
    EXPECT_EQ(s.AppOpenPassword, row.password);
    EXPECT_EQ(s.EncodeVertion, 2);  // absent keys keep the default
  }
}

// The ANSI twins stand in for absent "W" keys (OEM code page 932 here); a "W" key that is not
// UTF-8, or an ANSI twin that is not OEM text, leaves the wide field as it was.
TEST(SettingsText, WideFieldsComeFromTheAnsiTwinsWhenTheFileHasNoWideKeys) {
  if (vpk::AnsiCodePage() != 932) GTEST_SKIP() << "code page " << vpk::AnsiCodePage();
  const std::string sjisFolder = "C:\\\x83\x65\x83\x58\x83\x67";  // C:\テスト
  AppSettings s;
  ASSERT_TRUE(vpkapp::ParseSettings(
      Plaintext("[ENCRYPTION]\r\nEncFileOutputPath=" + sjisFolder +
                "\r\n[DECRYPTION]\r\nDecFileOutputPath=\x81\r\nDecFileOutputPathW=D:\\w\r\n"
                "[APPLICATION]\r\nComment=c\r\nCommentW=\xC3\x28\r\n"),
      s));
  EXPECT_EQ(s.EncFileOutputPath, sjisFolder);
  EXPECT_EQ(s.EncFileOutputPathW, L"C:\\\u30c6\u30b9\u30c8");
  EXPECT_EQ(s.DecFileOutputPathW, L"D:\\w");  // the W key wins over its twin
  EXPECT_EQ(s.CommentW, L"");                 // invalid UTF-8: not taken, not replaced by "c"

  AppSettings cut;
  cut.EncFileOutputPathW = L"kept";
  ASSERT_TRUE(vpkapp::ParseSettings(Plaintext("[ENCRYPTION]\r\nEncFileOutputPath=C:\\\x81"), cut));
  EXPECT_EQ(cut.EncFileOutputPathW, L"kept");  // a lead byte without its trail byte
}

// The settings sheet stores the OEM form of a comment beside its wide form: a character the code
// page lacks (Hangul, or an accent a best fit would drop) makes it lossy, and only the wide field
// keeps the comment whole.
TEST(SettingsText, ACommentOutsideTheOemCodePageSurvivesInItsWideField) {
  if (vpk::AnsiCodePage() != 932) GTEST_SKIP() << "code page " << vpk::AnsiCodePage();
  for (const std::wstring comment : {L"a=b \ud55c", L"caf\u00e9"}) {
    AppSettings s;
    s.CommentW = comment;
    bool lossless = true;
    s.Comment = vpk::WideToOem(comment, &lossless);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(s.Comment.back(), '?');
    AppSettings read;
    ASSERT_TRUE(vpkapp::ParseSettings(vpkapp::SerializeSettings(s), read));
    EXPECT_EQ(read.CommentW, comment);
    EXPECT_EQ(read.Comment, s.Comment);
  }
  bool lossless = false;
  EXPECT_EQ(vpk::WideToOem(L"\u30c6", &lossless), "\x83\x65");
  EXPECT_TRUE(lossless);
}

class SettingsFile : public apptest::FolderTest {
 protected:
  apptest::fs::path DatPath() const { return m_root / "Vaultpak2.dat"; }
  // The file deciphered block by block.
  Bytes Deciphered() const {
    Bytes bytes = apptest::ReadAll(DatPath());
    ::CipherContext context;
    context.Create(vpk::kAlgorithmAes, vpk::kModeEcb);
    context.SetKey(vpk::kSettingsFileKey, 16, 16);
    context.Decrypt(bytes.data(), bytes.data(), bytes.size(), true);
    return bytes;
  }
};

TEST_F(SettingsFile, StoredAsTheTextPaddedWithZerosAndEnciphered) {
  for (const int extra : {0, 1, 15}) {
    AppSettings s;
    s.Comment = "c";
    // A comment that brings the plaintext to a multiple of 16, then one or fifteen bytes over.
    const std::size_t base = vpkapp::SerializeSettings(s).size();
    s.Comment += std::string((16 - base % 16) % 16 + static_cast<std::size_t>(extra), 'x');
    const std::string plaintext = vpkapp::SerializeSettings(s);
    ASSERT_EQ(plaintext.size() % 16, static_cast<std::size_t>(extra));
    SCOPED_TRACE(plaintext.size());

    ASSERT_TRUE(vpkapp::SaveSettingsFile(Folder(), s));
    Bytes expected(plaintext.begin(), plaintext.end());
    expected.resize((plaintext.size() + 15) / 16 * 16, 0);
    EXPECT_EQ(Deciphered(), expected);

    AppSettings read;
    ASSERT_EQ(vpkapp::LoadSettingsFile(Folder(), read), vpkapp::SettingsLoadResult::kLoaded);
    EXPECT_EQ(read.Comment, s.Comment);
    EXPECT_EQ(read.CommentW, std::wstring(s.Comment.begin(), s.Comment.end()));  // from the twin
  }
}

TEST_F(SettingsFile, ReplacesAHiddenReadOnlyFileAndLeavesItHiddenAlone) {
  AppSettings first;
  first.Comment = std::string(300, 'l');  // longer than what replaces it
  ASSERT_TRUE(vpkapp::SaveSettingsFile(Folder() + L"/", first));
  m::SetAttributesW(DatPath().wstring(), m::kAttributeHidden | m::kAttributeReadOnly);

  AppSettings second;
  second.EncodeVertion = 1;
  vpkapp::SettingsFileError error;
  ASSERT_TRUE(vpkapp::SaveSettingsFile(Folder(), second, &error)) << error.osError;
  const std::string plaintext = vpkapp::SerializeSettings(second);
  EXPECT_EQ(apptest::ReadAll(DatPath()).size(), (plaintext.size() + 15) / 16 * 16);
  AppSettings read;
  ASSERT_EQ(vpkapp::LoadSettingsFile(Folder(), read), vpkapp::SettingsLoadResult::kLoaded);
  EXPECT_EQ(read.EncodeVertion, 1);
  EXPECT_EQ(read.Comment, "");

  const std::uint32_t attributes = m::GetAttributesW(DatPath().wstring());
  EXPECT_EQ(attributes & m::kAttributeReadOnly, 0u);
  if (m::SharingModesEnforced()) {  // Windows: hidden alone (Wine reports every file archived)
    EXPECT_EQ(attributes & ~m::kAttributeArchive, m::kAttributeHidden);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"Vaultpak2.dat"});
}

// Fails the write after half of the enciphered bytes, as a full disk would.
class HalfWayFailure : public vpk::RandomAccessFile {
 public:
  explicit HalfWayFailure(std::unique_ptr<vpk::RandomAccessFile> inner)
      : m_inner(std::move(inner)) {}
  void Open(const std::wstring& path, unsigned flags) override { m_inner->Open(path, flags); }
  void Close() override { m_inner->Close(); }
  std::uint64_t GetPosition() const override { return m_inner->GetPosition(); }
  void SetPosition(std::uint64_t p) override { m_inner->SetPosition(p); }
  std::uint64_t GetLength() const override { return m_inner->GetLength(); }
  void SetLength(std::uint64_t n) override { m_inner->SetLength(n); }
  std::size_t Read(void* buffer, std::size_t n) override { return m_inner->Read(buffer, n); }
  void Write(const void* buffer, std::size_t n) override {
    m_inner->Write(buffer, n / 2);
    throw m::CFileExceptionW(m::CFileExceptionW::diskFull, 112, L"disk");
  }

 private:
  std::unique_ptr<vpk::RandomAccessFile> m_inner;
};

TEST_F(SettingsFile, AFailedSaveLeavesThePreviousFileAsItWasAndNoTemporary) {
  AppSettings before;
  before.Comment = "before";
  ASSERT_TRUE(vpkapp::SaveSettingsFile(Folder(), before));
  const Bytes old = apptest::ReadAll(DatPath());

  AppSettings after;
  after.Comment = "after, much longer than before";
  vpkapp::SettingsFileError error;
  EXPECT_FALSE(vpkapp::SaveSettingsFile(Folder(), after, &error, [](auto inner) {
    return std::make_unique<HalfWayFailure>(std::move(inner));
  }));
  EXPECT_EQ(error.osError, 112);
  EXPECT_EQ(apptest::ReadAll(DatPath()), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"Vaultpak2.dat"});

  // A folder that is not there: the error names the settings file.
  const std::wstring missing = Folder() + L"/none";
  EXPECT_FALSE(vpkapp::SaveSettingsFile(missing, after, &error));
  EXPECT_NE(error.osError, 0);
  EXPECT_NE(error.path.find(L"Vaultpak2.dat"), std::wstring::npos);
}

TEST_F(SettingsFile, LoadReportsMissingForeignAndUnreadableFilesAndKeepsTheRecord) {
  AppSettings s;
  s.Comment = "unchanged";
  EXPECT_EQ(vpkapp::LoadSettingsFile(Folder(), s), vpkapp::SettingsLoadResult::kMissing);

  apptest::WriteAll(DatPath(), Bytes(48, 0x41));  // not enciphered settings
  EXPECT_EQ(vpkapp::LoadSettingsFile(Folder(), s), vpkapp::SettingsLoadResult::kNotSettings);

  apptest::fs::remove(DatPath());
  apptest::fs::create_directory(DatPath());  // a folder where the file should be
  vpkapp::SettingsFileError error;
  EXPECT_EQ(vpkapp::LoadSettingsFile(Folder(), s, &error), vpkapp::SettingsLoadResult::kFailed);
  EXPECT_NE(error.osError, 0);
  EXPECT_NE(error.path.find(L"Vaultpak2.dat"), std::wstring::npos);
  EXPECT_EQ(s.Comment, "unchanged");
}

}  // namespace
