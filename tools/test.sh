#!/bin/sh
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, builds the browser version and
# tests it, then runs each fuzzer for a short while. Extra arguments go to
# ctest (e.g. -R Routines to run some tests only) and skip the browser build
# and the fuzzers.
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLB_SANITIZE=ON -DLB_BUILD_BENCH=OFF
cmake --build build-test -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --test-dir build-test --output-on-failure -j "$JOBS" "$@"

# The browser build (tools/web.sh, on the content just built) and its tests:
# node runner vs native traces, the game in headless Chromium. Skipped when a
# filter was given, or with LB_SKIP_WEB=1 for a quick local run (never in CI).
if [ $# -eq 0 ]; then
  if [ -n "$LB_SKIP_WEB" ] && [ -z "$CI" ]; then
    echo "web: skipped (LB_SKIP_WEB)"
  else
    LB_WEB_CONTENT=build-test/content ./tools/web.sh
    tests/web/run.sh build-test/src/app/lanebeat-sim build-test/content
  fi
fi

# A short run of every fuzzer on the parsers of content, scripts and saved
# progress (tools/fuzz.sh, clang, build-fuzz). Skipped when a filter was
# given; LB_FUZZ_SECONDS sets the time per fuzzer, 0 skips it.
if [ $# -eq 0 ] && [ "${LB_FUZZ_SECONDS:-15}" != 0 ]; then
  ./tools/fuzz.sh "${LB_FUZZ_SECONDS:-15}"
fi
