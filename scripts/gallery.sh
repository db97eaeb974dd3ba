#!/usr/bin/env bash
# Renders every dialog and settings page of the program to PNG files, under Wine on a display of
# its own: builds the win32 preset, runs the gallery tests and prints the folder of the pictures
# (build/win32/tests/gui/gallery). Installs what it needs first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
cd "$root"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target gui_tests >/dev/null
export LANG=ja_JP.UTF-8
ctest --preset win32 -R '^(Gallery\.|gui\.session\.)' >&2
echo "$root/build/win32/tests/gui/gallery"
