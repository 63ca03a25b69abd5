#!/usr/bin/env bash
# Runs a command with a Wine session on the current X display, for the
# Windows programs' window tests:
#
#   [WINE_X11_DPI=192] [WINE_X11_SUITE=NAME] tools/xvfb-run.sh tools/wine-x11-session.sh COMMAND [ARGS...]
#
# Wine's processes take their display driver from the desktop that Wine's
# explorer runs, so the session's wineserver and desktop are started here,
# on this DISPLAY, and ended with the command: a server left from a run on
# another display would put the programs' windows there. The prefix
# (build-windows/wine-x11, made once, about 13 s) is not the one of the
# windowless tests, whose server runs without a display. Inside, run each
# program with tools/wine-run.sh, which then leaves the session as it is.
# WINE_X11_SUITE names a prefix of a suite's own
# (build-windows/wine-x11-suites/NAME), copied from that one the first time
# (well under a second, where making one takes 13 s), so that suites with
# prefixes of their own can run side by side, each on its own display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${DISPLAY:-}" ] || { echo "wine-x11-session: no DISPLAY" >&2; exit 1; }
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || { echo "wine-x11-session: wine64 is missing: tools/install-deps.sh windows" >&2; exit 1; }
server=$(command -v wineserver || true)
[ -n "$server" ] || [ ! -x /usr/lib/wine/wineserver ] || server=/usr/lib/wine/wineserver
[ -n "$server" ] || { echo "wine-x11-session: wineserver is missing" >&2; exit 1; }

base=$here/build-windows/wine-x11
if [ -n "${WINE_X11_SUITE:-}" ]; then
  case $WINE_X11_SUITE in
    */* | .*) echo "wine-x11-session: '$WINE_X11_SUITE' is no suite name" >&2; exit 2 ;;
  esac
  default_prefix=$here/build-windows/wine-x11-suites/$WINE_X11_SUITE
else
  default_prefix=$base
fi
export WINEPREFIX=${WINE_X11_PREFIX:-$default_prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
export WINEARCH=win64
unset WAYLAND_DISPLAY

# Makes the prefix $WINEPREFIX, its server ended when it returns.
make_prefix() {
  "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&- 8>&-
  # Without a window manager nobody sends WM_TAKE_FOCUS, which is how Wine
  # learns by default that a window was given the focus; told to take the X
  # focus itself as that word, a window focused by a test (XSetInputFocus)
  # is activated as a window manager's click would activate it.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /d N /f \
    </dev/null >/dev/null 2>&1 9>&- 8>&-
  "$server" -w >/dev/null 2>&1 || true
}

mkdir -p "$(dirname "$WINEPREFIX")"
# One session on this prefix at a time. Wine's own processes never inherit
# the lock (9>&-): a server left by a session that was killed would
# otherwise hold it for good.
exec 9>"$WINEPREFIX.lock"
flock 9
"$server" -k >/dev/null 2>&1 || true
"$server" -w >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if [ "$WINEPREFIX" = "$default_prefix" ] && [ "$default_prefix" != "$base" ]; then
    # A suite's own: the base prefix copied while no server runs on it
    # (under its lock, made first if it is not there yet), then moved into
    # place whole, so that a copy cut short is never taken for a prefix.
    mkdir -p "$(dirname "$base")"
    exec 8>"$base.lock"
    flock 8
    if [ ! -f "$base/system.reg" ]; then
      WINEPREFIX=$base make_prefix
    fi
    WINEPREFIX=$base "$server" -k >/dev/null 2>&1 || true
    WINEPREFIX=$base "$server" -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX.copy"
    cp -a "$base" "$WINEPREFIX.copy"
    exec 8>&-
    rm -rf "$WINEPREFIX"
    mv "$WINEPREFIX.copy" "$WINEPREFIX"
  else
    make_prefix
  fi
fi
# The desktop's scale, as Windows' display settings set it: 96 dots an
# inch is 100 %, WINE_X11_DPI=192 is 200 %. Set each session, before the
# desktop starts, so that one session's scale never outlives it.
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
  /d "${WINE_X11_DPI:-96}" /f </dev/null >/dev/null 2>&1 9>&-
"$server" -w >/dev/null 2>&1 || true
# The server stays until the end of the session; the desktop starts with
# wineboot, its output on /dev/null (started by a test, it would hold that
# test's output open).
"$server" -p </dev/null >/dev/null 2>&1 9>&-
"$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
export WINE_X11_SESSION=1
status=0
"$@" 9>&- || status=$?
"$server" -k >/dev/null 2>&1 || true
"$server" -w >/dev/null 2>&1 || true
exit "$status"
