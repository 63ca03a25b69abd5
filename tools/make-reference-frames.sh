#!/usr/bin/env bash
# Makes the window frames that the e2e.ReferenceFrames tests hold the
# programs to, tests/e2e/reference/<scene>.png, from the current build:
# the real programs in real X windows under Xvfb, read back from the
# window, on the lean render path (the one the kit chooses under Xvfb).
# Only the 800 x 600 frames at scale 1 are kept, on the usual 1024 x 768
# screen; the tests make the scale-2 and letterboxed frames from them.
# Each frame is kept only once it passes the other window tests'
# independent checks and has stayed the same for a second.
#
#   tools/make-reference-frames.sh          # from build/
#   BUILD_DIR=build-asan tools/make-reference-frames.sh
#
# Builds nothing: build first (cmake --preset default && cmake --build
# --preset default). Afterwards, say in tests/e2e/reference/README.md which
# build made them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
tests=$build/tests/e2e/reference_tests
[ -x "$tests" ] || { echo "$tests is missing: build it first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: tools/install-deps.sh" >&2; exit 1; }

out=tests/e2e/reference
mkdir -p "$out"
rm -f "$out"/*.png
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  "$tests" --gtest_filter="ScaleOne/*" --write-reference="$out"
ls -l "$out"/*.png
