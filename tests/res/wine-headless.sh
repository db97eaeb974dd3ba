#!/usr/bin/env bash
# Runs a test program under Wine in a prefix whose graphics driver is Wine's null driver: windows,
# dialogs and text measurement then work without an X display. The prefix is the project's usual
# one (scripts/wine-run.sh makes it) plus that one setting, so keep it apart from prefixes that
# must show windows.
# Usage: wine-headless.sh --prefix DIR PROGRAM [ARGS...]
set -euo pipefail
[ "${1:-}" = "--prefix" ] || { echo "usage: $0 --prefix DIR PROGRAM [ARGS...]" >&2; exit 2; }
prefix=$2
shift 2
run=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/wine-run.sh

if [ ! -f "$prefix/.vpk-headless" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.vpk-headless" ]; then
      env -u DISPLAY "$run" --prefix "$prefix" reg add 'HKCU\Software\Wine\Drivers' \
        /v Graphics /d null /f >/dev/null 2>&1
      WINEPREFIX=$prefix wineserver -w
      touch "$prefix/.vpk-headless"
    fi
  ) 9>"$prefix.headless.lock"
fi
# Keep the prefix's server a few seconds after each run, so that consecutive tests start fast.
# Wine's services start with the first program of a server and hold its output open for as long as
# the server lives: start them here, away from the caller's pipes.
if WINEPREFIX=$prefix wineserver -p10 2>/dev/null; then
  env -u DISPLAY "$run" --prefix "$prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
fi
exec env -u DISPLAY "$run" --prefix "$prefix" "$@"
