/*
 * Helpers for the whole-program tests: settings are built, written and read through the program's
 * own settings code, small files are written and read whole as bytes, and ProgramTest wraps the
 * waits and answers that its tests repeat. The dialog helpers each wait until their window of the
 * started process shows, answer it, and some wait until it has gone, so the next step cannot find
 * the old window. RunCli runs the command-line program to its end with standard output and error
 * both sent to one capture file, which it reads back after the process ends or after it is stopped
 * at the one-minute limit.
 */
#include "tests/gui/app_test_support.h"

#include <dlgs.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/settings_file.h"
#include "res/resource.h"
#include "tests/gui/screenshot.h"
#include "tests/gui/wine_paths.h"

namespace vpktest {

namespace fs = std::filesystem;

// ResetToDefaults fills a default-constructed value; tests change single fields of it and then
// store it with WriteSettings.
vpkapp::AppSettings DefaultSettings() {
  vpkapp::AppSettings settings;
  vpkapp::ResetToDefaults(settings);
  return settings;
}

// Any attributes at all count, so a folder at the path also counts as existing.
bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// trunc replaces an existing file entirely; the ASSERT only returns from this helper, so the
// calling test goes on after a failed write unless it checks for a fatal failure.
void WriteFile(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << gui::UnixPathFromWindows(path);
}

// A missing or unreadable file gives an empty string rather than a failure, because the stream
// iterator starts at its end.
std::string ReadFile(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lays out the 16-character signature, then the version as four bytes with the lowest first, then
// 64 zero bytes; version 258, for example, gives the bytes 02 01 00 00 after the signature.
void WriteContainerHeader(const std::wstring& path, unsigned version) {
  std::string bytes = "Mirel Vaultpak  ";
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((version >> (8 * i)) & 0xFF));
  bytes.append(64, '\0');
  WriteFile(path, bytes);
}

// A folder that cannot be opened, or an error partway through, ends the listing with the names
// found so far instead of throwing; the extension must match exactly, so ".VPAK" is not listed.
std::vector<std::wstring> ContainersIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  std::error_code error;
  for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == L".vpak") names.push_back(it->path().filename().wstring());
  }
  return names;
}

// The program's own saver is used, so a value such as one holding "=" is stored exactly as the
// program would store it.
void ProgramTest::WriteSettings(const vpkapp::AppSettings& settings) const {
  vpkapp::SettingsFileError error;
  ASSERT_TRUE(vpkapp::SaveSettingsFile(Folder(), settings, &error))
      << "settings file not written, error " << error.osError;
}

// Loading starts from defaults, and a result other than kLoaded is a non-fatal failure, so the
// caller still gets the settings as filled.
vpkapp::AppSettings ProgramTest::ReadSettings() const {
  vpkapp::AppSettings settings = DefaultSettings();
  EXPECT_EQ(vpkapp::LoadSettingsFile(Folder(), settings), vpkapp::SettingsLoadResult::kLoaded);
  return settings;
}

// Only the title is checked here; the text is returned so each caller decides what to expect, and
// waiting for the close keeps a later wait from finding this same box again.
std::wstring ProgramTest::AnswerMessageBox(const gui::Process& app) {
  const gui::Window box = app.WaitForMessageBox();
  const std::wstring text = box.MessageText();
  EXPECT_EQ(box.Title(), kTitle);
  box.Click(IDOK);  // a key would close it before its key-up arrives
  box.WaitUntilClosed();
  return text;
}

void ProgramTest::SetPassword(const gui::Process& app, const std::wstring& password,
                              const std::wstring& comment) {
  SetPasswordDialog::WaitFor(app).Submit(password, comment);
}

// Waits for the dialog to go so that a following wait for another window does not find this one
// still open.
void ProgramTest::EnterPassword(const gui::Process& app, const std::wstring& password) {
  const EnterPasswordDialog dialog = EnterPasswordDialog::WaitFor(app);
  dialog.Submit(password);
  dialog.WaitUntilClosed();
}

// Polls the visible windows for one holding either file-name box id; when several match, the last
// one seen wins, and nameBox gets the matching id so the caller can type into the right control.
gui::Window ProgramTest::WaitForSaveAs(const gui::Process& app, int* nameBox) {
  gui::Window saveAs;
  int box = 0;
  gui::WaitUntil(
      [&] {
        for (const gui::Window& w : app.VisibleWindows()) {
          for (const int id : {cmb13, edt1}) {  // the file-name box (combo or edit)
            if (w.HasItem(id)) {
              saveAs = w;
              box = id;
            }
          }
        }
        return static_cast<bool>(saveAs);
      },
      L"the save-as dialog");
  if (nameBox != nullptr) *nameBox = box;
  return saveAs;
}

// Waits for whichever comes first, the end of the process or a message box, for up to 60 seconds;
// a box found is reported with its text, so a failing job names its message instead of only timing
// out.
void ProgramTest::EndsQuietly(const gui::Process& app) {
  gui::WaitUntil([&] { return !app.IsRunning() || app.FindMessageBoxNow(); },
                 L"the program to end", std::chrono::milliseconds(60000));
  const gui::Window box = app.FindMessageBoxNow();
  EXPECT_FALSE(box) << "message: " << gui::Utf8(box ? box.MessageText() : L"");
  EXPECT_EQ(app.WaitForExit(), 0u);
}

DWORD ProgramTest::RunCli(const std::vector<std::wstring>& arguments, std::string* output) const {
  // A file of its own each time, outside the test's folder: Wine's console helper may hold the
  // last one a moment after vaultpak.exe has ended, which must not keep the folder from going.
  static int s_runs = 0;
  // Capture files gather under the build folder, one per run, named after the current test plus a
  // counter shared by every run in this process.
  const std::wstring outputs = BuildFolder() + L"\\cli-output";
  std::error_code ignored;
  fs::create_directories(fs::path(outputs), ignored);
  const std::wstring capture = outputs + L"\\" + gui::CurrentTestFileName() + L"-" +
                               std::to_wstring(++s_runs) + L".txt";
  // The handle must be inheritable, and CreateProcessW below passes TRUE for inheritance, or the
  // child could not write to it.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  gui::UniqueHandle file(::CreateFileW(capture.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_NE(file.Get(), INVALID_HANDLE_VALUE);
  if (file.Get() == INVALID_HANDLE_VALUE) file.Release();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = file.Get();
  startup.hStdError = file.Get();
  std::wstring commandLine =
      gui::BuildCommandLine(gui::WindowsPathFromUnix(VPK_GUI_CLI_EXE), arguments);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, Folder().c_str(), &startup, &started)) {
    ADD_FAILURE() << "vaultpak.exe does not start: error " << ::GetLastError();
    return ~DWORD{0};
  }
  gui::UniqueHandle process(started.hProcess);
  gui::UniqueHandle thread(started.hThread);
  file.Reset();
  // ~DWORD{0} stays the result when the program does not start or has to be stopped, since
  // GetExitCodeProcess is then never called.
  DWORD code = ~DWORD{0};
  // Well inside ctest's limit for the whole test, so that a run that hangs is named as such.
  if (::WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.Get(), 1);
    ADD_FAILURE() << "vaultpak.exe did not end within a minute: "
                  << gui::Utf8(commandLine) << "\n" << ReadFile(capture);
  } else {
    ::GetExitCodeProcess(process.Get(), &code);
  }
  // The capture is read even after a timeout, so the caller sees what was written before the
  // process was stopped.
  if (output != nullptr) *output = ReadFile(capture);
  return code;
}

}  // namespace vpktest
