#!/usr/bin/env bash
# The programs as they are installed, each its own process, against the
# plain-SDL2 floor (bench/floor.cpp) as its own process, under an Xvfb of
# the script's own. Nothing of the kit is linked into what measures them,
# and nothing is preloaded into them: the same script measures whichever
# kit the programs were built with.
#
# Each round runs, in an order swapped every round: `practice` and its
# floor (frame_bench --run=floor:practice_still), `practice_fixed` and its
# floor (--run=floor:fixed_still). Each process is started by
# build-bench/bench/x_watch, which times its first whole frame from the
# spawn from outside (a Damage object on the root window, the window's
# pixels read back and compared with pic/back.png; see x_watch.cpp). Then:
#   the pointer is parked over the upper box and F1 pressed (the panel of
#   practice; the others ignore it), and after a settling second:
#   Pss     /proc/PID/smaps_rollup, on the still screen;
#   still   CPU of the program and of Xvfb over SECONDS of the still screen;
#   crossing (practice only) the same while x_watch moves the pointer
#           between the two boxes 20 times a second (XTest);
#   peak    VmHWM from /proc/PID/status, at the end;
#   first frame CPU  the CPU time the process had used when its first
#           frame was seen (x_watch), which waiting for a core on a busy
#           machine does not lengthen as it does the wall time;
#   libraries  the distinct shared objects mapped (/proc/PID/maps);
# and the process is ended with SIGTERM, which must end it with status 0.
# CPU is the run time of all threads from /proc/PID/task/*/sched (ns), or
# utime + stime from /proc/PID/stat (clock ticks) where the kernel does not
# show it. The floor presents every frame at 60 Hz whatever the pointer
# does; the kit only frames that changed. The medians of the rounds are
# compared as kit / floor against the goals.
#
# Usage: bench/programs_vs_floor.sh [--smoke] [--rounds N] [--seconds S]
#            [--build DIR | --prefix DIR] [--bench DIR]
#   --build DIR   install that build (cmake --install --strip) into a folder
#                 of the run and measure its programs (default build-bench);
#   --prefix DIR  measure an installed tree as it is (bin/ or games/);
#   --bench DIR   where frame_bench (the floor) and x_watch are built
#                 (default build-bench);
#   --smoke       one round, 1 s windows: figures printed, not judged.
# Defaults: 5 rounds, 5 s windows.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
window=5
settle=1
build=build-bench
prefix=
benchdir=build-bench
smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 rounds=1 window=1 ;;
    --rounds) rounds=$2; shift ;;
    --seconds) window=$2; shift ;;
    --build) build=$2; shift ;;
    --prefix) prefix=$2; shift ;;
    --bench) benchdir=$2; shift ;;
    *) echo "unknown argument $1 (see the script's header)" >&2; exit 2 ;;
  esac
  shift
done

floor_bin=$PWD/$benchdir/bench/frame_bench
watch=$PWD/$benchdir/bench/x_watch
for f in "$floor_bin" "$watch"; do
  [ -x "$f" ] || { echo "no $f (cmake --build --preset bench --target frame_bench x_watch)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (tools/install-deps.sh test)" >&2; exit 1; }

# A display of our own ($work is a folder of the run, removed at the end).
. tools/own-xvfb.sh

if [ -z "$prefix" ]; then
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" ||
    { echo "cannot install $build:" >&2; cat "$work/install.log" >&2; exit 1; }
fi
prefix=$(cd "$prefix" && pwd)
launcher() {
  for dir in bin games; do
    [ -x "$prefix/$dir/$1" ] && { echo "$prefix/$dir/$1"; return; }
  done
  echo "no launcher $1 under $prefix" >&2
  exit 1
}
practice=$(launcher practice)
practice_fixed=$(launcher practice_fixed)
data=$PWD  # the floor reads ./pic/ from here, as the programs do from their data folder

# Run time of all threads of a process in ns, or in clock ticks (prefixed
# "t") where the kernel does not show the scheduler's figures.
hz=$(getconf CLK_TCK)
cpu_ns() {
  local ns
  ns=$(cat /proc/"$1"/task/*/sched 2>/dev/null |
    awk '/^se.sum_exec_runtime/ { t += $3; n++ } END { if (n) printf "%.0f", t * 1e6 }')
  if [ -n "$ns" ]; then echo "$ns"; else
    sed 's/.*) //' "/proc/$1/stat" | awk -v hz="$hz" '{ printf "%.0f", ($12 + $13) * 1e9 / hz }'
  fi
}

# CPU % of a core of the process and of Xvfb while the command runs.
cpu_over() {
  local pid=$1
  shift
  local p0 x0 s0 p1 x1 s1
  p0=$(cpu_ns "$pid"); x0=$(cpu_ns "$xvfb_pid"); s0=$(date +%s%N)
  "$@" >"$work/watch.out"
  p1=$(cpu_ns "$pid"); x1=$(cpu_ns "$xvfb_pid"); s1=$(date +%s%N)
  awk -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v w="$((s1 - s0))" \
    'BEGIN { printf "%.3f %.3f", 100 * p / w, 100 * x / w }'
}

libraries() {
  awk '$6 ~ /\.so(\.[0-9]+)*$/ { print $6 }' "/proc/$1/maps" | sort -u | wc -l
}
field() { sed -n "s/.*$1=\\([^ ]*\\).*/\\1/p" "$2"; }

# One process: "first_ms pss_kB still_prog still_xvfb cross_prog cross_xvfb
# peak_kB libraries still_damage cross_damage cross_moves own_first_ms
# first_cpu_ms".
# $1 is kit or floor, $2 the program (practice or practice_fixed).
run_one() {
  local side=$1 program=$2 out="$work/launch" cmd dir
  if [ "$side" = kit ]; then
    [ "$program" = practice ] && cmd=("$practice") || cmd=("$practice_fixed")
    dir=$prefix
  else
    local scene=practice_still
    [ "$program" = practice_fixed ] && scene=fixed_still
    cmd=("$floor_bin" "--run=floor:$scene" --seconds=600 "--spawned-at={spawn_ns}")
    dir=$data
  fi
  : >"$out"
  "$watch" launch --expect "$PWD/pic/back.png" --dir "$dir" -- "${cmd[@]}" \
    >"$out" 2>"$work/launch.err" &
  local launched=$!
  for _ in $(seq 400); do
    grep -q first_frame_ms "$out" 2>/dev/null && break
    kill -0 "$launched" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q first_frame_ms "$out"; then
    echo "$side $program: no first frame:" >&2
    cat "$work/launch.err" >&2
    kill "$launched" 2>/dev/null || true
    exit 1
  fi
  local pid win first first_cpu
  pid=$(field pid "$out" | head -1)
  win=$(field window "$out" | head -1)
  first=$(field first_frame_ms "$out" | head -1)
  first_cpu=$(field first_cpu_ms "$out" | head -1)
  "$watch" park --window "$win" 400 220
  "$watch" key --window "$win" F1
  sleep "$settle"
  local pss still cross=("-" "-") still_damage cross_damage=- cross_moves=-
  pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup")
  read -r -a still < <(cpu_over "$pid" "$watch" idle --window "$win" --seconds "$window")
  still_damage=$(field damage "$work/watch.out")
  if [ "$program" = practice ]; then
    read -r -a cross < <(cpu_over "$pid" "$watch" cross --window "$win" --seconds "$window")
    cross_damage=$(field damage "$work/watch.out")
    cross_moves=$(field moves "$work/watch.out")
  fi
  local peak libs
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  libs=$(libraries "$pid")
  kill -TERM "$pid"
  local status=0
  wait "$launched" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$side $program: ended with status $status:" >&2
    cat "$work/launch.err" >&2
    exit 1
  fi
  # The floor's own time to its first present, from the same spawn time.
  local own
  own=$(field first_wall_ms "$out" | tail -1)
  echo "$first $pss ${still[0]} ${still[1]} ${cross[0]} ${cross[1]} $peak $libs" \
       "$still_damage $cross_damage $cross_moves ${own:--} $first_cpu"
}

programs=(practice practice_fixed)
echo "The installed programs ($prefix) against the floor, separate processes under"
plural=s
[ "$rounds" -eq 1 ] && plural=
echo "Xvfb ($DISPLAY): $rounds round$plural, ${settle} s settling, ${window} s windows; load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then sides=(kit floor); else sides=(floor kit); fi
  for program in "${programs[@]}"; do
    for side in "${sides[@]}"; do
      line=$(run_one "$side" "$program")
      echo "$line" >>"$work/$side.$program"
      read -r first pss sp sx cp cx peak libs sd cd cm own fc <<<"$line"
      printf '  round %d %-5s %-14s first %7.2f ms (CPU %6.2f)  Pss %6.1f MB  peak %6.1f MB  libs %3d  still %6.2f+%5.2f %%  crossing %6s+%5s %%  damage still/crossing %s/%s of %s moves\n' \
        "$round" "$side" "$program" "$first" "$fc" "$(awk -v k="$pss" 'BEGIN{print k/1024}')" \
        "$(awk -v k="$peak" 'BEGIN{print k/1024}')" "$libs" "$sp" "$sx" "$cp" "$cx" "$sd" "$cd" "$cm"
    done
  done
done

# Median of column $1 of a file.
med() {
  cut -d' ' -f"$1" "$2" | grep -v '^-$' | sort -g |
    awk '{ v[NR] = $1 } END { if (!NR) print "-"; else print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2 }'
}
sum_med() {  # median of the sums of two columns
  awk -v a="$1" -v b="$2" '{ print $a + $b }' "$3" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2 }'
}

echo
echo "Medians, kit / floor:"
printf '  %-34s %-15s %12s %12s %9s %7s  %s\n' figure program kit floor ratio goal ""
row() {  # name program kit floor unit goal
  awk -v n="$1" -v p="$2" -v k="$3" -v f="$4" -v u="$5" -v g="$6" -v smoke="$smoke" 'BEGIN {
    r = f > 0 ? k / f : 0
    verdict = g == "" ? "" : (smoke ? "(smoke: not judged)" : (f > 0 && r <= g ? "met" : "MISSED"))
    printf "  %-34s %-15s %9.3f %-2s %9.3f %-2s %9.3f %7s  %s\n", n, p, k, u, f, u, r, g == "" ? "" : "<= " g, verdict
  }'
}
for program in "${programs[@]}"; do
  k=$work/kit.$program f=$work/floor.$program
  row "peak resident memory (VmHWM)" "$program" "$(awk -v v="$(med 7 "$k")" 'BEGIN{print v/1024}')" \
      "$(awk -v v="$(med 7 "$f")" 'BEGIN{print v/1024}')" MB 0.10
  row "Pss on the still screen" "$program" "$(awk -v v="$(med 2 "$k")" 'BEGIN{print v/1024}')" \
      "$(awk -v v="$(med 2 "$f")" 'BEGIN{print v/1024}')" MB 0.10
  row "first frame from the spawn" "$program" "$(med 1 "$k")" "$(med 1 "$f")" ms 0.20
  row "CPU used by the first frame" "$program" "$(med 13 "$k")" "$(med 13 "$f")" ms ""
  row "still screen CPU, program + Xvfb" "$program" "$(sum_med 3 4 "$k")" "$(sum_med 3 4 "$f")" % 0.02
  if [ "$program" = practice ]; then
    row "crossing CPU, program + Xvfb" "$program" "$(sum_med 5 6 "$k")" "$(sum_med 5 6 "$f")" % 0.03
  fi
  row "libraries loaded (distinct .so)" "$program" "$(med 8 "$k")" "$(med 8 "$f")" "" ""
done
echo
echo "Detail (medians): program / Xvfb CPU in %; damage reports on the window while still and crossing;"
echo "the floor's first frame seen from outside minus its own time to its first present:"
for program in "${programs[@]}"; do
  for side in kit floor; do
    f=$work/$side.$program
    printf '  %-5s %-14s still %s / %s  crossing %s / %s  damage %s / %s of %s moves' "$side" "$program" \
      "$(med 3 "$f")" "$(med 4 "$f")" "$(med 5 "$f")" "$(med 6 "$f")" "$(med 9 "$f")" "$(med 10 "$f")" "$(med 11 "$f")"
    if [ "$side" = floor ]; then
      awk '{ d = $1 - $12; if (NR == 1 || d > hi) hi = d; if (NR == 1 || d < lo) lo = d }
           END { printf "  outside - own %.3f to %.3f ms", lo, hi }' "$f"
    fi
    echo
  done
done

# The kit must have drawn the crossing (about one report a move) and nothing
# on its still screen, or the figures above do not measure what they say.
k=$work/kit.practice
if awk '{ if ($10 < $11 / 2) bad = 1 } END { exit !bad }' "$k"; then
  echo "practice did not redraw as the pointer crossed the boxes (damage below half the moves)" >&2
  exit 1
fi
for program in "${programs[@]}"; do
  if awk '$9 > 0 { bad = 1 } END { exit !bad }' "$work/kit.$program"; then
    echo "$program drew on its still screen (damage reports while nothing changed)" >&2
    exit 1
  fi
done
