#!/usr/bin/env bash
# Runs a command with openbox managing the current X display, and ends
# openbox after it:
#
#   tools/xvfb-run.sh tools/openbox-session.sh COMMAND [ARGS...]
#
# The command starts once openbox has taken the screen (it has set
# _NET_SUPPORTING_WM_CHECK on the root window). openbox sets that before
# the end of its start-up: a client that maps a window at once should wait
# until openbox answers a request as well (the contract suite's X11 adapter
# and the end-to-end tests' fixture ask it for a window's frame extents,
# tests/e2e/xdriver.h: WindowManagerAnswers). The command's status is
# returned.
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "openbox-session: no DISPLAY" >&2; exit 1; }
for tool in openbox xprop; do
  command -v "$tool" >/dev/null ||
    { echo "openbox-session: $tool is missing: tools/install-deps.sh test" >&2; exit 1; }
done
[ $# -gt 0 ] || { echo "usage: openbox-session.sh COMMAND [ARGS...]" >&2; exit 2; }

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT

# 60 s at most, for a loaded machine.
for _ in $(seq 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm" 2>/dev/null || { echo "openbox-session: openbox ended as it started" >&2; exit 1; }
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "openbox-session: openbox did not take the screen within 60 s" >&2; exit 1; }

status=0
"$@" || status=$?
exit "$status"
