#!/bin/sh
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Extra arguments go to
# ctest (e.g. -R Routines to run some tests only).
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
