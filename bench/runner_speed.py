#!/usr/bin/env python3
# runner_speed.py CONTENT N [--until EVENT] BIN... : the runner playing Storm Crown
# with autoplay to the win screen (112.0 s of game), binaries interleaved; median
# of N each, wall time and CPU time (user + system) of the whole process.
# --until scene:1 times the start-up alone (to the start screen, no song).
import resource, subprocess, sys, time, statistics
content, n, bins = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
until, game = "scene:4", 112.0
if bins[:1] == ["--until"]:
    until, bins = bins[1], bins[2:]
args = ["--scene", "12", "--autoplay", "--quiet", "--until", until] if until == "scene:4" else ["--quiet", "--until", until]
wall = {b: [] for b in bins}
cpu = {b: [] for b in bins}
for i in range(n):
    for b in bins:
        r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        subprocess.run([b, "--content", content] + args, check=True, stderr=subprocess.DEVNULL)
        wall[b].append(time.perf_counter() - t0)
        r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[b].append(r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime)
for b in bins:
    w, c = statistics.median(wall[b]), statistics.median(cpu[b])
    if until == "scene:4":
        print(f"{b}: wall {w*1000:.1f} ms = {game/w:.0f}x, cpu {c*1000:.1f} ms = {game/c:.0f}x real time")
    else:
        print(f"{b}: until {until}: wall {w*1000:.1f} ms, cpu {c*1000:.1f} ms")
