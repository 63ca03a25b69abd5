#!/usr/bin/env bash
# The kit against the floor under a virtual X display (Xvfb), where OpenGL is
# only Mesa's software rasteriser: memory and time to the first frame of
# separate processes (frame_bench --processes=N), then CPU at display pace of
# a still screen, of the pointer crossing between the boxes about 20 times a
# second, and of a screen changing every frame. The kit runs on the headless
# backend (its own work, no X requests); the floor keeps SDL's default
# renderer (OpenGL on llvmpipe).
#
# Each scene runs as its own process of the benchmark binary (`--run`), on the
# renderer SDL picks for the display, for a warm-up and then a measured window
# of wall time; its CPU is utime + stime from /proc/PID/stat over the window
# (all threads), and where the kernel shows it, the finer run time summed from
# /proc/PID/task/*/sched. The kit paces itself; the floor draws and presents every
# frame and then sleeps to the next 1/60 s (clock_nanosleep to an absolute
# deadline). Kit and floor alternate, their order swapped each round, and the
# medians of the rounds are compared. The X server's CPU over the same window
# is counted with the program's: pushing pixels moves work into the server.
#
# Usage: tools/cpu-idle.sh [BENCH_BINARY] [ROUNDS] [SECONDS]
#   defaults: build-bench/bench/frame_bench, 5 rounds, 5 s windows.
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${1:-build-bench/bench/frame_bench}
rounds=${2:-5}
window=${3:-5}
warmup=1
scenes=(fixed_still practice_still practice_crossing practice_changing)
sides=(kit floor)
# Goals of (program + X server) CPU, kit / floor, by scene.
declare -A goal=([fixed_still]=0.05 [practice_still]=0.05 [practice_crossing]=0.05
                 [practice_changing]=0.3)

[ -x "$bench" ] || { echo "no benchmark binary at $bench (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (tools/install-deps.sh)" >&2; exit 1; }

# A display of our own ($work is a folder of the run, removed at the end).
. tools/own-xvfb.sh

echo "Separate processes under Xvfb ($DISPLAY):"
"$bench" --processes="$rounds"
echo

ticks_per_second=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks (fields 14 and 15 of its stat,
# counted after the parenthesised name).
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# Run time of all its threads in ms, from the scheduler's statistics; -1
# where the kernel does not show them.
run_ms() {
  cat /proc/"$1"/task/*/sched 2>/dev/null |
    awk '/^se.sum_exec_runtime/ { t += $3; n++ } END { print n ? t : -1 }'
}

# Runs one side of one scene; prints "cpu% xvfb% fps renderer cpu%-from-run-time late-frames".
measure() {
  local side=$1 scene=$2 out="$work/out"
  "$bench" --run="$side:$scene" --seconds=$((warmup + window + 10)) >"$out" 2>"$work/err" &
  local pid=$!
  sleep "$warmup"
  local t0 x0 s0 r0 t1 x1 s1 r1
  t0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb_pid"); r0=$(run_ms "$pid"); s0=$(date +%s.%N)
  sleep "$window"
  t1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb_pid"); r1=$(run_ms "$pid"); s1=$(date +%s.%N)
  kill -TERM "$pid"
  wait "$pid" || { echo "$side:$scene failed:" >&2; cat "$work/err" >&2; exit 1; }
  local rate late renderer
  rate=$(sed -n 's/.*rate=\([0-9.]*\).*/\1/p' "$out")
  late=$(sed -n 's/.*late=\([0-9]*\).*/\1/p' "$out")
  renderer=$(sed -n 's/.*renderer=\([a-z0-9]*\).*/\1/p' "$out")
  awk -v t="$((t1 - t0))" -v x="$((x1 - x0))" -v hz="$ticks_per_second" -v s0="$s0" -v s1="$s1" \
      -v rate="$rate" -v late="$late" -v r="$renderer" -v r0="$r0" -v r1="$r1" 'BEGIN {
    w = s1 - s0
    fine = (r0 < 0 || r1 < 0) ? -1 : 0.1 * (r1 - r0) / w
    printf "%.2f %.2f %s %s %.3f %s\n", 100*t/hz/w, 100*x/hz/w, rate, r, fine, late
  }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2 }'; }

echo "CPU at display pace under Xvfb ($DISPLAY): $rounds rounds, ${warmup} s warm-up, ${window} s measured"
for scene in "${scenes[@]}"; do
  for side in "${sides[@]}"; do : >"$work/$side.$scene"; done
done
for round in $(seq "$rounds"); do
  for scene in "${scenes[@]}"; do
    if [ $((round % 2)) -eq 1 ]; then order=("${sides[@]}"); else order=(floor kit); fi
    for side in "${order[@]}"; do
      line=$(measure "$side" "$scene")
      echo "$line" >>"$work/$side.$scene"
      printf '  round %d  %-15s %-18s cpu %6s%%  Xvfb %6s%%  %5s frames/s  %-8s run time %s%%  late %s\n' \
        "$round" "$side" "$scene" $line
    done
  done
done

echo
echo "Medians, CPU of the program + the X server (utime + stime), kit / floor:"
printf '  %-18s %-15s %9s %9s %9s %8s %8s\n' scene side program Xvfb total ratio goal
for scene in "${scenes[@]}"; do
  col() { cut -d' ' -f"$1" "$work/$2.$scene" | median; }
  floor_total=$(awk -v a="$(col 1 floor)" -v b="$(col 2 floor)" 'BEGIN { print a + b }')
  for side in "${sides[@]}"; do
    awk -v s="$scene" -v side="$side" -v p="$(col 1 "$side")" -v x="$(col 2 "$side")" \
        -v f="$floor_total" -v g="${goal[$scene]}" 'BEGIN {
      t = p + x
      if (side == "floor") {
        printf "  %-18s %-15s %8.2f%% %8.2f%% %8.2f%%\n", s, side, p, x, t
      } else {
        r = f > 0 ? t / f : 0
        verdict = side == "kit" ? ((f > 0 && r <= g) ? "met" : "MISSED") : "(for comparison)"
        printf "  %-18s %-15s %8.2f%% %8.2f%% %8.2f%% %8.3f %8s %s\n", s, side, p, x, t, r, "<= " g, verdict
      }
    }'
  done
done
