#!/usr/bin/env python3
"""Launch to the first frame of the start screen, for the desktop game.

    first_frame.py BUILD_DIR [runs] [-- extra lanebeat options]

Starts BUILD_DIR/src/app/lanebeat N times (default 10) with the dummy video
and audio drivers and a fresh data folder each time (a first launch), with
bench/startup/first_frame_shim.so preloaded; the shim stops the game as the
start screen's first frame is presented and prints the time since the
launch. Prints each run and the median, minimum and maximum."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] != "--" else 10
extra = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
shim = os.path.join(build, "bench", "first_frame_shim.so")   # built with the benchmarks
if not os.path.exists(shim):
    sys.exit("no %s: build the benchmarks first" % shim)

times = []
for i in range(runs):
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "dummy"),
                   SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"), LD_PRELOAD=shim)
        env["LB_LAUNCH_NS"] = str(time.clock_gettime_ns(time.CLOCK_MONOTONIC))
        p = subprocess.run([os.path.join(build, "src", "app", "lanebeat"), "--data-dir", data] + extra,
                           env=env, capture_output=True, text=True, timeout=60)
        ms = [float(l.split()[1]) for l in p.stderr.splitlines() if l.startswith("first-frame-ms ")]
        if not ms:
            sys.exit("run %d: no start-screen frame (exit %d):\n%s" % (i + 1, p.returncode, p.stderr))
        times.append(ms[0])
        print("run %2d: %.1f ms" % (i + 1, ms[0]))
print("launch to the start screen's first frame: median %.1f ms, min %.1f, max %.1f over %d runs"
      % (statistics.median(times), min(times), max(times), len(times)))
