// Vaultpak2.exe in Explorer, per user: the relation page registers and removes its entries under
// HKEY_CURRENT_USER\Software\Classes and in the Send To folder, leaves another program's .vpak
// alone, registers a moved copy at start, and "/unregister" leaves nothing behind. The registered
// open command, started as the shell starts it, restores a container; the drop-target class,
// served out of process as Explorer uses it, packs a whole selection into one container.
//
// Wine does not merge the per-user classes into HKEY_CLASSES_ROOT, so its shell does not run a
// per-user association itself, and its COM does not start a per-user LocalServer32 (class not
// registered): the tests read the keys and start the commands they hold, and start the
// drop-target server as COM would; Wine's COM then finds the class object that server registered.

#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>
#include <oleidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "app/shell_registration.h"
#include "res/resource.h"
#include "tests/gui/app_test_support.h"
#include "tests/gui/program_windows.h"
#include "tests/gui/wine_paths.h"
#include "tests/support/message_texts.h"

namespace {

using namespace vpktest;
using namespace vpktest::gui;

namespace fs = std::filesystem;

constexpr wchar_t kClasses[] = L"Software\\Classes\\";
constexpr wchar_t kPassword[] = L"drop it";
constexpr int kRelationBoxes[] = {IDC_DOUBLE_CLICK_DEC, IDC_SENDTO_ENCRYPT, IDC_SENDTO_DECRYPT,
                                  IDC_CONTEXT_ENCRYPT, IDC_CONTEXT_DECRYPT};
// Every key the program may write, and the other program's keys of the tests.
const std::wstring kOwnKeys[] = {
    L".vpak",
    L"Vaultpak2.vpak",
    L"*\\shell\\Vaultpak2.Encrypt",
    L"Directory\\shell\\Vaultpak2.Encrypt",
    L"SystemFileAssociations\\.vpak\\shell\\Vaultpak2.Decrypt",
    std::wstring(L"CLSID\\") + vpkapp::kEncryptDropTargetClsid,
    std::wstring(L"CLSID\\") + vpkapp::kDecryptDropTargetClsid,
    L"Other.Archive",
};

std::optional<std::wstring> ClassValue(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t data[1024] = {};
  DWORD bytes = sizeof(data) - sizeof(wchar_t);
  if (::RegGetValueW(HKEY_CURRENT_USER, (kClasses + key).c_str(), name, RRF_RT_REG_SZ, nullptr,
                     data, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

bool ClassKeyExists(const std::wstring& key) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, (kClasses + key).c_str(), 0, KEY_READ, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(opened);
  return true;
}

void SetClassValue(const std::wstring& key, const std::wstring& data) {
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, (kClasses + key).c_str(), nullptr, REG_SZ,
                              data.c_str(), static_cast<DWORD>((data.size() + 1) * 2)),
            ERROR_SUCCESS);
}

std::wstring SendToPath(int nameId) {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_SENDTO, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return {};
  }
  return std::wstring(folder) + L"\\" + MessageTextOf(static_cast<unsigned>(nameId)) + L".lnk";
}

struct LinkFacts {
  std::wstring target;
  std::wstring arguments;
};

// A shortcut's target and arguments, read back through the shell's link object.
std::optional<LinkFacts> ReadLink(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&link)))) {
    return std::nullopt;
  }
  IPersistFile* file = nullptr;
  std::optional<LinkFacts> facts;
  if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file)))) {
    wchar_t target[MAX_PATH] = {};
    wchar_t arguments[MAX_PATH] = {};
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetArguments(arguments, MAX_PATH))) {
      facts = LinkFacts{target, arguments};
    }
    file->Release();
  }
  link->Release();
  return facts;
}

void RemoveEverything() {
  for (const std::wstring& key : kOwnKeys) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (kClasses + key).c_str());
  }
  for (int name : {IDS_SENDTO_ENCRYPT, IDS_SENDTO_DECRYPT}) ::DeleteFileW(SendToPath(name).c_str());
}

// A COM object ends through its own Release, never by delete through the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A selection as Explorer hands it to a drop target: CF_HDROP with wide names.
class FileDrop final : public IDataObject {
 public:
  explicit FileDrop(const std::vector<std::wstring>& paths) {
    std::wstring names;
    for (const std::wstring& path : paths) names += path + L'\0';
    names += L'\0';
    m_bytes.resize(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(m_bytes.data(), &header, sizeof header);
    std::memcpy(m_bytes.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
      *object = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_references; }  // lives on the stack

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, m_bytes.size());
    if (memory == nullptr) return E_OUTOFMEMORY;
    std::memcpy(::GlobalLock(memory), m_bytes.data(), m_bytes.size());
    ::GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format != nullptr && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL)
               ? S_OK
               : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::vector<char> m_bytes;
  ULONG m_references = 1;
};

#pragma GCC diagnostic pop

class RelationTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    RemoveEverything();
  }
  void TearDown() override {
    RemoveEverything();
    ::CoUninitialize();
    ProgramTest::TearDown();
  }

  static vpkapp::AppSettings AllOn() {
    vpkapp::AppSettings settings = DefaultSettings();
    for (vpkapp::Relation relation : vpkapp::kRelations) {
      settings.*vpkapp::RelationFlag(relation) = 1;
    }
    return settings;
  }

  // Starts the program at `exe` with the settings sheet and cancels it: a start, nothing more.
  void StartAndCancel(const std::wstring& exe) const {
    Process app = Start(exe);
    SettingsSheet::WaitFor(app).Cancel();
    EXPECT_EQ(app.WaitForExit(), 0u);
  }

  // Every entry of the five relations starts `exe`.
  static void ExpectRegisteredFor(const std::wstring& exe) {
    EXPECT_EQ(ClassValue(L".vpak"), L"Vaultpak2.vpak");
    EXPECT_EQ(ClassValue(L"Vaultpak2.vpak\\shell\\open\\command"), L"\"" + exe + L"\" \"%1\"");
    EXPECT_EQ(ClassValue(L"Vaultpak2.vpak\\DefaultIcon"),
              exe + L",-" + std::to_wstring(IDI_CONTAINER));
    HICON icon = nullptr;  // the container icon the file type names
    EXPECT_EQ(::ExtractIconExW(exe.c_str(), -IDI_CONTAINER, &icon, nullptr, 1), 1u);
    if (icon != nullptr) ::DestroyIcon(icon);
    for (const wchar_t* verb : {L"*\\shell\\Vaultpak2.Encrypt",
                                L"Directory\\shell\\Vaultpak2.Encrypt"}) {
      EXPECT_EQ(ClassValue(verb), MessageTextOf(IDS_VERB_ENCRYPT)) << Utf8(verb);
      EXPECT_EQ(ClassValue(std::wstring(verb) + L"\\DropTarget", L"Clsid"),
                vpkapp::kEncryptDropTargetClsid);
    }
    EXPECT_EQ(ClassValue(L"SystemFileAssociations\\.vpak\\shell\\Vaultpak2.Decrypt\\DropTarget",
                         L"Clsid"),
              vpkapp::kDecryptDropTargetClsid);
    for (const wchar_t* clsid : {vpkapp::kEncryptDropTargetClsid, vpkapp::kDecryptDropTargetClsid})
      EXPECT_EQ(ClassValue(std::wstring(L"CLSID\\") + clsid + L"\\LocalServer32"),
                L"\"" + exe + L"\"");
    for (const auto& [name, arguments] : {std::pair{IDS_SENDTO_ENCRYPT, L"-e"},
                                          std::pair{IDS_SENDTO_DECRYPT, L"-d"}}) {
      const std::optional<LinkFacts> link = ReadLink(SendToPath(name));
      ASSERT_TRUE(link) << Utf8(SendToPath(name));
      EXPECT_EQ(link->target, exe);
      EXPECT_EQ(link->arguments, arguments);
    }
  }

  static void ExpectNothingLeft() {
    for (const std::wstring& key : kOwnKeys) EXPECT_FALSE(ClassKeyExists(key)) << Utf8(key);
    for (int name : {IDS_SENDTO_ENCRYPT, IDS_SENDTO_DECRYPT}) {
      EXPECT_FALSE(ReadLink(SendToPath(name))) << Utf8(SendToPath(name));
    }
  }
};

TEST_F(RelationTest, ApplyRegistersEveryEntryAndClearingTheBoxesRemovesThem) {
  Process app = StartApp();
  const SettingsSheet sheet = SettingsSheet::WaitFor(app);
  sheet.ShowPage(SettingsSheet::kRelation);
  for (int box : kRelationBoxes) sheet.SetCheck(box, true);
  EXPECT_TRUE(sheet.ApplyEnabled());
  sheet.Apply();
  WaitUntil([] { return ClassValue(L"CLSID\\" + std::wstring(vpkapp::kDecryptDropTargetClsid) +
                                   L"\\LocalServer32").has_value(); },
            L"the registration");
  WaitUntil([&] { return !sheet.ApplyEnabled(); }, L"the settings saved");
  ExpectRegisteredFor(App());
  const vpkapp::AppSettings saved = ReadSettings();
  for (vpkapp::Relation relation : vpkapp::kRelations)
    EXPECT_EQ(saved.*vpkapp::RelationFlag(relation), 1);

  for (int box : kRelationBoxes) sheet.SetCheck(box, false);
  sheet.Ok();
  EXPECT_EQ(app.WaitForExit(), 0u);
  ExpectNothingLeft();
  const vpkapp::AppSettings cleared = ReadSettings();
  for (vpkapp::Relation relation : vpkapp::kRelations)
    EXPECT_EQ(cleared.*vpkapp::RelationFlag(relation), 0);
}

TEST_F(RelationTest, AnotherProgramsContainerTypeIsLeftAloneUnlessTheUserSaysSo) {
  SetClassValue(L".vpak", L"Other.Archive");
  SetClassValue(L"Other.Archive\\shell\\open\\command", L"C:\\other\\other.exe \"%1\"");
  {
    Process app = StartApp();
    const SettingsSheet sheet = SettingsSheet::WaitFor(app);
    sheet.ShowPage(SettingsSheet::kRelation);
    sheet.SetCheck(IDC_DOUBLE_CLICK_DEC, true);
    sheet.Apply();
    const Window question = app.WaitForMessageBox();
    EXPECT_EQ(question.MessageText(),
              MessageWith(IDS_RELATION_TAKEN,
                           L"HKEY_CURRENT_USER\\Software\\Classes\\.vpak (Other.Archive)"));
    question.Click(IDNO);
    question.WaitUntilClosed();
    // What is really registered: nothing, and the box says so.
    WaitUntil([&] { return !sheet.IsChecked(IDC_DOUBLE_CLICK_DEC); }, L"the box cleared");
    sheet.Ok();
    EXPECT_EQ(app.WaitForExit(), 0u);
  }
  EXPECT_EQ(ClassValue(L".vpak"), L"Other.Archive");
  EXPECT_FALSE(ClassKeyExists(L"Vaultpak2.vpak"));
  EXPECT_EQ(ReadSettings().DoubleClickDec, 0);

  // Settings carried from elsewhere with the setting on: a start leaves it alone, silently.
  WriteSettings(AllOn());
  StartAndCancel(App());
  EXPECT_EQ(ClassValue(L".vpak"), L"Other.Archive");
  EXPECT_EQ(ClassValue(L"Other.Archive\\shell\\open\\command"), L"C:\\other\\other.exe \"%1\"");
}

TEST_F(RelationTest, AMovedCopyRegistersItselfAtStartAndUnregisterLeavesNothingBehind) {
  WriteSettings(AllOn());
  StartAndCancel(App());
  ExpectRegisteredFor(App());

  const std::wstring moved = PathIn(L"移動先");
  fs::create_directories(fs::path(moved));
  const std::wstring movedExe = moved + L"\\Vaultpak2.exe";
  ASSERT_TRUE(::CopyFileW(App().c_str(), movedExe.c_str(), TRUE));
  ASSERT_TRUE(::CopyFileW(PathIn(L"Vaultpak2.dat").c_str(), (moved + L"\\Vaultpak2.dat").c_str(),
                          TRUE));
  StartAndCancel(movedExe);
  ExpectRegisteredFor(movedExe);

  Process app = Start(movedExe, {L"/unregister"});
  EXPECT_EQ(AnswerMessageBox(app), MessageTextOf(IDS_UNREGISTERED));
  EXPECT_EQ(app.WaitForExit(), 0u);
  ExpectNothingLeft();
  // Turned off in the settings too, or the next start would register again.
  vpkapp::AppSettings settings;
  ASSERT_EQ(vpkapp::LoadSettingsFile(moved, settings), vpkapp::SettingsLoadResult::kLoaded);
  for (vpkapp::Relation relation : vpkapp::kRelations)
    EXPECT_EQ(settings.*vpkapp::RelationFlag(relation), 0);
  StartAndCancel(movedExe);
  ExpectNothingLeft();
}

TEST_F(RelationTest, TheRegisteredOpenCommandStartedAsTheShellDoesRestoresTheContainer) {
  vpkapp::AppSettings settings = DefaultSettings();
  settings.DoubleClickDec = 1;
  const std::wstring out = PathIn(L"restored");
  fs::create_directories(fs::path(out));
  settings.DecFileOutputPathW = out;
  WriteSettings(settings);
  WriteFile(PathIn(L"手紙.txt"), "dear reader");
  const std::wstring container = PathIn(L"手紙 と 写真.vpak");
  ASSERT_EQ(RunCli({L"a", std::wstring(L"-p") + kPassword, container, PathIn(L"手紙.txt")}), 0u);
  StartAndCancel(App());

  std::wstring command = ClassValue(L"Vaultpak2.vpak\\shell\\open\\command").value_or(L"");
  const std::size_t at = command.find(L"%1");
  ASSERT_NE(at, std::wstring::npos) << Utf8(command);
  command.replace(at, 2, container);
  Process app = Process::StartCommandLine(command, Folder());
  EnterPassword(app, kPassword);
  EndsQuietly(app);
  std::wstring restored;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(out)))
    if (entry.path().filename() == L"手紙.txt") restored = entry.path().wstring();
  ASSERT_FALSE(restored.empty());
  EXPECT_EQ(ReadFile(restored), "dear reader");
}

// Starts the program as COM starts a local server for Explorer, asks for the drop-target class
// `clsid` as Explorer does, and drops `selection` on it.
// Drops `selection` on the class the server serves, as Explorer does: the class object asked
// for until the server has registered it, then DragEnter and Drop with a data object of the files.
// The calls run on a thread (and apartment) of their own with a time limit, so that a COM call
// that never returns fails the test with its step named instead of holding it to ctest's limit.
void DropOnServedClass(const Process& server, const wchar_t* clsidText,
                       const std::vector<std::wstring>& selection) {
  CLSID clsid{};
  ASSERT_EQ(::CLSIDFromString(clsidText, &clsid), S_OK);
  HANDLE serverHandle = nullptr;
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), server.Handle(), ::GetCurrentProcess(),
                                &serverHandle, SYNCHRONIZE, FALSE, 0));
  struct Exchange {
    UniqueHandle server;
    std::mutex mutex;
    std::wstring step = L"starting the thread";
    std::wstring failure;
    bool done = false;
    void At(const std::wstring& now) {
      const std::lock_guard<std::mutex> lock(mutex);
      step = now;
    }
  };
  auto exchange = std::make_shared<Exchange>();
  exchange->server.Reset(serverHandle);
  // Detached: after a time-out it may stay blocked in COM until the test program ends.
  std::thread([exchange, clsid, selection] {
    std::wstring failure;
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      failure = L"COM does not start on the drop thread";
    } else {
      {
        IDropTarget* target = nullptr;
        const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
        HRESULT created = E_FAIL;
        for (int attempt = 1;; ++attempt) {
          exchange->At(L"CoCreateInstance(CLSCTX_LOCAL_SERVER), attempt " +
                       std::to_wstring(attempt));
          created = ::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(&target));
          if (SUCCEEDED(created) ||
              ::WaitForSingleObject(exchange->server.Get(), 0) != WAIT_TIMEOUT ||
              std::chrono::steady_clock::now() >= deadline) {
            break;
          }
          std::this_thread::sleep_for(kPollInterval);
        }
        if (FAILED(created) || target == nullptr) {
          failure = L"the drop-target class was not served (last result " +
                    std::to_wstring(static_cast<unsigned long>(created)) + L")";
        } else {
          FileDrop drop(selection);
          DWORD effect = DROPEFFECT_COPY;
          exchange->At(L"IDropTarget::DragEnter");
          const HRESULT entered = target->DragEnter(&drop, MK_LBUTTON, POINTL{0, 0}, &effect);
          effect = DROPEFFECT_COPY;
          exchange->At(L"IDropTarget::Drop");
          const HRESULT dropped = target->Drop(&drop, MK_LBUTTON, POINTL{0, 0}, &effect);
          exchange->At(L"IDropTarget::Release");
          target->Release();
          if (entered != S_OK || dropped != S_OK || effect != DROPEFFECT_COPY) {
            failure = L"DragEnter " + std::to_wstring(static_cast<unsigned long>(entered)) +
                      L", Drop " + std::to_wstring(static_cast<unsigned long>(dropped)) +
                      L", effect " + std::to_wstring(effect);
          }
        }
      }
      exchange->At(L"CoUninitialize");
      ::CoUninitialize();
    }
    const std::lock_guard<std::mutex> lock(exchange->mutex);
    exchange->failure = failure;
    exchange->done = true;
  }).detach();

  const auto limit = kDefaultTimeout * 3;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(exchange->mutex);
      if (exchange->done) {
        ASSERT_TRUE(exchange->failure.empty()) << Utf8(exchange->failure);
        return;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        FAIL() << "the drop did not end within " << limit.count() << " ms; it waits in "
               << Utf8(exchange->step);
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

TEST_F(RelationTest, TheDropTargetServedOutOfProcessPacksTheWholeSelectionWithOnePrompt) {
  const std::wstring folder = PathIn(L"アルバム");
  fs::create_directories(fs::path(folder));
  WriteFile(folder + L"\\中.txt", "inside");
  const std::vector<std::wstring> selection = {PathIn(L"一.txt"), PathIn(L"二.txt"),
                                               PathIn(L"三.txt"), folder};
  for (std::size_t i = 0; i < 3; ++i) WriteFile(selection[i], std::string(100 + i, 'x'));

  Process server = StartApp({L"-Embedding"});
  DropOnServedClass(server, vpkapp::kEncryptDropTargetClsid, selection);
  SetPassword(server, kPassword, L"");
  EndsQuietly(server);
  // One container, named after the first item, in the program's folder (the defaults).
  EXPECT_EQ(ContainersIn(Folder()), std::vector<std::wstring>{L"一.txt.vpak"});
  std::string listing;
  EXPECT_EQ(RunCli({L"l", std::wstring(L"-p") + kPassword, PathIn(L"一.txt.vpak")}, &listing), 0u);
  for (const wchar_t* name : {L"一.txt", L"二.txt", L"三.txt", L"アルバム", L"中.txt"})
    EXPECT_NE(listing.find(Utf8(name)), std::string::npos) << Utf8(name) << "\n" << listing;
}

TEST_F(RelationTest, TheDecryptionClassRestoresEveryDroppedContainerInTurn) {
  vpkapp::AppSettings settings = DefaultSettings();
  const std::wstring out = PathIn(L"restored");
  fs::create_directories(fs::path(out));
  settings.DecFileOutputPathW = out;
  WriteSettings(settings);
  std::vector<std::wstring> containers;
  for (const wchar_t* name : {L"春.txt", L"秋.txt"}) {
    WriteFile(PathIn(name), Utf8(name));
    containers.push_back(PathIn(name) + L".vpak");
    ASSERT_EQ(RunCli({L"a", std::wstring(L"-p") + kPassword, containers.back(), PathIn(name)}), 0u);
  }

  Process server = StartApp({L"-Embedding"});
  DropOnServedClass(server, vpkapp::kDecryptDropTargetClsid, containers);
  EnterPassword(server, kPassword);
  EnterPassword(server, kPassword);
  EndsQuietly(server);
  for (const wchar_t* name : {L"春.txt", L"秋.txt"}) {
    std::wstring restored;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(out)))
      if (entry.path().filename() == name) restored = entry.path().wstring();
    ASSERT_FALSE(restored.empty()) << Utf8(name);
    EXPECT_EQ(ReadFile(restored), Utf8(name));
  }
}

}  // namespace
