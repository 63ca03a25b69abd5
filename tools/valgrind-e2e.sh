#!/usr/bin/env bash
# Runs the end-to-end scenario of `practice` under valgrind's memcheck in a
# virtual X display: F1, the pointer over each box, F2, then Escape. Passes
# when valgrind finds no memory error and no definite leak (system graphics
# and X libraries excepted, see tests/sanitizers/valgrind.supp) and the
# program ends with status 0.
#
#   tools/valgrind-e2e.sh [PRACTICE_EXECUTABLE]     default: build/practice
#
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Under a virtual display of our own unless asked to use the current one.
if [ -z "${VALGRIND_E2E_DISPLAY:-}" ]; then
  VALGRIND_E2E_DISPLAY=own exec tools/xvfb-run.sh "$0" "$@"
fi

exe=$(realpath "${1:-build/practice}")
[ -x "$exe" ] || { echo "valgrind-e2e: no executable at $exe (build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "valgrind-e2e: starting $(basename "$exe") under memcheck"
start=$(date +%s)
# %p: a child that the process forks (D-Bus may start a helper) writes its
# own log, which is not judged.
valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=40 \
  --suppressions="$root/tests/sanitizers/valgrind.supp" --gen-suppressions=all \
  --log-file="$work/valgrind.%p.log" "$exe" 2>"$work/stderr.txt" &
pid=$!

fail() {
  echo "valgrind-e2e: FAILED: $*" >&2
  kill -KILL "$pid" 2>/dev/null || true
  echo "--- program stderr" >&2; cat "$work/stderr.txt" >&2 || true
  echo "--- valgrind log" >&2; cat "$work/valgrind.$pid.log" >&2 || true
  exit 1
}

# Pixels of the window, as a checksum; empty when they cannot be read.
shot() {
  if xwd -silent -id "$wid" >"$work/shot.xwd" 2>/dev/null; then
    md5sum <"$work/shot.xwd" | cut -d' ' -f1
  fi
}

# The checksum once the window has stopped changing (two equal reads in a
# row), so that a change seen afterwards is the answer to our input.
settled() {
  local previous="" now deadline=$(( $(date +%s) + 90 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    now=$(shot)
    if [ -n "$now" ] && [ "$now" = "$previous" ]; then
      echo "$now"
      return 0
    fi
    previous=$now
    sleep 0.3
  done
  fail "the window did not settle"
}

# Waits until the window shows something other than `before` (up to 90 s:
# under valgrind a frame takes a good part of a second).
wait_change() {
  local before=$1 what=$2 deadline=$(( $(date +%s) + 90 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what"
    now=$(shot)
    if [ -n "$now" ] && [ "$now" != "$before" ]; then
      echo "valgrind-e2e: $what after $(( $(date +%s) - start )) s"
      return 0
    fi
    sleep 0.2
  done
  fail "the window did not change for $what"
}

# Holds a key down until the window changes (at least ~150 ms): the program
# reads key state once a frame, and a short press between frames is missed.
press() {
  local key=$1 before
  before=$(settled)
  xdotool keydown "$key"
  sleep 0.15
  wait_change "$before" "$key"
  xdotool keyup "$key"
}

# Moves the pointer to window coordinates: an absolute move one pixel short,
# then a one-pixel relative nudge, which SDL sees as motion (a bare warp does
# not update its global pointer).
hover() {
  local x=$1 y=$2 before
  before=$(settled)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --sync $(( X + x - 1 )) $(( Y + y ))
  xdotool mousemove_relative -- 1 0
  wait_change "$before" "the pointer at ($x, $y)"
}

wid=$(timeout 180 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1) ||
  fail "no window within 180 s"
[ -n "$wid" ] || fail "no window within 180 s"
xdotool windowfocus --sync "$wid"
# The first frames: the background alone.
wait_change "" "the first frame"
press F1
hover 400 225   # over box 1: box 1 opaque
hover 400 275   # over box 2: box 2 opaque, box 1 at half
press F2
hover 900 300   # off the window: both boxes at half
# Escape, held until the program has ended.
xdotool keydown Escape
deadline=$(( $(date +%s) + 120 ))
while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.2; done
xdotool keyup Escape
set +e
wait "$pid"
status=$?
set -e
log=$work/valgrind.$pid.log
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost' "$log" | sed 's/^==[0-9]*== */valgrind-e2e: /'
echo "valgrind-e2e: exit status $status after $(( $(date +%s) - start )) s"
[ "$status" -eq 0 ] || fail "exit status $status (1: valgrind found errors or definite leaks)"
grep -q 'ERROR SUMMARY: 0 errors' "$log" || fail "valgrind reported errors"
echo "valgrind-e2e: passed"
