#!/usr/bin/env bash
# Both programs' frame loop on Linux (the native kit) and on Windows (the
# Windows kit under Wine), side by side on one Xvfb: time to the first frame
# from the launch, frames a second, CPU of a still screen and peak memory,
# as bench/loop_bench.cpp measures them from inside each process. Under Wine
# the wineserver does part of a program's work (its messages, waits and
# timers), so its CPU over the same window is printed beside.
#
#   bench/platforms.sh [SECONDS] [ROUNDS]     defaults: 10 s, 3 rounds
#
# Needs build-bench/bench/loop_bench (cmake --preset bench, then
# cmake --build --preset bench --target loop_bench) and
# build-windows/loop_bench.exe (cmake --build --preset windows).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${WINE_X11_SESSION:-}" ]; then
  exec tools/xvfb-run.sh tools/wine-x11-session.sh "$0" "$@"
fi
seconds=${1:-10}
rounds=${2:-3}
linux=$PWD/build-bench/bench/loop_bench
windows=$PWD/build-windows/loop_bench.exe
for f in "$linux" "$windows"; do
  [ -e "$f" ] || { echo "platforms: $f is missing (build it first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r pic "$work/"
cd "$work"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
server=$(pgrep -n '^wineserver' || true)

echo "Xvfb $DISPLAY, $seconds s a run after 1 s of warm-up, $rounds rounds"
for round in $(seq "$rounds"); do
  for program in fixed practice; do
    printf 'linux  %d ' "$round"
    LOOP_BENCH_START=$(date +%s%N) "$linux" "$program" "$seconds" 2>/dev/null
    before=$([ -n "$server" ] && cpu_ticks "$server" || echo 0)
    start=$(date +%s%N)
    printf 'wine   %d ' "$round"
    LOOP_BENCH_START=$start "$OLDPWD/tools/wine-run.sh" "$windows" "$program" "$seconds" \
      2>/dev/null | tr -d '\r'
    if [ -n "$server" ]; then
      after=$(cpu_ticks "$server")
      wall=$(( ($(date +%s%N) - start) / 1000000 ))
      awk -v t=$((after - before)) -v hz="$ticks" -v ms="$wall" \
        'BEGIN { printf "         wineserver over the whole run: %.2f %% of a core\n", 100 * t / hz / (ms / 1000) }'
    fi
  done
done
