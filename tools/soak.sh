#!/usr/bin/env bash
# Soak test: runs `practice` in a virtual X display for SECONDS with random
# input (F1 and F2, the pointer in and out of the boxes and the window, the
# input focus taken by another X client, xeyes, and given back), sampling the
# program's resident memory (VmRSS) every second. Passes when the memory
# after the first ten seconds grows by less than 1024 kB and the program ends
# with status 0 on Escape.
#
#   tools/soak.sh [SECONDS] [PRACTICE_EXECUTABLE]   defaults: 60, build/practice
#
# SOAK_SEED fixes the random sequence (printed at the start) to replay a run.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${SOAK_DISPLAY:-}" ]; then
  SOAK_DISPLAY=own exec tools/xvfb-run.sh "$0" "$@"
fi

seconds=${1:-60}
exe=$(realpath "${2:-build/practice}")
warmup=10
limit_kb=1024
[ -x "$exe" ] || { echo "soak: no executable at $exe (build first)" >&2; exit 2; }
[ "$seconds" -gt $(( warmup + 5 )) ] || { echo "soak: run for more than $(( warmup + 5 )) s" >&2; exit 2; }
seed=${SOAK_SEED:-$(( $(date +%s) % 100000 ))}
RANDOM=$seed

work=$(mktemp -d)
pid= eyes= sampler=
cleanup() {
  for p in $sampler $eyes $pid; do
    { kill -KILL "$p" && wait "$p"; } 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "soak: FAILED: $*" >&2
  echo "--- program stderr" >&2; cat "$work/stderr.txt" >&2 || true
  exit 1
}

echo "soak: $seconds s of random input to $(basename "$exe") (SOAK_SEED=$seed)"
"$exe" 2>"$work/stderr.txt" &
pid=$!
# The other client, away from the program's window (centred: 112..911 x 84..683).
xeyes -geometry 100x80+0+0 -title soak-eyes &
eyes=$!

wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -1) ||
  fail "no window within 30 s"
eyes_wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^soak-eyes$' 2>/dev/null |
           tail -1) || fail "no xeyes window within 30 s"
eval "$(xdotool getwindowgeometry --shell "$wid")"
win_x=$X win_y=$Y
xdotool windowfocus --sync "$wid"

# One VmRSS sample (kB) a second, from the start.
(
  while kill -0 "$pid" 2>/dev/null; do
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true
    sleep 1
  done
) >"$work/rss.txt" &
sampler=$!

hold() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; }

# The pointer to window coordinates, with a relative nudge so SDL sees motion.
point() {
  xdotool mousemove $(( win_x + $1 - 1 )) $(( win_y + $2 ))
  xdotool mousemove_relative -- 1 0
}

focused_elsewhere=0
actions=0
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the run"
  case $(( RANDOM % 8 )) in
    0) hold F1 ;;
    1) hold F2 ;;
    2) point $(( 50 + RANDOM % 701 )) $(( 200 + RANDOM % 51 )) ;;   # over box 1
    3) point $(( 50 + RANDOM % 701 )) $(( 250 + RANDOM % 51 )) ;;   # over box 2
    4) point $(( RANDOM % 800 )) $(( RANDOM % 600 )) ;;             # anywhere in the window
    5) point $(( -100 + RANDOM % 1000 )) $(( -80 - RANDOM % 4 )) ;; # above the window
    6) if [ $focused_elsewhere -eq 0 ]; then                         # focus away and back
         xdotool windowfocus "$eyes_wid"; focused_elsewhere=1
       else
         xdotool windowfocus "$wid"; focused_elsewhere=0
       fi ;;
    7) point 950 $(( RANDOM % 700 )) ;;                             # right of the window
  esac
  actions=$(( actions + 1 ))
  sleep "0.$(( 5 + RANDOM % 25 ))"
done

xdotool windowfocus --sync "$wid"
xdotool keydown Escape
deadline=$(( $(date +%s) + 30 ))
while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.1; done
xdotool keyup Escape
kill -0 "$pid" 2>/dev/null && fail "still running 30 s after Escape"
set +e
wait "$pid"
status=$?
set -e
pid=
wait "$sampler" 2>/dev/null || true
sampler=

mapfile -t rss <"$work/rss.txt"
[ ${#rss[@]} -gt $(( warmup + 2 )) ] || fail "only ${#rss[@]} memory samples"
base=${rss[$warmup]}
last=${rss[$(( ${#rss[@]} - 1 ))]}
peak=$base
for kb in "${rss[@]:$warmup}"; do [ "$kb" -gt "$peak" ] && peak=$kb; done
growth=$(( last - base ))
echo "soak: $actions actions; VmRSS at ${warmup} s $base kB, at the end $last kB, peak $peak kB" \
     "(growth $growth kB, limit $limit_kb kB)"
echo "soak: samples: ${rss[*]}"
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
[ "$growth" -lt "$limit_kb" ] || fail "memory grew by $growth kB after the first $warmup s"
[ -s "$work/stderr.txt" ] && { echo "soak: the program said:"; cat "$work/stderr.txt"; }
echo "soak: passed"
