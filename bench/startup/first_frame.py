#!/usr/bin/env python3
"""Launch to the first frame of the start screen, for the desktop game.

    first_frame.py BUILD_DIR [runs] [--against OTHER_BUILD_DIR] [-- extra lanebeat options]

Starts BUILD_DIR/src/app/lanebeat N times (default 10) with the dummy video
and audio drivers (SDL_VIDEODRIVER from the environment wins: x11 under
xvfb-run) and a fresh data folder each time (a first launch), with
bench/startup/first_frame_shim.so preloaded; the shim stops the game as the
start screen's first frame is presented and prints the time since the
launch. Prints each run and the median, minimum and maximum. With
--against, the other build's game runs between each of these (its own
shim), so both see the same load on a shared machine; the load average is
printed before and after."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

args = sys.argv[1:]
extra = args[args.index("--") + 1:] if "--" in args else []
args = args[:args.index("--")] if "--" in args else args
against = None
if "--against" in args:
    i = args.index("--against")
    against = os.path.abspath(args[i + 1])
    del args[i:i + 2]
builds = [os.path.abspath(args[0]) if args else "build"] + ([against] if against else [])
runs = int(args[1]) if len(args) > 1 else 10
for build in builds:
    if not os.path.exists(os.path.join(build, "bench", "first_frame_shim.so")):
        sys.exit("no %s/bench/first_frame_shim.so: build the benchmarks first" % build)


def launch(build, label):
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "dummy"),
                   SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"),
                   LD_PRELOAD=os.path.join(build, "bench", "first_frame_shim.so"))
        env["LB_LAUNCH_NS"] = str(time.clock_gettime_ns(time.CLOCK_MONOTONIC))
        p = subprocess.run([os.path.join(build, "src", "app", "lanebeat"), "--data-dir", data] + extra,
                           env=env, capture_output=True, text=True, timeout=60)
        ms = [float(l.split()[1]) for l in p.stderr.splitlines() if l.startswith("first-frame-ms ")]
        if not ms:
            sys.exit("%s: no start-screen frame (exit %d):\n%s" % (label, p.returncode, p.stderr))
        return ms[0]


print("load average before: %.1f %.1f %.1f" % os.getloadavg())
times = {b: [] for b in builds}
for i in range(runs):
    for b in builds:
        ms = launch(b, "%s run %d" % (b, i + 1))
        times[b].append(ms)
        print("run %2d %s: %.1f ms" % (i + 1, b, ms))
print("load average after: %.1f %.1f %.1f" % os.getloadavg())
for b in builds:
    t = times[b]
    print("launch to the start screen's first frame (%s): median %.1f ms, min %.1f, max %.1f over %d runs"
          % (b, statistics.median(t), min(t), max(t), len(t)))
