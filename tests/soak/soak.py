#!/usr/bin/env python3
"""Soak run of lanebeat-sim: many songs back to back in one process.

  soak.py script --content DIR --songs N --seed S [-o FILE]   write a script
  soak.py check  --content DIR --trace FILE --data-dir DIR    check saved progress
  soak.py run    --sim BIN --content DIR --songs N --seed S --work DIR

The script generator keeps its own model of the game (where each line leaves
the player, which songs are owned, a lower bound on the coins) so that every
click it writes names a button that is really there. Outcomes are made
certain rather than guessed: the runner's bot (--autoplay) wins any song left
alone, and a burst of presses before the first player note arrives, with
nothing to hit, always loses it at the miss limit.

Every in-song line is bound to the song scene's load (@scene:N+S), so a
burst that outlives the song does not shift the lines after it.
"""
import argparse
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import threading
import time
from pathlib import Path

START, FREEPLAY, STORY, WIN, LOSE = 1, 2, 3, 4, 5
FREEPLAY_OFFSET = 6
START_COINS = 100
COINS_KEY = "Ci888"
# Free-play song keys in catalog order (index 0 = tutorial); the store names
# them in src/state/player_prefs_controller.h.
FREEPLAY_KEYS = ["fTgeru88", "fzeNNN", "fezFE880", "fezz88", "ezed88", "Mfde8fe", "DEdL04",
                 "ED77dBfe", "DEzs50", "DEe848zza", "mfierj04", "dzedz", "88edez", "08Bfefez"]

MISS_PERCENT = 20


def countdown(bpm):
    """Scene load to music start: three counts on the beat (every other beat
    above 140 BPM), and a little more."""
    step = 60.0 / bpm if bpm > 0 else 0.5
    return 3 * (2 * step if bpm > 140 else step) + 0.2


# --- content ------------------------------------------------------------------

def load_content(content):
    content = Path(content)
    levels = json.loads((content / "levels.json").read_text())
    songs = []
    for sid in levels["songs"]:
        folder = content / "songs" / sid
        sj = json.loads((folder / "song.json").read_text())
        player = json.loads((folder / sj["player_chart"]).read_text())["notes"]
        opponent = json.loads((folder / sj["opponent_chart"]).read_text())["notes"]
        songs.append({
            "id": sid, "price": sj["price"], "notes": len(player), "count": countdown(sj["bpm"]),
            "first": min(n["Delay"] for n in player),
            "last": max(n["Delay"] for n in player + opponent),
        })
    story = []
    for lv in levels["levels"]:
        story.append([next(i for i, s in enumerate(songs) if s["id"] == sid) for sid in lv["songs"]])
    return songs, story


# --- script generator -----------------------------------------------------------

class Gen:
    def __init__(self, songs, story, seed):
        self.songs, self.story, self.rng = songs, story, random.Random(seed)
        self.lines = []
        self.owned = {0}
        self.coins_lb = START_COINS       # coins the player surely has
        self.ads = "complete"
        self.where = START                # scene the next line starts from
        self.visits = 0                   # song scene loads that start a song
        self.results = []                 # expected result scenes, in order
        self.virtual = 0.0                # rough length of the run

    def line(self, at, action):
        self.lines.append(f"{at} {action}")

    def at(self, scene, offset, action):
        self.line(f"@scene:{scene}+{offset:.3f}", action)

    # A click that leaves the scene. The plain line after it makes the next
    # scene-bound line wait for a load after this moment, even of the same
    # scene index again (restart, next song, a second win).
    def nav(self, scene, offset, action):
        self.at(scene, offset, action)
        self.line("+0", f"ads {self.ads}")

    def set_ads(self, scene, offset, mode):
        self.ads = mode
        self.at(scene, offset, f"ads {mode}")

    def stray_taps(self, scene, lo, hi, count):
        for _ in range(count):
            self.at(scene, self.rng.uniform(lo, hi), f"tap {self.rng.randint(1, 4)}")

    # Menus: from wherever we are to a song scene. Returns (scene, song, try, story level or None).
    def to_a_song(self):
        r = self.rng
        if self.where == START:
            if r.random() < 0.2:
                return self.story_level()
            self.nav(START, 1.0 + r.random(), "click Free_Play_Button")
            self.where = FREEPLAY
            self.virtual += 3
        if self.where == STORY:
            self.nav(STORY, 1.0, "click Back_Button")
            self.where = START
            self.virtual += 2
            return self.to_a_song()
        # Free play screen.
        t = 1.0
        if r.random() < 0.3:
            self.stray_taps(FREEPLAY, 0.3, 0.9, r.randint(1, 3))
        if r.random() < 0.15:
            # Into the background and back; an app-open ad may show on return.
            self.at(FREEPLAY, t, "app-pause")
            self.at(FREEPLAY, t + 1.0, "app-resume")
            t += 3.5
        for i, s in enumerate(self.songs):
            if i not in self.owned and s["price"] <= self.coins_lb and r.random() < 0.5:
                self.at(FREEPLAY, t, f"click Buy_Song_{i}")
                self.owned.add(i)
                self.coins_lb -= s["price"]
                t += 0.4
        locked = [i for i in range(1, len(self.songs)) if i not in self.owned]
        if locked and r.random() < 0.1:
            # A try whose video is skipped or never shown leaves us on the list.
            self.set_ads(FREEPLAY, t, r.choice(["skip", "decline"]))
            self.at(FREEPLAY, t + 0.2, f"click Try_Song_{r.choice(locked)}")
            t += 2.5
        if locked and r.random() < 0.2:
            song = r.choice(locked)
            self.set_ads(FREEPLAY, t, "complete")
            self.nav(FREEPLAY, t + 0.2, f"click Try_Song_{song}")
            self.virtual += t + 4
            return FREEPLAY_OFFSET + song, song, True, None
        song = r.choice(sorted(self.owned))
        self.nav(FREEPLAY, t, "click Play_Tutorial" if song == 0 else f"click Play_Song_{song}")
        self.virtual += t + 2
        return FREEPLAY_OFFSET + song, song, False, None

    def story_level(self):
        r = self.rng
        self.nav(START, 1.0 + r.random(), "click Story_Mode_Button")
        self.where = STORY
        open_levels = [k for k, songs in enumerate(self.story) if k == 0 or all(i in self.owned for i in songs)]
        level = r.choice(open_levels)
        t = 1.0
        for _ in range(level):
            self.at(STORY, t, "click Level_Right_Button")
            t += 0.3
        for _ in range(r.randint(0, 2)):
            self.at(STORY, t, "click Difficulty_Right_Button")
            t += 0.3
        self.nav(STORY, t, "click Start_Level_Button")
        self.virtual += t + 4
        scene = FREEPLAY_OFFSET if level == 0 else FREEPLAY_OFFSET + len(self.songs) + level - 1
        return scene, None, False, level

    def charts_of(self, song, level):
        return [self.songs[song]] if level is None else [self.songs[i] for i in self.story[level]]

    # One song from its scene load to the screen after it.
    def play(self, scene, song, is_try, level):
        r = self.rng
        self.visits += 1
        charts = self.charts_of(song, level)
        first_note = charts[0]["count"] + charts[0]["first"]
        length = charts[0]["count"] + sum(c["last"] for c in charts) + 10
        self.virtual += length
        plan = r.choices(["win", "lose", "quit", "restart"], [50, 30, 10, 10])[0]
        if is_try and plan == "restart":
            plan = "win"   # a try cannot be restarted
        if plan == "lose":
            # Nothing to hit this early, so every press is a miss.
            total = sum(c["notes"] for c in charts)
            presses = min(160, total * MISS_PERCENT // 100 * 3 // 2 + 12)
            start = charts[0]["count"] + 0.5
            assert start + presses * 0.025 < first_note - 1.0, "no room to lose before the first note"
            for i in range(presses):
                self.at(scene, start + i * 0.025, f"tap {1 + i % 4}")
            self.virtual -= length - first_note
            return self.lost(scene, song, is_try, level)
        # Pauses and background trips well inside the song, one at a time.
        # Stray presses stay well under the miss limit: one can cost two
        # misses (a wrong press, then the bot finds its note taken).
        limit = max(1, sum(c["notes"] for c in charts) * MISS_PERCENT // 100)
        strays = (limit - 1) // 2
        t = r.uniform(1.0, 4.0)
        window = charts[0]["count"] + 0.5 * charts[0]["last"]
        while t < window and r.random() < 0.6:
            kind = r.choice(["pause", "app", "taps"])
            if kind == "pause":
                self.at(scene, t, "pause-button")
                wait = r.uniform(2.0, 4.0)
                if r.random() < 0.3:
                    self.at(scene, t + 1.5, "click Vibrator_Button")
                self.at(scene, t + wait, "click Resume_Button")
                t += wait
            elif kind == "app":
                self.at(scene, t, "app-pause")
                self.at(scene, t + 1.0, "app-resume")
                self.at(scene, t + 3.0, "click Resume_Button")
                t += 3.0
            elif plan == "win" and strays > 0:
                n = r.randint(1, min(2, strays))
                strays -= n
                self.stray_taps(scene, t, t + 2, n)
            t += r.uniform(1.0, 6.0)
            self.virtual += 3
        if plan in ("quit", "restart"):
            self.at(scene, t, "pause-button")
            if plan == "quit":
                self.nav(scene, t + 2.0, "click Menu_Button")
                self.where = START
                self.virtual -= length - t
                return None
            self.nav(scene, t + 2.0, "click Restart_Button")
            self.virtual -= length - t
            return scene, song, is_try, level
        return self.won(scene, song, is_try, level)

    def result_screen_trip(self, scene):
        # Into the background while the result screen's interstitial is up.
        if self.rng.random() < 0.15:
            self.at(scene, 0.5, "app-pause")
            self.at(scene, 1.2, "app-resume")

    def won(self, scene, song, is_try, level):
        r = self.rng
        self.results.append(WIN)
        self.result_screen_trip(WIN)
        self.coins_lb += 20 * sum(c["notes"] for c in self.charts_of(song, level))
        if r.random() < 0.5:
            self.set_ads(WIN, 2.5, r.choice(["complete", "complete", "skip", "decline"]))
            self.at(WIN, 3.0, "click Claim_Button")
        self.virtual += 7
        nxt = None if song is None else song + 1
        has_next = level is None and not is_try and nxt < len(self.songs) and nxt in self.owned
        if has_next and r.random() < 0.5:
            self.nav(WIN, 5.5, "click Next_Button")
            return FREEPLAY_OFFSET + nxt, nxt, False, None
        if level is None and not has_next and r.random() < 0.5:
            self.nav(WIN, 5.5, "click Next_Button")   # nothing next: back to the list
            self.where = FREEPLAY
            return None
        self.nav(WIN, 5.5, "click Win_Home_Button")
        self.where = START
        return None

    def lost(self, scene, song, is_try, level):
        r = self.rng
        self.results.append(LOSE)
        self.result_screen_trip(LOSE)
        self.virtual += 7
        choice = r.choice(["continue", "replay", "menu"]) if not is_try else r.choice(["replay", "menu"])
        if choice == "continue":
            mode = r.choice(["complete", "complete", "skip", "decline"])
            self.set_ads(LOSE, 2.5, mode)
            if mode == "complete":
                self.nav(LOSE, 3.0, "click Continue_Button")
                # Back into the song from where it was lost; the bot wins it.
                charts = self.charts_of(song, level)
                self.virtual += charts[0]["count"] + sum(c["last"] for c in charts)
                return self.won(scene, song, is_try, level)
            self.at(LOSE, 3.0, "click Continue_Button")   # no video, no continue
            choice = "menu"
        if choice == "replay" and not is_try:
            self.nav(LOSE, 5.5, "click Replay_Button")
            return scene, song, is_try, level
        # A lost try goes back to the list from either button.
        self.nav(LOSE, 5.5, "click Replay_Button" if choice == "replay" else "click Lose_Menu_Button")
        if is_try:
            self.where = FREEPLAY if choice == "replay" else START
        else:
            self.where = FREEPLAY if level is None else STORY
        return None

    def generate(self, count):
        nxt = None
        while self.visits < count:
            if nxt is None:
                nxt = self.to_a_song()
            nxt = self.play(*nxt)
        # Finish in a menu, whatever came last.
        self.line("+2", f"ads {self.ads}")
        return self.lines


def make_script(content, songs_count, seed):
    songs, story = load_content(content)
    g = Gen(songs, story, seed)
    lines = g.generate(songs_count)
    head = [f"# lanebeat soak: {songs_count} songs, seed {seed}",
            f"# expect songs={g.visits} results={''.join('W' if x == WIN else 'L' for x in g.results)}",
            f"# seconds={int(g.virtual * 1.3 + 120)}"]
    return "\n".join(head + lines) + "\n", g


# --- checks -------------------------------------------------------------------

class Failure(Exception):
    pass


def trace_events(path):
    with open(path) as f:
        for line in f:
            if line.startswith("{"):
                yield json.loads(line)


def check(content, trace, data_dir, expect=None):
    """Saved progress against what the player was shown. Returns a summary dict."""
    songs, levels = load_content(content)
    db_file = Path(data_dir) / "progress.db"
    if not db_file.is_file():
        raise Failure(f"{db_file}: no progress file")
    db = sqlite3.connect(f"file:{db_file}?mode=ro", uri=True)
    try:
        ok = db.execute("PRAGMA integrity_check").fetchone()[0]
        if ok != "ok":
            raise Failure(f"{db_file}: integrity check says {ok}")
        schema = db.execute("SELECT type, name FROM sqlite_schema ORDER BY name").fetchall()
        if [n for _, n in schema] != ["prefs", "sqlite_autoindex_prefs_1"]:
            raise Failure(f"{db_file}: unexpected objects {schema}")
        saved = dict(db.execute("SELECT key, value FROM prefs").fetchall())
    finally:
        db.close()

    last_write = {}
    coin_writes = []
    payouts = []                 # shown on each result screen, claims included
    scene = None
    song_loads = 0
    results = []
    for e in trace_events(trace):
        ev = e["ev"]
        if ev == "scene":
            scene = e["index"]
            if scene in (WIN, LOSE):
                payouts.append(0)
                results.append("W" if scene == WIN else "L")
            elif scene >= FREEPLAY_OFFSET:
                song_loads += 1
        elif ev == "label" and e["object"] == "Coins_Reward_Text" and scene in (WIN, LOSE):
            payouts[-1] = int(e["text"])
        elif ev == "store":
            last_write[e["key"]] = e["value"]
            if e["key"] == COINS_KEY:
                coin_writes.append(e["value"])
        elif ev == "log" and e["level"] == "error":
            raise Failure(f"{trace}: the game logged an error at t={e['t']}: {e['text']}")

    # What the file holds is exactly what the game wrote last, key by key.
    if saved != last_write:
        diff = {k: (saved.get(k), last_write.get(k)) for k in set(saved) | set(last_write)
                if saved.get(k) != last_write.get(k)}
        raise Failure(f"{db_file}: differs from the trace's last writes (file, trace): {diff}")
    owned = [i for i in range(1, len(songs)) if FREEPLAY_KEYS[i] in saved]
    spent = sum(songs[i]["price"] for i in owned)
    earned = sum(payouts)
    coins = saved.get(COINS_KEY)
    if coin_writes[:1] != [START_COINS]:
        raise Failure(f"the first coin balance written is {coin_writes[:1]}, not {START_COINS}")
    if coins != START_COINS + earned - spent:
        raise Failure(f"{db_file}: {COINS_KEY} = {coins}, but {START_COINS} + {earned} shown on result "
                      f"screens - {spent} for songs {owned} = {START_COINS + earned - spent}")
    # Each purchase was charged once, at its price.
    drops = sorted(b - a for a, b in zip(coin_writes, coin_writes[1:]) if b < a)
    if drops != sorted(-songs[i]["price"] for i in owned):
        raise Failure(f"coin decreases {drops} do not match the prices of the owned songs {owned}")
    summary = {"coins": coins, "earned": earned, "spent": spent, "owned": owned,
               "song_loads": song_loads, "results": "".join(results)}
    if expect:
        # A last win's Next may start one more song that the bot plays out.
        if not summary["results"].startswith(expect["results"]):
            raise Failure(f"results {summary['results']} differ from the script's plan {expect['results']}")
    return summary


# --- running ------------------------------------------------------------------

def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def run(args):
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    data = work / "data"
    if data.exists():
        shutil.rmtree(data)
    text, gen = make_script(args.content, args.songs, args.seed)
    script = work / "soak.txt"
    script.write_text(text)
    trace = work / "trace.jsonl"
    seconds = int(text.split("# seconds=")[1].split()[0])
    cmd = [args.sim, "--content", args.content, "--data-dir", str(data), "--script", str(script),
           "--autoplay", "--seed", str(args.seed), "--seconds", str(seconds), "--trace", str(trace)]
    print("soak:", " ".join(cmd), flush=True)
    env = dict(os.environ)
    # A small quarantine keeps freed memory from looking like growth.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1:quarantine_size_mb=16")
    began = time.monotonic()
    proc = subprocess.Popen(cmd, stderr=subprocess.PIPE, text=True, env=env)
    samples = []

    def sample():
        while proc.poll() is None:
            kib = rss_kib(proc.pid)
            if kib:
                samples.append((time.monotonic() - began, kib))
            time.sleep(0.2)
    sampler = threading.Thread(target=sample)
    sampler.start()
    err = proc.communicate()[1]
    sampler.join()
    wall = time.monotonic() - began
    sys.stderr.write(err[-4000:])
    if proc.returncode != 0:
        raise Failure(f"lanebeat-sim exited with status {proc.returncode}")
    if "the run ended before script line" in err:
        raise Failure("the run ended before the script did")
    expect = {"results": text.split("results=")[1].split()[0] if "results=" in text else ""}
    summary = check(args.content, trace, data, expect)

    # The file reads back in a fresh run with the same balance.
    again = subprocess.run([args.sim, "--content", args.content, "--data-dir", str(data), "--seconds", "2",
                            "--quiet"], stderr=subprocess.PIPE, text=True, env=env)
    if again.returncode != 0 or f"coins={summary['coins']}" not in again.stderr:
        raise Failure(f"a second run does not start from the saved coins: {again.stderr.strip()}")

    print(f"soak: {gen.visits} songs ({summary['song_loads']} song scene loads), results {summary['results']}")
    print(f"soak: coins {summary['coins']} = {START_COINS} + {summary['earned']} earned - {summary['spent']} "
          f"for songs {summary['owned']}; file and trace agree")
    if samples:
        # Songs load and free their music, so RSS swings within a song; the
        # floor of each tenth of the run (menus between songs) shows growth.
        tenth = max(1, len(samples) // 10)
        floors = [min(k for _, k in samples[i:i + tenth]) // 1024 for i in range(0, len(samples), tenth)][:10]
        print(f"soak: RSS floor per tenth of the run (MiB): {floors}; "
              f"max {max(k for _, k in samples) // 1024} MiB; {wall:.1f} s wall")
        if args.max_growth_mib is not None and len(floors) >= 3:
            growth = floors[-1] - floors[1]
            if growth > args.max_growth_mib:
                raise Failure(f"RSS floor grew by {growth} MiB from the second tenth of the run to the last")
    print("soak: ok")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("script")
    s.add_argument("--content", required=True)
    s.add_argument("--songs", type=int, default=100)
    s.add_argument("--seed", type=int, default=1)
    s.add_argument("-o", "--output")
    c = sub.add_parser("check")
    c.add_argument("--content", required=True)
    c.add_argument("--trace", required=True)
    c.add_argument("--data-dir", required=True)
    r = sub.add_parser("run")
    r.add_argument("--sim", required=True)
    r.add_argument("--content", required=True)
    r.add_argument("--songs", type=int, default=100)
    r.add_argument("--seed", type=int, default=1)
    r.add_argument("--work", required=True)
    r.add_argument("--max-growth-mib", type=int, default=None,
                   help="fail when RSS grows more than this over the second half")
    a = ap.parse_args()
    try:
        if a.cmd == "script":
            text, _ = make_script(a.content, a.songs, a.seed)
            (open(a.output, "w") if a.output else sys.stdout).write(text)
        elif a.cmd == "check":
            print(check(a.content, a.trace, a.data_dir))
        else:
            run(a)
    except Failure as f:
        print(f"soak: FAILED: {f}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
