#pragma once
// CCommandLineInfo: the framework's handling of command-line parameters, which the program's
// parsers run before their own, and the walk that hands a split command line to a parser.
// Portable: no window or system call is involved.

#include <string>
#include <vector>

namespace winfw {

class CCommandLineInfo {
 public:
  CCommandLineInfo() = default;
  CCommandLineInfo(const CCommandLineInfo&) = default;
  CCommandLineInfo& operator=(const CCommandLineInfo&) = default;
  virtual ~CCommandLineInfo();

  // One argument in the ANSI code page; `flag` when it began with "-" or "/" (that character is
  // dropped), `last` on the last argument. Counts the file arguments; options have no effect here.
  virtual void ParseParam(const char* param, bool flag, bool last);

  int m_nFileArguments = 0;
};

// Hands arguments 1.. of a split command line to `handle(text, flag, last)`: an argument whose
// first character is "-" or "/" is an option and loses that character.
template <class CharT, class Handler>
void DispatchArguments(const std::vector<std::basic_string<CharT>>& argv, Handler&& handle) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::basic_string<CharT>& arg = argv[i];
    const bool flag = !arg.empty() && (arg[0] == CharT('-') || arg[0] == CharT('/'));
    const std::basic_string<CharT> text = flag ? arg.substr(1) : arg;
    handle(text, flag, i + 1 == argv.size());
  }
}

}  // namespace winfw
