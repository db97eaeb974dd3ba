#!/usr/bin/env bash
# The GUI tests' session: one Xvfb display (the first free number from 100 on) and one quiet,
# persistent Wine server for the GUI tests' own prefix, running with that display and warmed up
# (Wine's services and desktop started, a window shown and closed) before any test runs.
#
#   gui-session.sh start --state DIR --prefix PREFIX [--warm-up PROGRAM.exe]
#   gui-session.sh stop --state DIR
#   gui-session.sh run --state DIR --prefix PREFIX [--warm-up PROGRAM.exe] -- COMMAND [ARGS...]
#
# start leaves both running and writes DIR/session.env; `wine-run.sh --gui-session DIR` runs a
# program in the session while it is up. stop ends the Wine server (and every Wine process of the
# prefix) first, then Xvfb; it does nothing when no session is up. run is start, COMMAND with the
# session's environment (DISPLAY, WINEPREFIX, LANG, …; e.g. `wine gui_tests.exe --gtest_filter=…`),
# stop, and stops also when COMMAND fails or is interrupted. PROGRAM.exe is started with
# --warm-up: it must show a window and end by itself with 0; and with --keep-desktop: it must stay
# on Wine's desktop, showing nothing, until the session ends. (Wine ends its desktop process a
# second after the last program on the desktop has ended, and the next program starts a new one:
# without a program kept on it, every test would meet a desktop process that is just ending or
# starting, and that race has lost programs to the X11 driver.)
#
# ctest runs start and stop around the GUI tests (tests gui.session.start and gui.session.stop of
# tests/gui), so a plain `ctest --preset win32` has the session; scripts/test.sh stops it as well
# should ctest be interrupted.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

usage() {
  sed -n '6,8p' "$0" | sed 's/^# *//' >&2
  exit 2
}

mode=${1:-}
[ $# -gt 0 ] && shift
state='' prefix='' warm_up=''
while [ $# -gt 0 ]; do
  case $1 in
    --state) state=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --warm-up) warm_up=$2; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ -n "$state" ] || usage
state=$(realpath -m "$state")
[ -z "$prefix" ] || prefix=$(realpath -m "$prefix")  # Wine takes absolute prefixes only
session_env=$state/session.env

log() { echo "gui-session: $*" >&2; }

# The process runs (a zombie has ended): /proc/PID/stat is "PID (NAME) STATE …".
running() {
  local stat
  stat=$(cat "/proc/${1:-0}/stat" 2>/dev/null) || return 1
  [[ $stat != *") "[ZX]* ]]
}
# An Xvfb of ours still runs as this pid.
xvfb_alive() { running "${1:-}" && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = Xvfb ]; }

# Wine as every test of the project runs it: quiet, its own prefix, system code page 932.
wine_env() {
  export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export LANG=ja_JP.UTF-8
  unset LC_ALL
}

# Ends whatever Wine server runs for the prefix, waiting until it is gone.
end_wineserver() {
  WINEPREFIX=$1 wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 timeout 30 wineserver -w >/dev/null 2>&1 || true
}

stop() {
  [ -f "$session_env" ] || return 0
  local VPK_GUI_DISPLAY='' VPK_GUI_XVFB_PID='' VPK_GUI_PREFIX=''
  # shellcheck disable=SC1090
  . "$session_env"
  rm -f "$session_env"  # first, so that no one starts a program in a session going down
  [ -d "$VPK_GUI_PREFIX" ] && end_wineserver "$VPK_GUI_PREFIX"
  if xvfb_alive "$VPK_GUI_XVFB_PID"; then
    kill "$VPK_GUI_XVFB_PID" 2>/dev/null || true
    for _ in $(seq 50); do
      xvfb_alive "$VPK_GUI_XVFB_PID" || break
      sleep 0.1
    done
    if xvfb_alive "$VPK_GUI_XVFB_PID"; then kill -9 "$VPK_GUI_XVFB_PID" 2>/dev/null || true; fi
  fi
  log "stopped display $VPK_GUI_DISPLAY"
}

start() {
  [ -n "$prefix" ] || usage
  mkdir -p "$state"
  stop  # one left behind by an interrupted run
  wine_env
  # The prefix, made on first use (no display needed), then no server of it left: one started
  # without the display (by test discovery, say) would tie Wine's desktop to no display.
  if ! env -u DISPLAY "$here/wine-run.sh" --prefix "$prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1
  then
    log "cannot make or run the Wine prefix $prefix"
    return 1
  fi
  end_wineserver "$prefix"

  # Xvfb on the first free display number from 100 on (its lock file settles a race with another
  # X server); it writes the number to fd 3 once it takes connections. Its own session, and no
  # descriptor of ours: a caller waiting for our output (ctest) must not wait for Xvfb.
  local number pid=''
  for number in $(seq 100 199); do
    [ -e "/tmp/.X$number-lock" ] && continue
    : >"$state/display"
    setsid Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
      3>"$state/display" </dev/null >"$state/xvfb.log" 2>&1 &
    pid=$!
    # (Until setsid has become Xvfb, the process has another name: ask only whether it runs.)
    for _ in $(seq 300); do
      grep -qx "$number" "$state/display" && break 2
      running "$pid" || break
      sleep 0.1
    done
    if running "$pid"; then
      kill "$pid" 2>/dev/null || true
      log "Xvfb did not take connections within 30 s:"
      cat "$state/xvfb.log" >&2
      return 1
    fi
    pid=''  # the number was taken after all: the next one
  done
  if [ -z "$pid" ]; then
    log "no free display number from 100 to 199"
    return 1
  fi
  export DISPLAY=":$(cat "$state/display")"
  printf 'VPK_GUI_DISPLAY=%q\nVPK_GUI_XVFB_PID=%q\nVPK_GUI_PREFIX=%q\n' \
    "$DISPLAY" "$pid" "$prefix" >"$session_env"

  # One server for the whole run: each program start then costs ~0.1 s instead of ~1 s. Wine's
  # services and desktop start now, away from any caller's output pipe (each would otherwise hold
  # the pipe of the test that started it open for as long as the server lives).
  if ! wineserver -p </dev/null >/dev/null 2>&1 ||
    ! timeout 60 wine cmd /c exit 0 </dev/null >/dev/null 2>&1; then
    log "Wine did not start in $prefix"
    stop
    return 1
  fi
  # A window shown and closed: Wine's desktop is up before the first test, so no test starts at
  # the same moment as the desktop (a rare hang seen in fresh prefixes). The keeper holds the
  # desktop from then on; it ends with the Wine server (stop).
  if [ -n "$warm_up" ]; then
    # From a copy of its own: Wine refuses to delete a file while a process runs from it, and
    # tests put links to the same program into their folders and remove them.
    cp "$warm_up" "$state/keeper.exe"
    wine "$state/keeper.exe" --keep-desktop </dev/null >/dev/null 2>&1 &
    local attempt
    for attempt in 1 2 3; do
      if timeout 60 wine "$warm_up" --warm-up </dev/null >/dev/null 2>&1; then break; fi
      if [ "$attempt" = 3 ]; then
        log "the warm-up window $warm_up did not come and go"
        stop
        return 1
      fi
      log "warm-up attempt $attempt failed; again"
    done
  fi
  log "display $DISPLAY, Wine prefix $prefix"
}

case $mode in
  start) start ;;
  stop) stop ;;
  run)
    [ $# -gt 0 ] || usage
    trap stop EXIT
    trap 'exit 130' INT TERM
    start
    export VPK_GUI_SESSION=1
    status=0
    "$@" || status=$?
    exit "$status"
    ;;
  *) usage ;;
esac
