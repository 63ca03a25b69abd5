#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and measures every figure
# of docs/PERFORMANCE.md, each kit figure beside its floor:
#   frame_bench: frame cost, start-up and allocations per frame of the kit
#                on the headless kit, with
#                repetitions run interleaved;
#   tools/cpu-idle.sh: under Xvfb, memory and first frame of separate
#                processes, and CPU (program + X server) at display pace of
#                a still screen, the pointer crossing the boxes and a screen
#                changing every frame;
#   bench/startup_breakdown.sh: under Xvfb, practice_fixed's start-up step by
#                step, from the spawn to the first frame presented;
#   bench/memory_map.py: under Xvfb, practice_fixed's resident memory on its
#                still screen, mapping by mapping;
#   bench/programs_vs_floor.sh: under Xvfb, the installed programs as their
#                own processes against the floor's process, watched from
#                outside (memory, first frame, CPU still and crossing,
#                libraries), whichever kit they were built with.
# With --smoke every measurement runs once and briefly (CI): the figures are
# printed, not judged; the run fails only when something does not work.
set -euo pipefail
cd "$(dirname "$0")/.."
smoke=0
[ "${1:-}" = --smoke ] && smoke=1

tools/install-deps.sh run test
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target frame_bench practice practice_fixed man_pages startup_probe x_watch
bench=build-bench/bench/frame_bench

if [ "$smoke" -eq 1 ]; then
  "$bench" --benchmark_min_time=0.01
  tools/cpu-idle.sh "$bench" 1 1
  bench/startup_breakdown.sh 1
  bench/memory_map.py --seconds 1
  bench/programs_vs_floor.sh --smoke
else
  "$bench" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
  tools/cpu-idle.sh "$bench" 5 5
  bench/startup_breakdown.sh 15
  bench/memory_map.py
  bench/programs_vs_floor.sh
fi
