#!/usr/bin/env python3
"""A songs folder of N synthetic songs, and the runner's start against it.

    bench/songs_folder.py make DIR [--songs 3000]
    bench/songs_folder.py measure --sim build/src/app/lanebeat-sim --songs DIR [--runs 5]

`make` writes DIR/song_0000 ... each with a small .sm chart (a title,
artist and tempo of its own, three difficulties) and a short silent Ogg
Vorbis file (sox). `measure` times, side by side in one run, the runner's
start screen (`--until scene:1`) without a songs folder, on a first launch
(no index: every folder is read) and on second launches (the index in the
data folder), and prints the peak memory of each.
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

def run(sim, data, songs):
    cmd = ["/usr/bin/time", "-f", "%M", sim, "--data-dir", data, "--until", "scene:1", "--quiet"]
    if songs:
        cmd += ["--songs", songs]
    t = time.perf_counter()
    p = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.perf_counter() - t
    if p.returncode != 0:
        sys.exit(p.stderr)
    return elapsed, int(p.stderr.strip().splitlines()[-1])

def measure(args):
    work = tempfile.mkdtemp(prefix="lb_songs_bench_")
    try:
        plain, first, again = [], [], []
        for r in range(args.runs):
            plain.append(run(args.sim, os.path.join(work, f"plain{r}"), None))
            data = os.path.join(work, f"data{r}")
            first.append(run(args.sim, data, args.songs))   # no index yet
            again.append(run(args.sim, data, args.songs))   # the index from the launch before
        def show(name, rows):
            t = statistics.median(x[0] for x in rows)
            m = max(x[1] for x in rows)
            print(f"{name:32s} median {t * 1000:8.1f} ms   peak memory {m / 1024:6.1f} MB")
            return t
        base = show("no songs folder", plain)
        show("first launch (scan)", first)
        second = show("second launch (index)", again)
        print(f"second launch / no songs folder: {second / base:.2f}x")
        index = os.path.join(work, "data0", "songs-index.txt")
        if os.path.exists(index):
            print(f"index file: {os.path.getsize(index) / 1024:.0f} KB")
    finally:
        shutil.rmtree(work)

def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    m = sub.add_parser("make")
    m.add_argument("dir")
    m.add_argument("--songs", type=int, default=3000)
    r = sub.add_parser("measure")
    r.add_argument("--sim", required=True)
    r.add_argument("--songs", required=True)
    r.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    make(args) if args.cmd == "make" else measure(args)

main()
