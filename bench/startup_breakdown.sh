#!/usr/bin/env bash
# Where the start-up's milliseconds go, from the spawn to the first frame
# presented, in the real program under an Xvfb of its own (where the kit
# takes the lean path). The program is run ROUNDS times with
# bench/startup_probe.cpp preloaded, which times the library calls that
# open and close each step and ends the process once the first frame has
# been sent. Printed for each step: the median of its wall time over the
# rounds, with the lowest and the highest, and the median of the CPU time
# the process used in it (all threads), which waiting for a core on a busy
# machine does not lengthen.
#
# Usage: bench/startup_breakdown.sh [ROUNDS] [BUILD_DIR] [PROGRAM]
#   defaults: 15 rounds, build-bench (cmake --preset bench), practice_fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-15}
build=${2:-build-bench}
program=${3:-practice_fixed}
probe="$PWD/$build/bench/startup_probe.so"

[ -x "$build/$program" ] || { echo "no program at $build/$program (build it first)" >&2; exit 1; }
[ -f "$probe" ] || { echo "no probe at $probe (build $build with the benchmarks)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (tools/install-deps.sh)" >&2; exit 1; }

# A display of our own ($work is a folder of the run, removed at the end).
. tools/own-xvfb.sh

# One round: the program spawned with the probe, the spawn's moment read
# just before the exec; the probe's lines go to fd 4, the program's own
# output (none is expected) to a file. A program that has presented no
# frame after 20 s is ended, and the run fails.
for round in $(seq "$rounds"); do
  (
    export LD_PRELOAD="$probe" STARTUP_PROBE_FD=4
    export STARTUP_PROBE_SPAWNED_AT=$EPOCHREALTIME
    exec "$build/$program"
  ) 4>"$work/round.$round" >>"$work/program.log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill "$pid"
  status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '	total: ' "$work/round.$round"; then
    echo "round $round: $program presented no first frame (status $status):" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  sleep 0.2
done

echo "$program, spawn to the first frame presented under Xvfb ($DISPLAY), $rounds rounds (ms;"
echo "wall time, and the process's CPU time, which waiting for a core does not lengthen):"
printf '  %8s %8s %8s %8s  %s\n' wall lowest highest CPU step
cat "$work"/round.* | awk -F'\t' '
  function median(name, column,    n, i, j, t, v) {
    n = count[name]
    for (i = 1; i <= n; ++i) v[i] = value[name, column, i]
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) {
      t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
    }
    low = v[1]; high = v[n]
    return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  !($3 in count) { order[++steps] = $3 }
  { n = ++count[$3]; value[$3, 1, n] = $1; value[$3, 2, n] = $2 }
  END {
    for (s = 1; s <= steps; ++s) {
      name = order[s]
      cpu = median(name, 2)
      wall = median(name, 1)
      printf "  %8.2f %8.2f %8.2f %8.2f  %s\n", wall, low, high, cpu, name
    }
  }'
