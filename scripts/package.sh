#!/usr/bin/env bash
# Makes the portable package: one zip with Vaultpak2.exe and vaultpak.exe. The program keeps its
# settings file beside itself, so unpacking the zip anywhere is the whole installation.
#   scripts/package.sh            builds the win32 preset and writes build/package/Vaultpak2-2.0.0-win32.zip
#   scripts/package.sh BUILD OUT  packs the programs of an existing win32 build folder into OUT
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-}
out=$(realpath -m "${2:-$root/build/package/Vaultpak2-2.0.0-win32.zip}")
if [ -z "$build" ]; then
  "$root/scripts/install-deps.sh" >&2
  build=$root/build/win32
  if [ ! -f "$build/build.ninja" ]; then (cd "$root" && cmake --preset win32 >/dev/null); fi
  cmake --build "$build" --target Vaultpak2 vaultpak >/dev/null
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Vaultpak2"
cp "$build/app/Vaultpak2.exe" "$build/cli/vaultpak.exe" "$stage/Vaultpak2/"
i686-w64-mingw32-strip "$stage/Vaultpak2/"*.exe
mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && python3 -m zipfile -c "$out" Vaultpak2)
echo "$out"
