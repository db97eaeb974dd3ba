#pragma once
// Sorting the command line into a run mode and path lists. Each argument goes to the framework's
// standard handling first, then an option "-e" / "-d" (any case, "/" too) chooses the mode and
// every other argument is classified with the two format libraries' container tests. The first
// failure prepares the one message of Message mode; later arguments are not examined.

#include <cstdint>
#include <string>
#include <vector>

#include "app/format_library.h"
#include "app/string_source.h"
#include "winfw/command_line_info.h"

namespace vpkapp {

enum RunMode : std::int32_t { Settings = 0, Encrypt = 1, Decrypt = 2, Message = -1 };

// What the classification asks of the two format libraries and the system (a test replaces it).
class ContainerLibraries {
 public:
  virtual ~ContainerLibraries() = default;
  // The libraries' container tests and last errors: wide paths for the current library, ANSI
  // paths for the legacy one.
  virtual CurrentFormatLibrary& Current() = 0;
  virtual LegacyFormatLibrary& Legacy() = 0;
  // The long form of an existing path; false with the OS error on failure.
  virtual bool GetLongPathW(const std::wstring& path, std::wstring& longPath, long& osError) = 0;
  virtual bool GetLongPathA(const std::string& path, std::string& longPath, long& osError) = 0;
  // The calling thread's last OS error.
  virtual long GetLastSystemError() = 0;
};

// The real thing: the program's libraries (the legacy library must be started) and the wide file
// layer's long paths (ANSI through the wide form).
class FormatLibraries final : public ContainerLibraries {
 public:
  CurrentFormatLibrary& Current() override { return CurrentLibrary(); }
  LegacyFormatLibrary& Legacy() override { return LegacyLibrary(); }
  bool GetLongPathW(const std::wstring& path, std::wstring& longPath, long& osError) override;
  bool GetLongPathA(const std::string& path, std::string& longPath, long& osError) override;
  long GetLastSystemError() override;
};

// Mode and flags both parsers keep, and the rules they share.
class CommandLineSorting {
 public:
  RunMode mode = Settings;
  bool containerSeen = false;  // an argument was a container (either format)
  bool plainSeen = false;      // an argument was a plain file or folder

 protected:
  CommandLineSorting(ContainerLibraries& libraries, const StringSource& strings)
      : m_libraries(libraries), m_strings(strings) {}

  // "e" or "d" in any case sets the mode; anything else is ignored.
  template <class CharT>
  void ApplyOption(const std::basic_string<CharT>& option);

  // The legacy test of one ANSI path: a container (its long form in longPath), a plain file or
  // folder, or a failure with its message (mode becomes Message).
  enum class Verdict { kContainer, kPlain, kFailed };
  Verdict CheckLegacy(const std::string& path, std::string& longPath, std::string& message);

  ContainerLibraries& m_libraries;
  const StringSource& m_strings;
  bool m_pathSeen = false;  // a non-option argument came
};

// The parser of a start: wide arguments, both libraries.
class CLockerCommandLineInfo : public winfw::CCommandLineInfo, public CommandLineSorting {
 public:
  CLockerCommandLineInfo(ContainerLibraries& libraries, const StringSource& strings)
      : CommandLineSorting(libraries, strings) {}

  // One argument as DispatchArguments hands it over.
  void ParseParamW(const std::wstring& text, bool flag, bool last);

  std::vector<std::wstring> allPaths;           // every non-option argument, unchanged
  std::vector<std::wstring> currentContainers;  // current-format containers, long paths
  std::vector<std::string> legacyContainers;    // legacy-format containers, long ANSI paths
  std::string messageA;                         // Message mode: legacy-library and ANSI failures
  std::wstring messageW;                        // Message mode: current-library and wide failures

 private:
  void ContainerCheck(const std::wstring& path);
  void Settle();
};

// The ANSI twin, run before a legacy-format encryption: every non-option argument is tested with
// the legacy library only, and plain files and legacy containers alike join the one path list.
class CLockerCommandLineInfoA : public winfw::CCommandLineInfo, public CommandLineSorting {
 public:
  CLockerCommandLineInfoA(ContainerLibraries& libraries, const StringSource& strings)
      : CommandLineSorting(libraries, strings) {}

  void ParseParam(const char* param, bool flag, bool last) override;

  std::vector<std::string> paths;  // plain files as given, legacy containers as long paths
  std::string message;

 private:
  void ContainerCheck(const std::string& path);
  void Settle();
};

// Runs a split command line (argument 0 is the program) through a parser.
void ParseCommandLine(CLockerCommandLineInfo& info, const std::vector<std::wstring>& argv);
void ParseCommandLine(CLockerCommandLineInfoA& info, const std::vector<std::string>& argv);

}  // namespace vpkapp
