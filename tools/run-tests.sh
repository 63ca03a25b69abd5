#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit tests against the
# fake kit, kit tests on SDL's headless driver, and end-to-end tests of the
# real programs under a virtual X display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# Benchmarks, briefly: the figures are printed, not judged (bench/run.sh
# measures them properly); this fails only when a scene does not work.
build/bench/frame_bench --benchmark_min_time=0.01 --process-runs=1
tools/cpu-idle.sh build/bench/frame_bench 1 1
