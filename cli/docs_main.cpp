// vaultpak-docs: writes the manual page or the bash completion of vaultpak, made from the tool's
// manual, for the build and the package. Usage: vaultpak-docs man|completion OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>

#include "cli/manual_page.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "completion") != 0)) {
    std::fprintf(stderr, "usage: vaultpak-docs man|completion OUTPUT\n");
    return 2;
  }
  const std::string text =
      std::strcmp(argv[1], "man") == 0 ? vpkcli::ManualPage() : vpkcli::BashCompletion();
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "vaultpak-docs: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
