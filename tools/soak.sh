#!/bin/sh
# Soak test: SONGS songs (default 100) back to back in one lanebeat-sim run
# under AddressSanitizer, with a random script from SEED (default 1). Fails on
# a crash, a leak, RSS that keeps growing, or saved progress that does not
# match what the game showed. Builds the sanitizer build like tools/test.sh
# (LB_BUILD_DIR picks another folder, LB_JOBS the build's parallel jobs);
# work files go to $LB_BUILD_DIR/soak.
#
#   tools/soak.sh [songs] [seed]
set -e
cd "$(dirname "$0")/.."
SONGS=${1:-100}
SEED=${2:-1}
BUILD=${LB_BUILD_DIR:-build-test}
./tools/setup.sh
JOBS=${LB_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLB_SANITIZE=ON -DLB_BUILD_BENCH=OFF
# Everything, as tools/test.sh builds it: the runner and the content it plays
# (art, music, charts), so a fresh build folder soaks too.
cmake --build "$BUILD" -j "$JOBS"
[ -f "$BUILD/content/levels.json" ] || { echo "soak: no content was built in $BUILD/content" >&2; exit 1; }
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec python3 tests/soak/soak.py run --sim "$BUILD/src/app/lanebeat-sim" --content "$BUILD/content" \
  --songs "$SONGS" --seed "$SEED" --work "$BUILD/soak" --max-growth-mib 32
