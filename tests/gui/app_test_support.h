#pragma once
// What the whole-program tests share: settings files written and read by the program's own code,
// small files and trees, message boxes answered, and the settings sheet found.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "tests/gui/gui_driver.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/program_windows.h"

namespace vpktest {

vpkapp::AppSettings DefaultSettings();

bool FileExists(const std::wstring& path);
void WriteFile(const std::wstring& path, const std::string& bytes);
std::string ReadFile(const std::wstring& path);
// A file with the containers' signature and this format version, and some bytes after it.
void WriteContainerHeader(const std::wstring& path, unsigned version);
// The names of the ".vpak" files in a folder.
std::vector<std::wstring> ContainersIn(const std::wstring& folder);

class ProgramTest : public AppTest {
 protected:
  // The program's settings file, written and read as the program does.
  void WriteSettings(const vpkapp::AppSettings& settings) const;
  vpkapp::AppSettings ReadSettings() const;

  // Waits for a message box of the program, presses its default button and returns its text.
  static std::wstring AnswerMessageBox(const gui::Process& app);
  // Answers the set-password dialog (password twice, comment, OK).
  static void SetPassword(const gui::Process& app, const std::wstring& password,
                          const std::wstring& comment);
  // Answers a container's password dialog (password, OK) and waits until it has gone.
  static void EnterPassword(const gui::Process& app, const std::wstring& password);
  // The platform's save-as dialog of the program, and its file-name box's id.
  static gui::Window WaitForSaveAs(const gui::Process& app, int* nameBox = nullptr);
  // The program ends without a message box and with exit code 0 (a job that succeeded reports
  // nothing).
  static void EndsQuietly(const gui::Process& app);
  // Runs vaultpak.exe with these arguments to its end, in the test's folder; its exit code, and
  // what it wrote to its standard output and error in `output`.
  DWORD RunCli(const std::vector<std::wstring>& arguments, std::string* output = nullptr) const;
};

}  // namespace vpktest
