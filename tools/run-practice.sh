#!/usr/bin/env bash
# Installs what building and running need (tools/packages/run.txt), builds,
# and runs `practice` from the repository root (the programs read ./pic/ from
# the working directory). The build folder is configured by the "run" preset
# of CMakePresets.json.
# Pass `practice_fixed` as the first argument to run the other program.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-practice}
tools/install-deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)" --target "$program"
exec "./build/$program"
