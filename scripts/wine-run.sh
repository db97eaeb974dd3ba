#!/usr/bin/env bash
# Runs a program of the win32 build under Wine, in the build's own quiet prefix (made on first use).
# Usage: wine-run.sh --prefix DIR [--gui-session STATE] PROGRAM [ARGS...]
# With --gui-session, while the GUI tests' session (scripts/gui-session.sh) is up, the program runs
# in it instead: the session's prefix and X display, code page 932 (or the locale VPK_GUI_LANG
# names, such as en_US.UTF-8 for code pages 1252 and 437: Wine takes a process's code pages from
# the locale it starts in), and VPK_GUI_SESSION=1, which the GUI tests ask for. Without a
# session it runs as without the option (so test discovery, which comes before the session, needs
# no display).
# Wine is quiet (WINEDEBUG=-all) unless VPK_WINEDEBUG names channels, e.g. to see which X request
# failed: VPK_WINEDEBUG=+synchronous,+win,+x11drv ctest --test-dir build/win32 -R gui.english
set -euo pipefail
if [ "${1:-}" = "--prefix" ]; then
  WINEPREFIX=$2
  shift 2
fi
if [ "${1:-}" = "--gui-session" ]; then
  session_env=$2/session.env
  shift 2
  if [ -f "$session_env" ]; then
    VPK_GUI_DISPLAY='' VPK_GUI_XVFB_PID='' VPK_GUI_PREFIX=''
    # shellcheck disable=SC1090
    . "$session_env"
    if [ "$(cat "/proc/$VPK_GUI_XVFB_PID/comm" 2>/dev/null)" = Xvfb ]; then
      WINEPREFIX=$VPK_GUI_PREFIX
      export DISPLAY=$VPK_GUI_DISPLAY LANG=${VPK_GUI_LANG:-ja_JP.UTF-8} VPK_GUI_SESSION=1
      unset LC_ALL
    fi
  fi
fi
: "${WINEPREFIX:?wine-run.sh needs --prefix DIR or WINEPREFIX}"
export WINEPREFIX WINEARCH=win32 WINEDEBUG=${VPK_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/.vpk-ready" ]; then
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vpk-ready" ]; then
      env -u DISPLAY wineboot -i >/dev/null 2>&1
      env -u DISPLAY wine regedit /S "$(winepath -w "$here/wine-settings.reg" 2>/dev/null)" >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.vpk-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# A unit test (one GoogleTest case, outside the GUI session) whose Wine process dies by SIGSEGV
# runs once more. Wine's own process now and then dies so while the process ends, after the
# test's results are written (one test in each of 2 of 3 clean-clone runs, even a test that only
# skipped; never in 1,650 starts on a warm prefix). A crash in the program itself ends as a
# Windows exception (status 5 for an access violation), never as a Unix signal, so nothing of
# ours is hidden by this. A second death counts.
gtest_case=0
for argument in "$@"; do
  case $argument in --gtest_filter=*) gtest_case=1 ;; esac
done
if [ "$gtest_case" = 1 ] && [ "${VPK_GUI_SESSION:-}" != 1 ]; then
  status=0
  wine "$@" || status=$?
  if [ "$status" -ne 139 ]; then exit "$status"; fi
  echo "wine-run.sh: the Wine process died by SIGSEGV (status 139); running the test once more" >&2
fi
exec wine "$@"
