#include "cli/manual_page.h"

#include <cctype>
#include <set>
#include <vector>

#include "cli/manual.h"

namespace vpkcli {
namespace {

// Text as man(7) prints it literally: backslashes and minus signs escaped (an unescaped "-" may
// print as a hyphen, which a reader cannot copy into a command), and a leading "." or "'"
// guarded from being read as a request.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// The paragraphs of `text` (separated by blank lines), each after a .PP.
std::string Paragraphs(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find("\n\n", at);
    if (end == std::string::npos) end = text.size();
    out += ".PP\n" + Roff(text.substr(at, end - at)) + "\n";
    at = end + 2;
  }
  return out;
}

// A phrase of --help as the start of a sentence.
std::string Sentence(const std::string& phrase) {
  std::string out = phrase;
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out + ".";
}

std::string Joined(const std::string& first, const std::string& second) {
  return second.empty() ? first : first + " " + second;
}

// "CONTAINER INPUT..." with every operand in italics.
std::string Operands(const std::string& operands) {
  std::string out;
  std::size_t at = 0;
  while (at < operands.size()) {
    std::size_t end = operands.find(' ', at);
    if (end == std::string::npos) end = operands.size();
    std::string word = operands.substr(at, end - at);
    std::string dots;
    if (word.size() > 3 && word.compare(word.size() - 3, 3, "...") == 0) {
      word.resize(word.size() - 3);
      dots = "...";
    }
    out += (out.empty() ? "" : " ") + std::string("\\fI") + Roff(word) + "\\fR" + dots;
    at = end + 1;
  }
  return out;
}

std::string OptionHead(const OptionDoc& option) {
  if (option.value[0] == '\0') return ".B " + Roff(option.name) + "\n";
  const std::string name = Roff(option.name) + (IsGlued(option) ? "" : " ");
  return ".BI \"" + name + "\" " + Roff(option.value) + "\n";
}

// The words the completion offers for the options of command `letter`: a glued option with
// choices once per choice, every other option once. `open` gets the glued options whose value
// is typed after them.
std::string CompletionWords(char letter, std::string& open) {
  std::vector<std::string> words, openWords;
  std::set<std::string> seen;
  for (const OptionDoc& option : Options()) {
    if (option.commands[0] == '\0' && option.value[0] == '\0') continue;  // --help, --version
    if (!AppliesTo(option, letter)) continue;
    std::vector<std::string> forms;
    if (IsGlued(option) && option.kind == ValueKind::kChoices) {
      const std::string choices = option.choices;
      std::size_t at = 0;
      while (at < choices.size()) {
        std::size_t end = choices.find(' ', at);
        if (end == std::string::npos) end = choices.size();
        forms.push_back(option.name + choices.substr(at, end - at));
        at = end + 1;
      }
    } else {
      forms.push_back(option.name);
      if (IsGlued(option) && option.kind != ValueKind::kNone) openWords.push_back(option.name);
    }
    for (const std::string& form : forms) {
      if (seen.insert(form).second) words.push_back(form);
    }
  }
  auto join = [](const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& word : list) out += (out.empty() ? "" : " ") + word;
    return out;
  };
  open = join(openWords);
  return join(words);
}

// A shell word in single quotes.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void Replace(std::string& text, const std::string& marker, const std::string& by) {
  text.replace(text.find(marker), marker.size(), by);
}

constexpr char kCompletionTemplate[] =
    R"bash(# bash completion for vaultpak(1)  -*- shell-script -*-
# Commands, options with their glued values, file names; made from the tool's manual.

# Completes a value glued to an option: folder (-d) or file (-f) names after PREFIX.
_vaultpak_glued() {
  local prefix=$1 value=$2 kind=$3 name
  COMPREPLY=()
  while IFS= read -r name; do
    [[ -d $name ]] && name+=/
    COMPREPLY+=("$(printf '%q' "$prefix$name")")
  done < <(compgen "$kind" -- "$value")
  compopt -o nospace 2>/dev/null
  return 0
}

_vaultpak() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command= ended= options= open= i
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ -n $ended ]] && break
    case ${COMP_WORDS[i]} in
      --) ended=1 ;;
@SKIP@      -*) ;;
      *) [[ -z $command ]] && command=${COMP_WORDS[i],,} ;;
    esac
  done
  if [[ -z $ended ]]; then
    case $prev in
@LONG_VALUES@    esac
  fi
  if [[ -z $command ]]; then
    [[ -z $ended ]] && mapfile -t COMPREPLY < <(compgen -W @TOP@ -- "$cur")
    return 0
  fi
  case $command in
@OPTIONS@    *) return 0 ;;
  esac
  if [[ -z $ended && $cur == -* ]]; then
    case ${cur,,} in
@GLUED_VALUES@    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    # An option whose value is typed right after it: no blank behind it.
    if [[ ${#COMPREPLY[@]} -eq 1 && " $open " == *" ${COMPREPLY[0]} "* ]]; then
      compopt -o nospace 2>/dev/null
    fi
    return 0
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  return 0
}
complete -F _vaultpak vaultpak
)bash";

}  // namespace

std::string ManualPage() {
  std::string out = ".\\\" The manual page of vaultpak, made from the tool's manual.\n";
  out += ".TH VAULTPAK 1 \"\" \"vaultpak " + std::string(kToolVersion) + "\" \"User Commands\"\n";
  // Left-aligned and unhyphenated: option names stay whole, so a reader can copy them.
  out += ".nh\n.ad l\n";
  out += ".SH NAME\nvaultpak \\- " + Roff(kNameLine) + "\n.SH SYNOPSIS\n";
  for (const CommandDoc& command : Commands()) {
    out += ".B vaultpak " + std::string(1, command.letter) + "\n[\\fIoptions\\fR] " +
           Operands(command.operands) + "\n.br\n";
  }
  out += ".B vaultpak \\-\\-help\n|\n.B \\-\\-version\n";
  out += ".SH DESCRIPTION\n" + Paragraphs(kDescription);
  out += ".SH COMMANDS\n";
  for (const CommandDoc& command : Commands()) {
    out += ".TP\n.B " + std::string(1, command.letter) + "\n" +
           Roff(Joined(Sentence(command.summary), command.more)) + "\n";
  }
  out += ".SH OPTIONS\n" + Roff(kGluedNote) + "\n";
  for (const OptionDoc& option : Options()) {
    std::string text = Joined(Sentence(option.summary), option.more);
    if (option.commands[0] != '\0') text += " Commands: " + CommandList(option) + ".";
    out += ".TP\n" + OptionHead(option) + Roff(text) + "\n";
  }
  out += ".SH \"EXIT STATUS\"\n";
  for (const StatusDoc& status : Statuses()) {
    out += ".TP\n.B " + std::to_string(status.status) + "\n" + Roff(Sentence(status.text)) + "\n";
  }
  out += ".SH \"LIMITS OF THE FORMAT\"\n" + Paragraphs(kLimits);
  out += ".SH EXAMPLES\n";
  bool open = false;
  for (const ExampleDoc& example : Examples()) {
    if (example.text[0] != '\0' || !open) {
      if (open) out += ".fi\n.RE\n";
      out += ".PP\n" + Roff(example.text) + "\n.RS 4\n.nf\n";
      open = true;
    }
    out += Roff(example.command) + "\n";
  }
  if (open) out += ".fi\n.RE\n";
  return out;
}

std::string BashCompletion() {
  std::string skip, longValues, options, gluedValues;
  std::string top;
  for (const CommandDoc& command : Commands()) top += std::string(1, command.letter) + " ";
  top += "--help --version";
  for (const OptionDoc& option : Options()) {
    const std::string name = option.name;
    if (!IsGlued(option) && option.value[0] != '\0') {
      skip += "      " + name + ") ((i++)) ;;\n";
      longValues += "      " + name + ")\n        ";
      if (option.kind == ValueKind::kChoices) {
        longValues += "mapfile -t COMPREPLY < <(compgen -W " + Quoted(option.choices) +
                      " -- \"$cur\")\n        return 0 ;;\n";
      } else if (option.kind == ValueKind::kText) {
        longValues += "return 0 ;;\n";
      } else {
        longValues += "compopt -o filenames 2>/dev/null\n";
        longValues += "        mapfile -t COMPREPLY < <(compgen " +
                      std::string(option.kind == ValueKind::kFolder ? "-d" : "-f") +
                      " -- \"$cur\")\n        return 0 ;;\n";
      }
    }
    if (IsGlued(option) && (option.kind == ValueKind::kFolder || option.kind == ValueKind::kFile)) {
      std::string lower;
      for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string length = std::to_string(name.size());
      gluedValues += "      " + lower + "*)\n";
      gluedValues += "        if [[ \" $options \" == *\" " + name + " \"* ]]; then\n";
      gluedValues += "          _vaultpak_glued \"${cur:0:" + length + "}\" \"${cur:" + length +
                     "}\" " + (option.kind == ValueKind::kFolder ? "-d" : "-f") + "\n";
      gluedValues += "          return 0\n        fi ;;\n";
    }
  }
  for (const CommandDoc& command : Commands()) {
    std::string open;
    const std::string words = CompletionWords(command.letter, open);
    options += "    " + std::string(1, command.letter) + ") options=" + Quoted(words) +
               " open=" + Quoted(open) + " ;;\n";
  }
  std::string out = kCompletionTemplate;
  Replace(out, "@SKIP@", skip);
  Replace(out, "@LONG_VALUES@", longValues);
  Replace(out, "@TOP@", Quoted(top));
  Replace(out, "@OPTIONS@", options);
  Replace(out, "@GLUED_VALUES@", gluedValues);
  return out;
}

}  // namespace vpkcli
