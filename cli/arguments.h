#pragma once
// The command line: a command letter, the libraries' request options in their glued form, the
// tool's own long options, and paths; and the one request line made from them.

#include <optional>
#include <string>
#include <vector>

namespace vpkcli {

enum class Command { kNone, kPack, kExtract, kList, kTest, kInfo };

// One request option as typed: the keyword as the user spelled it, its number in the library's
// table, and the value glued to it (empty when none).
struct RequestOption {
  std::wstring keyword;
  int number = 0;
  std::wstring value;
};

struct Arguments {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;
  bool legacy = false;
  bool protectedFormat = false;  // --protected
  std::optional<unsigned> codePage;
  std::optional<std::wstring> passwordFile;
  std::vector<RequestOption> options;
  std::vector<std::wstring> paths;  // the container, then the inputs of `a`
  // For a: "values are glued ...: -etAES, not -et AES" when options that take a value were
  // given none and a word that is no option follows them. Such words can still make a container
  // and inputs; when the job then fails, they are the likely reason. (Other commands' words do
  // not add up then, and the parser's error carries the hint.)
  std::wstring gluedHint;

  const RequestOption* Find(int number) const;  // the last one given
};

// Parses the arguments after the program name. False with a message (for "vaultpak: error: ")
// and, where one helps, a hint.
bool ParseArguments(const std::vector<std::wstring>& args, Arguments& out, std::wstring& error,
                    std::wstring& hint);

// The keywords of the request options the tool takes ("AO", "P", ...), upper case, in the
// libraries' search order.
std::vector<std::string> RequestKeywords();

// A text as the request syntax carries it: in double quotes, inner quotes doubled.
std::wstring QuoteText(const std::wstring& text);

// The request line: the job word, every option with its value quoted, then the quoted paths.
// `password` (when given) and `outputFolder` (when not empty) replace or add the P and EDIR
// options; `paths` are the container and inputs as they go to the library.
std::wstring BuildRequest(const wchar_t* jobWord, const std::vector<RequestOption>& options,
                          const std::wstring* password, const std::wstring& outputFolder,
                          const std::vector<std::wstring>& paths);

}  // namespace vpkcli
