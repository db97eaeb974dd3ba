#!/usr/bin/env bash
# The one command for a fresh Debian 12 machine: installs what is needed, builds both presets and
# runs every test of both (natively under the sanitizers, the Windows build under Wine), then the
# fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

scripts/install-deps.sh

echo "== native build (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

echo "== win32 build (MinGW-w64), tests under Wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32
# Under Wine the system code page is 932, that of the legacy format's users (needs the ja_JP locale).
export LANG=ja_JP.UTF-8
export WINEPREFIX="$root/build/win32/wineprefix" WINEARCH=win32 WINEDEBUG=-all
scripts/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true  # make the prefix
wineserver -w   # let that server end, then keep one running for the whole run:
wineserver -p   # each test start then costs ~0.1 s instead of ~4 s
# The GUI tests bring up their own X display and Wine session and take them down again (ctest's
# gui.session.start / gui.session.stop, scripts/gui-session.sh); should ctest be interrupted, the
# trap takes them down too: the GUI session's Wine server first, then its Xvfb.
gui_stop=(scripts/gui-session.sh stop --state "$root/build/win32/tests/gui/session")
trap '"${gui_stop[@]}" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
# Start Wine's own background services now, away from ctest's output pipes: started by a test,
# they would inherit its pipe and hold it open for as long as the server lives.
scripts/wine-run.sh cmd /c exit 0 >/dev/null 2>&1
ctest --preset win32
# The README's gallery command, as written: every dialog and settings page as a picture.
gallery=$(scripts/gallery.sh)
pictures=$(find "$gallery" -name '*.png' | wc -l)
if [ "$pictures" -lt 14 ]; then
  echo "scripts/gallery.sh: $pictures pictures in $gallery, 14 expected" >&2
  exit 1
fi
echo "gallery: $pictures pictures in $gallery"
"${gui_stop[@]}"
wineserver -k 2>/dev/null || true
trap - EXIT

echo "== the Debian package: built and installed as the README says, then checked and removed"
python3 tests/cli/package_test.py --repo "$root"

echo "== fuzz targets (${VPK_FUZZ_SECONDS:=30} s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in build/fuzz/tests/fuzz/*_fuzz; do
  corpus="build/fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  "$target" -max_total_time="$VPK_FUZZ_SECONDS" -print_final_stats=0 "$corpus" "tests/fuzz/seeds/$(basename "$target")" 2>&1 | tail -n 2
done
echo "== all tests passed"
