#!/usr/bin/env bash
# The fast loop for a first change: one configuration (the quick preset,
# build-quick/), building only the suites that need no display: the unit
# tests of the program code against the fake kit, the core's tests, the
# kit's own tests on the headless kit, and the contract suite on the
# headless kit; then running them (ctest's label quick). A few minutes
# from a clean checkout; the whole test command is tools/run-tests.sh.
#
# Installs nothing. It needs the packages of the run and test groups:
#   tools/install-deps.sh run test
#
#   tools/quick-test.sh              build and run them all
#   tools/quick-test.sh -R Blend     only the tests whose names match (ctest's options)
#   QUICK_JOBS=4 tools/quick-test.sh at most 4 jobs (default: one a core)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QUICK_JOBS:-$(nproc)}

# The suites labelled quick.
targets=(unit_tests core_tests kit_tests contract_headless)

cmake --preset quick >/dev/null
cmake --build build-quick -j"$jobs" --target "${targets[@]}"
ctest --preset quick -j"$jobs" "$@"
