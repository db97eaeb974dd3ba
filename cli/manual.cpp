#include "cli/manual.h"

#include <cstring>

namespace vpkcli {
namespace {

constexpr CommandDoc kCommands[] = {
    {'a', "CONTAINER INPUT...", "pack files and folders into a new container",
     "Folders are packed with everything in them; names, times and attributes are kept. The "
     "current format (version 2) is written unless --legacy or --protected is given. The "
     "container is written "
     "under a temporary name beside CONTAINER and takes its name only when complete, replacing "
     "a file of that name; it is on the disk before vaultpak reports success. Without -p, "
     "--password-file or -u the password is asked on the terminal, twice."},
    {'e', "CONTAINER", "extract a container (any format, told by its version)",
     "The files and folders are restored with their names, times and attributes into the "
     "folder of -edir, by default into a folder named after the container (see -edo). Every "
     "file is written under a temporary name and takes its own only when complete; what -ao "
     "says happens to files that exist already. Without a terminal to ask on, a question about "
     "an existing file cancels the extraction rather than replace the file unasked."},
    {'l', "CONTAINER", "list its entries (any format; needs the password)",
     "Each line gives the kind (file or folder), the size in bytes, the last write time and "
     "the path inside the container. The names are enciphered, so listing needs the password "
     "or a machine key."},
    {'t', "CONTAINER", "test: decipher everything and check what the format can check, write "
     "nothing (any format; in a protected container every byte is verified, in the others the "
     "contents of uncompressed file data carry no checksum and cannot be verified)",
     "Checked are the header, the key record, the data record's digest, the index, the sizes "
     "and layout of the data, the zero padding after each file's data and, in a compressed "
     "container, the Adler-32 of each compressed stream. The report says when the contents of "
     "file data could not be verified. In a protected container (version 3) every byte of the "
     "file is verified: the header and comment, the index and each file's stored bytes against "
     "their tags, and where the file ends."},
    {'i', "CONTAINER", "show format version, cipher, key records, comment (and a protected "
     "container's key derivation)",
     "No password is needed: these are the parts of a container that are not enciphered."},
};

constexpr OptionDoc kOptions[] = {
    {"-p", "PASSWORD", "aelt", ValueKind::kText, "",
     "password; asked on the terminal when missing",
     "-p alone gives the empty password. A password on the command line can be seen by other "
     "users of the machine in the process list; the terminal or --password-file keep it out of "
     "sight."},
    {"-c", "COMMENT", "a", ValueKind::kText, "", "comment stored in the container",
     "The comment is not enciphered: vaultpak i shows it without the password."},
    {"-et", "NAME", "a", ValueKind::kChoices, "AES BLOWFISH CAMELLIA",
     "cipher: AES (default), BLOWFISH, CAMELLIA", ""},
    {"-ecm", "NAME", "a", ValueKind::kChoices, "CBC", "chaining mode: CBC, the only one", ""},
    {"-ekl", "N", "a", ValueKind::kChoices, "16 32 56",
     "key length in bytes: 32 by default, so AES-256 as the Windows program writes; 16 for "
     "AES-128; BLOWFISH also takes 56",
     "AES and CAMELLIA take 16 or 32, BLOWFISH 16, 32 or 56."},
    {"-ebl", "N", "a", ValueKind::kChoices, "8 16", "block length in bytes: 16 (default); "
     "BLOWFISH needs 8", ""},
    {"-eComp", "", "a", ValueKind::kNone, "", "compress the files before enciphering them",
     "The compression is zlib's; each compressed stream carries an Adler-32 that t and e check."},
    {"-u", "HEX", "a", ValueKind::kText, "", "add a key record for the machine key HEX",
     "HEX is the 32 hexadecimal digits of a machine key; on that machine, -u then opens the "
     "container without the password. Given without -p or --password-file, the container gets "
     "no password at all."},
    {"-u", "", "elt", ValueKind::kNone, "", "open with this machine's key",
     "With -p as well, either of the two opens the container."},
    {"-edir", "FOLDER", "e", ValueKind::kFolder, "",
     "folder to extract into (default the current folder)",
     "It is made, with the folders above it, when missing."},
    {"-ao", "N", "e", ValueKind::kChoices, "0 1 2",
     "existing files: 0 ask (default), 1 replace, 2 ask only if newer",
     "With 2, an existing file older than the one in the container is replaced without asking. "
     "The answers to a question are y (replace), n (keep), a (replace all), s (keep all) and q "
     "(cancel)."},
    {"-edo", "N", "e", ValueKind::kChoices, "0 1 2",
     "0 straight into FOLDER, 1 a folder named after the container (default), 2 as 1 unless "
     "the container holds one folder",
     ""},
    {"--password-file", "FILE", "aelt", ValueKind::kFile, "",
     "read the password from the first line of FILE",
     "The file is read as UTF-8; a byte-order mark and the line end are not part of the "
     "password."},
    {"--protected", "", "aelt", ValueKind::kNone, "",
     "a: write a protected container (version 3), the password stretched with scrypt and "
     "every byte authenticated; e, l, t: refuse any container that is not protected",
     "A protected container takes AES-256 and a password only (no -u), and older versions of "
     "the Windows program cannot open it. Opening one runs scrypt with N = 2^17, r = 8, p = 1: "
     "128 MiB and about half a second. e names a restored file only after its bytes matched "
     "their tag, and leaves nothing of a file that did not. A password that also protects a "
     "version 1 or 2 container loses scrypt's protection: those formats let it be tried "
     "cheaply."},
    {"--legacy", "", "a", ValueKind::kNone, "",
     "write the legacy format (version 1, always AES-128)",
     "Its names, comment and password are kept in the ANSI code page (see --codepage); a name "
     "that the code page cannot hold fails the pack."},
    {"--codepage", "N", "", ValueKind::kChoices, "932 936 949 950 1250 1251 1252",
     "ANSI code page of legacy names and passwords (default 932)",
     "It has to be the code page of the Windows machines that read or wrote the legacy "
     "containers."},
    {"--help", "", "", ValueKind::kNone, "", "show the usage text", ""},
    {"--version", "", "", ValueKind::kNone, "", "show the version", ""},
};

constexpr StatusDoc kStatuses[] = {
    {0, "success"},
    {1, "failed: a file error, not a container, a damaged container"},
    {2, "usage error, or a request the library refuses"},
    {3, "wrong password, or no key record that can be used"},
    {130, "cancelled: Ctrl-C, q at a question, or a question without a terminal to ask on"},
};

constexpr ExampleDoc kExamples[] = {
    {"Pack the folder Photos with a comment, the password read from the first line of "
     "pass.txt:",
     "vaultpak a --password-file pass.txt -c\"holiday photos\" photos.vpak Photos", true},
    {"Show what the container tells without the password:", "vaultpak i photos.vpak", false},
    {"List it, then test it:", "vaultpak l --password-file pass.txt photos.vpak", false},
    {"", "vaultpak t --password-file pass.txt photos.vpak", false},
    {"Extract it into the folder Restored (which then holds photos/Photos):",
     "vaultpak e --password-file pass.txt -edirRestored photos.vpak", true},
    {"Pack a file compressed with Camellia, the password given on the command line:",
     "vaultpak a -p\"my password\" -etCAMELLIA -eComp notes.vpak notes.txt", false},
    {"Extract it straight into the folder out, replacing files without asking:",
     "vaultpak e -p\"my password\" -edo0 -ao1 -edirout notes.vpak", false},
    {"Pack it as a protected container instead (scrypt, every byte authenticated):",
     "vaultpak a --protected --password-file pass.txt vault.vpak Photos", false},
    {"Write the legacy format for the older Windows program:",
     "vaultpak a --legacy --password-file pass.txt old.vpak Photos", false},
};

template <class T, std::size_t N>
DocTable<T> TableOf(const T (&table)[N]) {
  return {table, N};
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// `text` wrapped at `width` columns; the first line continues after `used` columns, every
// other line starts with `indent` blanks.
std::string Wrap(const std::string& text, std::size_t used, std::size_t indent,
                 std::size_t width) {
  std::string out;
  std::size_t column = used;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (column > used && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > used) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

}  // namespace

#ifndef VPK_VERSION
#error "VPK_VERSION: the build gives the project's version"
#endif
const char kToolVersion[] = VPK_VERSION;

const char kNameLine[] = "encipher files and folders into password-protected containers";

const char kDescription[] =
    "vaultpak packs files and folders, enciphered, into one .vpak container, and restores them "
    "with their names, times and attributes. It reads and writes the containers of the "
    "Vaultpak2 program for Windows: the current format (version 2) and the legacy format "
    "(version 1) of an older product, and, with --protected, its own protected container "
    "(version 3); e, l, t and i tell them apart by the container's version.\n\n"
    "A container holds a random content key, sealed once under a key made from the password "
    "and once under each machine key it was given; its data are enciphered with that content "
    "key. Nothing is replaced before its successor is complete: a failed or cancelled job "
    "leaves the files it would have replaced as they were.";

const char kGluedNote[] =
    "Request options (one dash) take their value glued to them, without a blank: -pPASSWORD, "
    "-edirFOLDER, -c\"a comment\"; their letters may be given in either case. Long options "
    "(two dashes) take the next word, or their value after =. An argument -- ends the options.";

const char kLimits[] =
    "Versions 1 and 2 encipher in CBC mode and authenticate nothing. Whoever can change a "
    "container can change the files it restores without vaultpak noticing, except in a "
    "compressed container, where the Adler-32 of each stream catches most changes (it is no "
    "cryptographic check). The contents of uncompressed file data carry no checksum at all.\n\n"
    "In versions 1 and 2 the key that opens a container is the MD5 digest of the password, "
    "without salt or repetition, so passwords can be tried against a container very fast. Use "
    "a long, random password.\n\n"
    "The comment, the format version, the cipher and the container's size are readable "
    "without the password; names, sizes and times of the entries are enciphered.\n\n"
    "These limits are kept for compatibility with the Windows program and its containers, "
    "which vaultpak reads and writes as they are. Where that does not matter, write a "
    "protected container (--protected): its password is stretched with scrypt and every "
    "byte of it is authenticated with HMAC-SHA-256.";

DocTable<CommandDoc> Commands() { return TableOf(kCommands); }
DocTable<OptionDoc> Options() { return TableOf(kOptions); }
DocTable<StatusDoc> Statuses() { return TableOf(kStatuses); }
DocTable<ExampleDoc> Examples() { return TableOf(kExamples); }

bool AppliesTo(const OptionDoc& option, char letter) {
  return option.commands[0] == '\0' || std::strchr(option.commands, letter) != nullptr;
}

std::string CommandList(const OptionDoc& option) {
  if (option.commands[0] == '\0') return "every command";
  std::string list;
  for (const char* c = option.commands; *c != '\0'; ++c) {
    if (!list.empty()) list += ", ";
    list += *c;
  }
  return list;
}

std::wstring UsageText() {
  constexpr std::size_t kWidth = 79;
  std::string out;
  for (const CommandDoc& command : Commands()) {
    out += out.empty() ? "usage: " : "       ";
    out += std::string("vaultpak ") + command.letter + " [options] " + command.operands + "\n";
  }
  out += "       vaultpak --help | --version\n\nCommands:\n";
  for (const CommandDoc& command : Commands()) {
    out += std::string("  ") + command.letter + "  " + Wrap(command.summary, 5, 5, kWidth) + "\n";
  }
  out += "\nOptions (the commands they apply to in brackets):\n";
  constexpr std::size_t kColumn = 20;
  for (const OptionDoc& option : Options()) {
    std::string head = std::string("  ") + option.name;
    if (option.value[0] != '\0') head += (IsGlued(option) ? "" : " ") + std::string(option.value);
    head += head.size() + 2 > kColumn ? "\n" + std::string(kColumn, ' ')
                                      : std::string(kColumn - head.size(), ' ');
    std::string text = option.summary;
    if (option.commands[0] != '\0') text += " [" + CommandList(option) + "]";
    out += head + Wrap(text, kColumn, kColumn, kWidth) + "\n";
  }
  out += "\n" + Wrap(kGluedNote, 0, 0, kWidth) + "\n\nExit status:\n";
  for (const StatusDoc& status : Statuses()) {
    const std::string number = std::to_string(status.status);
    out += "  " + number + std::string(6 - number.size(), ' ') + Wrap(status.text, 8, 8, kWidth) +
           "\n";
  }
  out += "\nExamples (more in the manual page, man vaultpak):\n";
  for (const ExampleDoc& example : Examples()) {
    if (example.inHelp) out += std::string("  ") + example.command + "\n";
  }
  return Widen(out);
}

}  // namespace vpkcli
