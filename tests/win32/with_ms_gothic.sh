#!/usr/bin/env bash
# Inside a Wine session (tools/wine-x11-session.sh): runs a command with
# "ＭＳ ゴシック" installed, as Wine's font replacement for IPAGothic, and
# takes it away again whatever the command's end, so that the session's
# other runs see Wine's own fonts only.
#
#   with_ms_gothic.sh WINE_RUN COMMAND [ARGS...]
set -uo pipefail
wine_run=$1
shift
key='HKCU\Software\Wine\Fonts\Replacements'
"$wine_run" reg add "$key" /v 'ＭＳ ゴシック' /d IPAGothic /f >/dev/null 2>&1 || exit 1
"$@"
status=$?
"$wine_run" reg delete "$key" /v 'ＭＳ ゴシック' /f >/dev/null 2>&1
exit "$status"
