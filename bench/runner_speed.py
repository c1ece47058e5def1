#!/usr/bin/env python3
# runner_speed.py CONTENT N BIN... : the runner playing Storm Crown with autoplay to
# the win screen (112.0 s of game), binaries interleaved; median of N each,
# wall time and CPU time (user + system) of the whole process.
import resource, subprocess, sys, time, statistics
content, n, bins = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
wall = {b: [] for b in bins}
cpu = {b: [] for b in bins}
for i in range(n):
    for b in bins:
        r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        subprocess.run([b, "--content", content, "--scene", "12", "--autoplay", "--quiet", "--until", "scene:4"],
                       check=True, stderr=subprocess.DEVNULL)
        wall[b].append(time.perf_counter() - t0)
        r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[b].append(r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime)
for b in bins:
    w, c = statistics.median(wall[b]), statistics.median(cpu[b])
    print(f"{b}: wall {w*1000:.1f} ms = {112/w:.0f}x, cpu {c*1000:.1f} ms = {112/c:.0f}x real time")
