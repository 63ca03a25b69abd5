#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer) and fuzzes each for a bounded
# time, starting from the committed seeds in fuzz/corpus/<target>/.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     default: 60 s each, targets picture and text
#   fuzz/run.sh --seeds                   only replay the committed seeds, once each
#
# New inputs found go to build-fuzz/corpus/<target>/ (the committed seeds are
# never written to). A crash, leak, hang (over 25 s on one input) or memory
# blow-up stops the run with status 1 and leaves the input in
# build-fuzz/artifacts/; replay it with
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/artifacts/<file>
# and, once fixed, add it to fuzz/corpus/<target>/ as a regression seed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
seeds_only=0
if [ "${1:-}" = "--seeds" ]; then
  seeds_only=1
  shift
elif [ -n "${1:-}" ]; then
  seconds=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(picture text)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target "${targets[@]/#/fuzz_}" >/dev/null

# The kit runs headless; leaks inside system libraries are suppressed as in
# the sanitizer build, everything else fails the run.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
# An absurd allocation returns null, as malloc does outside the sanitizer;
# one above the memory limit below is still reported.
export ASAN_OPTIONS="allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"

# A picture of up to 12288 x 12288 pixels is allowed: decoding and uploading
# one holds two copies of 576 MiB for a moment, so the memory limit is above
# libFuzzer's 2 GB.
common=(-rss_limit_mb=3072 -malloc_limit_mb=3072 -timeout=25 -close_fd_mask=2
        -print_final_stats=1)
status=0
fuzzing=()  # target:pid of each fuzzing run
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT  # none left running if this run is stopped
for target in "${targets[@]}"; do
  binary=build-fuzz/fuzz/fuzz_$target
  seeds=fuzz/corpus/$target
  if [ "$seeds_only" -eq 1 ]; then
    echo "== $target: replaying $(ls "$seeds" | wc -l) seeds"
    if ! "$binary" "${common[@]}" "$seeds"/* >build-fuzz/$target-seeds.log 2>&1; then
      tail -40 build-fuzz/$target-seeds.log
      status=1
    fi
    continue
  fi
  corpus=build-fuzz/corpus/$target
  dict=()
  [ -f fuzz/$target.dict ] && dict=(-dict=fuzz/$target.dict)
  mkdir -p "$corpus" build-fuzz/artifacts
  echo "== $target: fuzzing for $seconds s"
  # The targets fuzz side by side, one process each (libFuzzer's own is
  # single-threaded): on two cores the stage takes one target's time.
  "$binary" "${common[@]}" "${dict[@]}" -max_total_time="$seconds" -artifact_prefix=build-fuzz/artifacts/ \
    "$corpus" "$seeds" >build-fuzz/$target.log 2>&1 &
  fuzzing+=("$target:$!")
done
start=$(date +%s)
for entry in ${fuzzing[@]+"${fuzzing[@]}"}; do
  target=${entry%%:*}
  result=passed
  if wait "${entry#*:}"; then
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' build-fuzz/$target.log
  else
    grep -vE '^#[0-9]+' build-fuzz/$target.log | tail -60
    result=FAILED
    status=1
  fi
  echo "== $target: $(( $(date +%s) - start )) s, $result"
done
exit $status
