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
