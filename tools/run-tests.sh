#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit tests against the
# fake kit, kit tests on SDL's headless driver, and end-to-end tests of the
# real programs under a virtual X display (Xvfb); then the Debian package;
# then the Windows build of the kit and the programs, cross-built with
# mingw-w64, its tests under Wine; then the web build, its tests under node
# and in headless Chromium.
# Build folders are configured by the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run test package windows web
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report fails the run.
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan --output-on-failure -j"$jobs"

# practice under valgrind's memcheck, a minute of fuzzing for each of the
# picture and text paths, and a minute's soak with random input.
tools/valgrind-e2e.sh build/practice
fuzz/run.sh 60
tools/soak.sh 60 build/practice

# Benchmarks, briefly: the figures are printed, not judged (bench/run.sh
# measures them properly); this fails only when a scene does not work. Both
# render paths: the frame benchmarks run the kit on each, and under Xvfb the
# kit runs on the path it chooses (lean) and forced onto the accelerated one.
build/bench/frame_bench --benchmark_min_time=0.01
tools/cpu-idle.sh build/bench/frame_bench 1 1
bench/startup_breakdown.sh 1 build
bench/memory_map.py --build build --seconds 1

# The Debian package: built, checked with lintian, installed, started from
# its launcher, removed.
tools/package-test.sh

# Windows: the kit and both programs cross-built (64-bit, mingw-w64,
# linked statically); the core and unit tests under Wine in a prefix of the
# build's own (tools/wine-run.sh), then the programs' window tests under
# Wine on Xvfb (tools/wine-x11-session.sh).
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
ctest --preset windows -j"$jobs"
ctest --preset windows-e2e

# The Windows installer and zip (cpack --preset windows): the zip's files
# and the programs' resources checked, then under Wine on Xvfb the
# installer run silently, each program started from its Start-menu
# shortcut and closed, and the uninstaller run silently.
cpack --preset windows >/dev/null
tests/install/windows_installer_test.sh build-windows

# The browser: the kit and both programs built to WebAssembly with Debian's
# emscripten (zlib, libspng and FreeType from Debian's source packages,
# built once into build-web/web-deps); the core and unit tests under node,
# then the pages in headless Chromium, compared with build/'s frames.
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
ctest --preset web -j"$jobs"
# The web benchmark, briefly (bench/web_bench.py): figures printed, not
# judged; it fails only when a page does not work.
/usr/bin/python3 bench/web_bench.py build-web/site 1
