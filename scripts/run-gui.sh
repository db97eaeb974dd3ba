#!/usr/bin/env bash
# Builds the Windows program (win32 preset, in build/win32) and starts it under Wine on the
# current X display, with the files and folders given (as a user drops them on its icon):
#   scripts/run-gui.sh Photos notes.txt     encrypts into one container
#   scripts/run-gui.sh photos.vpak          restores a container
#   scripts/run-gui.sh                      the settings
# The program keeps its settings file beside itself (build/win32/app). Installs what it needs
# first. The Wine prefix is the build's own (VPK_WINEPREFIX names another), under code page 932
# (Japanese).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
if [ -z "${DISPLAY:-}" ]; then
  echo "run-gui.sh: no X display (DISPLAY is not set); start it from a desktop session" >&2
  exit 2
fi
if [ ! -f "$root/build/win32/build.ninja" ]; then
  (cd "$root" && cmake --preset win32 >/dev/null)
fi
cmake --build "$root/build/win32" --target Vaultpak2 >/dev/null
export LANG=ja_JP.UTF-8 WINEPREFIX="${VPK_WINEPREFIX:-$root/build/win32/wineprefix}"
"$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true  # makes the prefix on first use
args=()
for path in "$@"; do
  if [ -e "$path" ]; then
    args+=("$(winepath -w "$(realpath "$path")" 2>/dev/null)")
  else
    args+=("$path")
  fi
done
exec "$root/scripts/wine-run.sh" "$root/build/win32/program/Vaultpak2.exe" "${args[@]}"
