#pragma once
// The tool's manual in one place: its commands, every option, the exit statuses, the format's
// limits and the examples. `--help`, the manual page vaultpak(1) and the bash completion are all
// written from these tables, so none of them can list what the others do not. A new option is
// one more row of kOptions (and, when it is a request option, of the parser's keyword tables;
// a test holds the two together).

#include <cstddef>
#include <string>

namespace vpkcli {

struct CommandDoc {
  char letter;
  const char* operands;  // "CONTAINER INPUT..."
  const char* summary;   // a phrase for --help
  const char* more;      // sentences the manual page adds
};

// What the completion offers for an option's value.
enum class ValueKind {
  kNone,     // the option takes no value
  kText,     // free text: nothing to offer
  kChoices,  // one of `choices`
  kFolder,   // a folder name
  kFile,     // a file name
};

struct OptionDoc {
  const char* name;      // as typed: "-edir", "-eComp", "--password-file"
  const char* value;     // its placeholder, "FOLDER"; "" when it takes none
  const char* commands;  // the command letters it applies to, "aelt"; "" for every command
  ValueKind kind;
  const char* choices;   // blank-separated values for kChoices
  const char* summary;   // a phrase for --help
  const char* more;      // sentences the manual page adds
};

struct StatusDoc {
  int status;
  const char* text;
};

struct ExampleDoc {
  const char* text;     // what it does, a sentence ending in a colon
  const char* command;  // one command line, run as written by a test
  bool inHelp;          // shown by --help too
};

template <class T>
struct DocTable {
  const T* first;
  std::size_t count;
  const T* begin() const { return first; }
  const T* end() const { return first + count; }
};

DocTable<CommandDoc> Commands();
DocTable<OptionDoc> Options();
DocTable<StatusDoc> Statuses();
DocTable<ExampleDoc> Examples();

extern const char kToolVersion[];  // "2.0.0", the project's version
extern const char kNameLine[];     // what the tool is, one phrase
extern const char kDescription[];  // paragraphs separated by "\n\n"
extern const char kGluedNote[];    // how request options take their values
extern const char kLimits[];       // the format's limits, paragraphs separated by "\n\n"

// A request option ("-x") takes its value glued to it; a long option ("--x") takes the next word.
inline bool IsGlued(const OptionDoc& option) { return option.name[1] != '-'; }

// Whether `option` applies to the command `letter`.
bool AppliesTo(const OptionDoc& option, char letter);

// "a, e, l, t": the commands an option applies to, or "every command".
std::string CommandList(const OptionDoc& option);

// The --help text.
std::wstring UsageText();

}  // namespace vpkcli
