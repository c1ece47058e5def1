#!/usr/bin/env python3
"""A songs folder of N synthetic songs, and the runner's start against it.

    bench/songs_folder.py make DIR [--songs 3000]
    bench/songs_folder.py measure --sim build/src/app/lanebeat-sim --songs DIR [--runs 5]
    bench/songs_folder.py measure --sim before=/tmp/before/build/src/app/lanebeat-sim \\
                                  --sim after=build/src/app/lanebeat-sim --songs DIR \\
                                  [--content build/content]

`make` writes DIR/song_0000 ... each with a small .sm chart (a title,
artist and tempo of its own, three difficulties) and a short silent Ogg
Vorbis file (sox). `measure` times, side by side in one run, the runner's
start screen (`--until scene:1`) and free play listed (opened from the start
screen, 1.2 s of virtual time) without a songs folder, on a first launch (no
index: every folder is read) and on a second launch (the index in the data
folder), and prints the peak memory of each; given several builds it runs
them interleaved, round by round.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

def chart(i, rng):
    bpm = rng.choice([90, 100, 120, 128, 140, 150, 174])
    out = [f"#TITLE:Synthetic {i:04d};", f"#ARTIST:Bench Band {i % 97};", "#MUSIC:music.ogg;",
           "#OFFSET:0;", f"#BPMS:0={bpm};", "#SAMPLESTART:4;", "#SAMPLELENGTH:6;"]
    beats = int(18 * bpm / 60) // 4 * 4   # music is 24 s; charts end well inside it
    for name, meter, step in (("Easy", 2, 4), ("Medium", 5, 2), ("Hard", 8, 1)):
        out.append(f"#NOTES:dance-single::{name}:{meter}::")
        rows = []
        for b in range(beats):
            # Two phrases with a bar of rest between, like the game's songs.
            on = b >= 4 and (b // 8) % 2 == 0 and b % step == 0
            rows.append("".join("1" if on and lane == (b + i) % 4 else "0" for lane in range(4)))
            if b % 4 == 3:
                rows.append(",")
        out.append("\n".join(rows).rstrip(",") + ";")
    return "\n".join(out) + "\n"

def make(args):
    os.makedirs(args.dir, exist_ok=True)
    music = os.path.join(args.dir, ".silent.ogg")
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-C", "-1", music, "trim", "0", "24"], check=True)
    rng = random.Random(1)
    for i in range(args.songs):
        d = os.path.join(args.dir, f"song_{i:04d}")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "song.sm"), "w") as f:
            f.write(chart(i, rng))
        shutil.copyfile(music, os.path.join(d, "music.ogg"))
    os.remove(music)
    print(f"{args.songs} songs in {args.dir}")

FREE_PLAY = "@scene:1+0.5 click Free_Play_Button\n"

CONTENT = []   # --content DIR for every build, when given

def run(sim, data, songs, script=None):
    cmd = ["/usr/bin/time", "-f", "%M", sim, "--data-dir", data, "--quiet"] + CONTENT
    # The start screen, or free play listed (its first frames: the songs read).
    cmd += ["--script", script, "--seconds", "1.2"] if script else ["--until", "scene:1"]
    if songs:
        cmd += ["--songs", songs]
    t = time.perf_counter()
    p = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.perf_counter() - t
    if p.returncode != 0:
        sys.exit(p.stderr)
    return elapsed, int(p.stderr.strip().splitlines()[-1])

def measure(args):
    if args.content:
        CONTENT[:] = ["--content", args.content]
    work = tempfile.mkdtemp(prefix="lb_songs_bench_")
    try:
        script = os.path.join(work, "free_play.txt")
        with open(script, "w") as f:
            f.write(FREE_PLAY)
        sims = [s.split("=", 1) if "=" in s else [s, s] for s in args.sim]
        rows = {}
        def add(name, key, value):
            rows.setdefault((name, key), []).append(value)
        # Interleaved: every build's runs of one round before the next round.
        for r in range(args.runs):
            for name, sim in sims:
                tag = f"{r}_{len(rows)}"
                add(name, "no songs folder: start screen", run(sim, os.path.join(work, "p" + tag), None))
                add(name, "no songs folder: free play", run(sim, os.path.join(work, "q" + tag), None, script))
                data = os.path.join(work, "d" + tag)
                add(name, "first launch: start screen", run(sim, data, args.songs))   # no index yet
                add(name, "second launch: start screen", run(sim, data, args.songs))
                data = os.path.join(work, "e" + tag)
                add(name, "first launch: free play listed", run(sim, data, args.songs, script))
                add(name, "second launch: free play listed", run(sim, data, args.songs, script))
                if r == 0 and name == sims[0][0]:
                    for f in os.listdir(data):
                        if f.startswith("songs-index"):
                            print(f"{name}: index file {f}: {os.path.getsize(os.path.join(data, f)) / 1024:.0f} KB")
        for name, _ in sims:
            print(f"--- {name}")
            med = {}
            for (n, key), values in rows.items():
                if n != name:
                    continue
                med[key] = statistics.median(v[0] for v in values)
                peak = max(v[1] for v in values)
                print(f"{key:34s} median {med[key] * 1000:8.1f} ms   peak memory {peak / 1024:6.1f} MB")
            for what in ("start screen", "free play listed"):
                base = med["no songs folder: " + ("start screen" if what == "start screen" else "free play")]
                print(f"second launch / no songs folder, {what}: {med['second launch: ' + what] / base:.2f}x")
    finally:
        shutil.rmtree(work)

def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    m = sub.add_parser("make")
    m.add_argument("dir")
    m.add_argument("--songs", type=int, default=3000)
    r = sub.add_parser("measure")
    r.add_argument("--sim", required=True, action="append",
                   help="the runner, or NAME=PATH; repeat to compare builds in one interleaved run")
    r.add_argument("--songs", required=True)
    r.add_argument("--runs", type=int, default=5)
    r.add_argument("--content", help="the content folder every build runs (default: each build's own)")
    args = ap.parse_args()
    make(args) if args.cmd == "make" else measure(args)

main()
