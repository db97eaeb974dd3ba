// The command line's parser against the tool's manual, and the hint for values given apart.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/manual.h"

namespace vpkcli {
namespace {

std::vector<std::wstring> Words(std::initializer_list<const char*> words) {
  std::vector<std::wstring> out;
  for (const char* word : words) {
    out.emplace_back(word, word + std::char_traits<char>::length(word));
  }
  return out;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The parser and the manual agree on every request option: it is documented, and for exactly the
// commands that take it.
TEST(Manual, DocumentsEveryRequestOptionForTheCommandsThatTakeIt) {
  for (const std::string& keyword : RequestKeywords()) {
    std::set<char> documented, parsed;
    for (const OptionDoc& option : Options()) {
      if (!IsGlued(option) || Upper(option.name + 1) != keyword) continue;
      for (const CommandDoc& command : Commands()) {
        if (AppliesTo(option, command.letter)) documented.insert(command.letter);
      }
    }
    for (const CommandDoc& command : Commands()) {
      std::vector<std::wstring> args{std::wstring(1, static_cast<wchar_t>(command.letter)),
                                     L"-" + Wide(keyword) + L"1", L"c.vpak"};
      if (command.letter == 'a') args.push_back(L"in");
      Arguments parsed_args;
      std::wstring error, hint;
      if (ParseArguments(args, parsed_args, error, hint)) parsed.insert(command.letter);
    }
    EXPECT_FALSE(documented.empty()) << keyword << " is not in the manual";
    EXPECT_EQ(documented, parsed) << keyword;
  }
}

TEST(Manual, EveryLongOptionIsKnownToTheParser) {
  for (const OptionDoc& option : Options()) {
    if (IsGlued(option)) continue;
    std::vector<std::wstring> args{L"a", Wide(option.name)};
    if (option.value[0] != '\0') args.push_back(L"932");
    args.insert(args.end(), {L"c.vpak", L"in"});
    Arguments parsed;
    std::wstring error, hint;
    EXPECT_TRUE(ParseArguments(args, parsed, error, hint)) << option.name << ": " << error.size();
  }
  Arguments parsed;
  std::wstring error, hint;
  EXPECT_FALSE(ParseArguments(Words({"a", "--protect-me", "c.vpak", "in"}), parsed, error, hint));
}

// Options that take a glued value, given it as the next word: when the words do not add up, the
// hint shows the glued form; -p and -u alone keep their meaning.
TEST(Arguments, HintsAtGluedValuesWhenTheWordsDoNotAddUp) {
  struct Case {
    std::vector<std::wstring> args;
    bool parses;
    const wchar_t* hint;  // the failure's hint, or Arguments::gluedHint when the words parse
  };
  const Case cases[] = {
      {Words({"e", "-pk", "-edir", "out", "c.vpak"}), false,
       L"values are glued to their options: -edirout, not -edir out"},
      {Words({"e", "-p", "secret", "-edir", "my out", "c.vpak"}), false,
       L"values are glued to their options: -psecret -edir\"my out\", "
       L"not -p secret -edir \"my out\""},
      {Words({"l", "-P", "secret", "c.vpak"}), false,
       L"values are glued to their options: -Psecret, not -P secret"},
      {Words({"e", "-ao", "1", "c.vpak"}), false,
       L"values are glued to their options: -ao1, not -ao 1"},
      {Words({"-edir", "out", "e", "c.vpak"}), false,
       L"values are glued to their options: -edirout, not -edir out"},
      {Words({"a", "-c", "a note", "c.vpak"}), true,
       L"values are glued to their options: -c\"a note\", not -c \"a note\""},
      // In a, stray words can still make a container and inputs: the hint waits for the failure.
      {Words({"a", "-pk", "-et", "AES", "c.vpak", "in"}), true,
       L"values are glued to their options: -etAES, not -et AES"},
      {Words({"a", "-pk", "-ekl", "32", "c.vpak", "in"}), true,
       L"values are glued to their options: -ekl32, not -ekl 32"},
      // -p and -u alone, and -u of e, which takes no value: no hint.
      {Words({"e", "-p", "c.vpak"}), true, L""},
      {Words({"l", "-u", "c.vpak"}), true, L""},
      {Words({"e", "-u", "x", "c.vpak"}), false, L"quote a path with blanks in it"},
      {Words({"a", "-pk", "-eComp", "c.vpak", "in"}), true, L""},
      {Words({"e", "-pk", "c.vpak", "d.vpak"}), false, L"quote a path with blanks in it"},
      {Words({"e", "-pk", "--", "-edir", "c.vpak"}), false, L"quote a path with blanks in it"},
  };
  for (const Case& c : cases) {
    Arguments parsed;
    std::wstring error, hint;
    const bool ok = ParseArguments(c.args, parsed, error, hint);
    std::wstring line;
    for (const std::wstring& arg : c.args) line += arg + L" ";
    EXPECT_EQ(ok, c.parses) << std::string(line.begin(), line.end());
    EXPECT_EQ(ok ? parsed.gluedHint : hint, c.hint) << std::string(line.begin(), line.end());
  }
}

}  // namespace
}  // namespace vpkcli
