#pragma once
// CWinApp: the application object. The program defines one global object of a class derived from
// it; the entry point (in this library) runs InitInstance, the message loop when InitInstance
// returns true, and ExitInstance, whose result is the exit code.

#include <windows.h>

#include <string>
#include <vector>

namespace winfw {

class CWinApp {
 public:
  CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return 0; }
  // The message loop; returns the code of WM_QUIT.
  virtual int Run();

  // The folder of the running program, ending with "\".
  std::wstring GetModuleFolder() const;

  // The process's command line split by the shell's rules (argument 0 is the program).
  static std::vector<std::wstring> CommandLineArgumentsW();
  // The same arguments in the ANSI code page; a character the code page cannot hold becomes "?".
  static std::vector<std::string> CommandLineArgumentsA();
  // Arguments in the ANSI code page, converted as CommandLineArgumentsA converts them.
  static std::vector<std::string> ToAnsiArguments(const std::vector<std::wstring>& arguments);

  // The one application object (null before it is constructed).
  static CWinApp* Get();
};

}  // namespace winfw
