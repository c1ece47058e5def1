#!/bin/sh
# Sets up the machine, builds the game and plays it. Arguments go to the
# game (see lanebeat --help). Without a display it says so; use
# xvfb-run -a tools/play.sh, or the headless runner build/src/app/lanebeat-sim.
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLB_BUILD_TESTS=OFF -DLB_BUILD_BENCH=OFF
cmake --build build -j "$JOBS"
if [ -x build/src/app/lanebeat ]; then
  exec build/src/app/lanebeat "$@"
fi
echo "The desktop game is not built yet; running the headless runner instead (lanebeat-sim --autoplay)." >&2
exec build/src/app/lanebeat-sim --autoplay --seconds 120 "$@"
