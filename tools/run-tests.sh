#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit tests against the
# fake kit, kit tests on the headless kit, and end-to-end tests of the real
# programs under a virtual X display (Xvfb), without a window manager and
# under openbox (the entries named *.openbox); then the Debian package;
# then the Windows build of the kit and the programs, cross-built with
# mingw-w64, its tests under Wine; then the web build, its tests under node
# and in headless Chromium.
# Build folders are configured by the presets of CMakePresets.json. The
# sanitizer, Windows and web builds each go on in the background, at the
# lowest priority, while the stage before them runs its tests.
# Each stage's time is printed as it ends ("== stage NAME: N s"), and all
# of them together at the end, also when a stage fails, so that a slow
# run shows where its time went.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

stage_times=()
stage_started=$SECONDS
# Runs one stage (stage_NAME, below) and keeps its time.
stage() {
  local name=$1 started=$SECONDS
  echo "== stage $name"
  "stage_$name"
  stage_times+=("$(printf '%-9s %5d s' "$name" $((SECONDS - started)))")
  echo "== stage $name: $((SECONDS - started)) s"
}
report_times() {
  local status=$?
  echo "== stage times (status $status, $((SECONDS - stage_started)) s in all)"
  printf '   %s\n' "${stage_times[@]}"
}
trap 'report_times; end_builds' EXIT

# The next stage's build goes on in the background while a stage's tests
# run, at the lowest priority (nice 19): it takes the time those tests
# leave idle (waiting for frames, for Wine, for the browser) and hardly
# any from them. Its output is kept in a file and shown when the stage
# that needs it waits for it.
builds=$(mktemp -d)
declare -A build_pids=()
start_build() {
  local preset=$1
  # A session of its own, so that a run ended early ends the whole build.
  setsid bash -c 'cmake --preset "$1" >/dev/null && nice -n 19 cmake --build --preset "$1" -j"$2"' \
    build "$preset" "$jobs" >"$builds/$preset.log" 2>&1 &
  build_pids[$preset]=$!
}
await_build() {
  local preset=$1 status=0
  # Awaited, the rest of the build runs at the usual priority: on a machine
  # busy with other work, a build at nice 19 would hardly move. Only root
  # may lower a niceness; anyone else's build goes on as it was.
  renice -n 0 -g "${build_pids[$preset]}" >/dev/null 2>&1 || true
  wait "${build_pids[$preset]}" || status=$?
  unset "build_pids[$preset]"
  cat "$builds/$preset.log"
  [ "$status" -eq 0 ] || { echo "== the $preset build failed (status $status)"; return 1; }
}
end_builds() {
  local pid
  for pid in "${build_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  rm -rf "$builds"
}

stage_install() { tools/install-deps.sh run test package windows web; }

stage_default() {
  cmake --preset default >/dev/null
  cmake --build --preset default -j"$jobs"
  start_build asan
  ctest --preset default -j"$jobs"
}

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report fails the run.
stage_asan() {
  await_build asan
  start_build windows
  ctest --preset asan --output-on-failure -j"$jobs"
}

# practice under valgrind's memcheck, a minute of fuzzing for each of the
# picture and text paths, and a minute's soak with random input.
stage_memcheck() { tools/valgrind-e2e.sh build/practice; }
stage_fuzz() { fuzz/run.sh 60; }
stage_soak() { tools/soak.sh 60 build/practice; }

# Benchmarks, briefly: the figures are printed, not judged (bench/run.sh
# measures them properly); this fails only when a scene does not work.
stage_bench() {
  build/bench/frame_bench --benchmark_min_time=0.01
  tools/cpu-idle.sh build/bench/frame_bench 1 1
  bench/startup_breakdown.sh 1 build
  bench/memory_map.py --build build --seconds 1
  bench/programs_vs_floor.sh --smoke --build build --bench build
}

# The Debian package: built, checked with lintian, installed, started from
# its launcher, removed.
stage_package() { tools/package-test.sh; }

# Windows: the kit and both programs cross-built (64-bit, mingw-w64,
# linked statically); the core and unit tests under Wine in a prefix of the
# build's own (tools/wine-run.sh), then the programs' window tests under
# Wine on Xvfb (tools/wine-x11-session.sh).
# Then the installer and zip (cpack --preset windows): the zip's files and
# the programs' resources checked, then under Wine on Xvfb the installer
# run silently, each program started from its Start-menu shortcut and
# closed, and the uninstaller run silently.
stage_windows() {
  await_build windows
  start_build web
  ctest --preset windows -j"$jobs"
  ctest --preset windows-e2e -j"$jobs"
  cpack --preset windows >/dev/null
  tests/install/windows_installer_test.sh build-windows
}

# The browser: the kit and both programs built to WebAssembly with Debian's
# emscripten (zlib, libspng and FreeType from Debian's source packages,
# built once into build-web/web-deps); the core and unit tests under node,
# then the pages in headless Chromium, compared with build/'s frames.
# Then the web benchmark, briefly (bench/web_bench.py): figures printed,
# not judged; it fails only when a page does not work.
stage_web() {
  await_build web
  ctest --preset web -j"$jobs"
  /usr/bin/python3 bench/web_bench.py build-web/site 1
}

stage install
stage default
stage asan
stage memcheck
stage fuzz
stage soak
stage bench
stage package
stage windows
stage web
