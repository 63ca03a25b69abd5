#!/usr/bin/env bash
# Runs a Windows program under Wine (64-bit), as the Windows build's tests
# do (CMake's emulator for the windows preset):
#
#   tools/wine-run.sh PROGRAM.exe [ARGS...]
#
# (Windows programs with a window run inside tools/wine-x11-session.sh.)
#
# The Wine prefix is made once, in build-windows/wine (or $WINEPREFIX), and
# a wineserver kept running for it, so that each run starts in a fraction of
# a second. Wine asks to install Mono and Gecko, and prints its own debug
# chatter on standard error, unless told not to.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || { echo "wine-run: wine64 is missing: tools/install-deps.sh windows" >&2; exit 1; }
server=$(command -v wineserver || true)
[ -n "$server" ] || [ ! -x /usr/lib/wine/wineserver ] || server=/usr/lib/wine/wineserver

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
export WINEARCH=win64
# Inside tools/wine-x11-session.sh: its prefix, whose server and desktop
# run on this X display, are ready.
if [ "${WINE_X11_SESSION:-}" = 1 ]; then
  exec "$wine" "$@"
fi
export WINEPREFIX=${WINEPREFIX:-$here/build-windows/wine}
# No display: the tests of this build need none, and Wine must not try one.
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$WINEPREFIX")"
# One prefix made at a time: two first runs side by side would both make it.
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&-
  # Until the new prefix's server and setup processes have ended, so that
  # the first run starts as every later one does, below.
  [ -z "$server" ] || "$server" -w >/dev/null 2>&1 || true
fi
# A server that stays a minute after its last client, shared by the runs,
# and Wine's own background programs (services, explorer) started with it,
# their output on /dev/null: started by a test instead, they would hold
# that test's output open until they end. `wineserver -k0` (signal 0)
# asks whether this prefix's server runs, whatever its process is named
# (wineserver64 on Debian) and whatever other prefixes' servers run.
if [ -z "$server" ] || ! "$server" -k0 >/dev/null 2>&1; then
  [ -z "$server" ] || "$server" -p60 </dev/null >/dev/null 2>&1 9>&- || true
  "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
fi
flock -u 9
exec "$wine" "$@"
