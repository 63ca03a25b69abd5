#!/usr/bin/env bash
# Installs what is needed, builds, and runs `practice` from the repository
# root (the programs read ./pic/ from the working directory).
# Pass `practice_fixed` as the first argument to run the other program.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-practice}
tools/install-deps.sh
cmake -S . -B build -DPRACTICE_TESTS=OFF -DPRACTICE_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target "$program"
exec "./build/$program"
