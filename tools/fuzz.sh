#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, then runs each for SECONDS
# (default 60), two at a time. New inputs go to build-fuzz/corpus/<target>,
# crashes to build-fuzz/crashes/. Exits non-zero when any fuzzer found one.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]     e.g. tools/fuzz.sh 300 store chart
#
# LB_FUZZ_BUILD overrides the build folder. Before fuzzing, the store and
# runner tests are built with clang there and run.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-"chart audio picture song levels script options store sm ssc osu"}
BUILD=${LB_FUZZ_BUILD:-build-fuzz}
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 4 ] && JOBS=4

# The whole build is configured, but only the fuzzers and what they link are
# built: no game binaries, no generated content.
mkdir -p "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLB_SANITIZE=ON -DLB_FUZZ=ON -DLB_BUILD_BENCH=OFF >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log" >&2; exit 1; }
# With them, the tests of the parsers' own folders that need nothing more:
# built by clang they catch what gcc's order of evaluation hides.
cmake --build "$BUILD" --target lb_fuzzers sqlite_store_test sim_tests -j "$JOBS"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# (The kill sweeps are left to the main suite: they test the disk, not the compiler.)
for t in store/sqlite_store_test app/sim_tests; do
  "$BUILD/tests/$t" --gtest_brief=1 --gtest_filter=-Kills/*:StoreKill.* >"$BUILD/$(basename $t).log" 2>&1 ||
    { cat "$BUILD/$(basename $t).log" >&2; echo "clang build: $t failed" >&2; exit 1; }
done

# Scratch files in RAM where there is some (the store fuzzer syncs a lot).
SCRATCH_BASE=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && SCRATCH_BASE=/dev/shm
TMPDIR=$(mktemp -d "$SCRATCH_BASE/lb-fuzz-run-XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
mkdir -p "$BUILD/crashes"
run() {
  t=$1
  seeds=tests/fuzz/corpus/$t
  extra=""
  [ "$t" = store ] && extra="$BUILD/tests/fuzz/seeds/store -max_len=32768"
  [ "$t" = audio ] && extra="-max_len=8192"
  mkdir -p "$BUILD/corpus/$t"
  # shellcheck disable=SC2086
  "$BUILD/tests/fuzz/${t}_fuzzer" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$BUILD/crashes/$t-" "$BUILD/corpus/$t" "$seeds" $extra \
    >"$BUILD/$t.log" 2>&1
}
failed=""
set -- $TARGETS
while [ $# -gt 0 ]; do
  a=$1; shift
  b=${1:-}; [ $# -gt 0 ] && shift
  run "$a" & pa=$!
  pb=""
  if [ -n "$b" ]; then run "$b" & pb=$!; fi
  wait "$pa" || failed="$failed $a"
  if [ -n "$pb" ]; then wait "$pb" || failed="$failed $b"; fi
done
for t in $TARGETS; do
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/$t.log" | tail -1)
  echo "fuzz $t: ${execs:-?} runs in ${SECONDS_EACH}s (log: $BUILD/$t.log)"
done
if [ -n "$failed" ]; then
  for t in $failed; do
    echo "fuzz $t FAILED:" >&2
    grep -E 'ERROR|broken|SUMMARY|Test unit written' "$BUILD/$t.log" | head -20 >&2
  done
  exit 1
fi
