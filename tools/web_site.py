#!/usr/bin/env python3
"""Lays out the browser build (called by tools/web.sh).

  web_site.py stage --content DIR --boot DIR --site DIR
      the boot bundle to preload (what the loading screen needs: fonts cut
      to the scripts a phone shows, pictures re-encoded smaller), the rest
      for the site (songs' music and pictures, the menus' music, backdrop
      and discs), and bundles.json naming what is fetched later, what comes
      with it and what is fetched as soon as the boot is here
  web_site.py site --game DIR --page DIR --site DIR --content DIR
      the built game, the page, its icons and the service worker
"""
import argparse
import filecmp
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys

CACHE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build-web", "cache")


def fail(msg):
    sys.exit("web_site.py: " + msg)


def put(data_or_src, dst):
    """Writes only what changed, so the link is not redone for nothing."""
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    if isinstance(data_or_src, bytes):
        if os.path.exists(dst) and open(dst, "rb").read() == data_or_src:
            return
        with open(dst, "wb") as f:
            f.write(data_or_src)
    else:
        if os.path.exists(dst) and filecmp.cmp(data_or_src, dst, shallow=False):
            return
        shutil.copyfile(data_or_src, dst)


def ogg_pages(data, where):
    at = 0
    while at < len(data):
        if data[at:at + 4] != b"OggS" or at + 27 > len(data):
            fail(f"{where}: not an Ogg file at byte {at}")
        granule = struct.unpack_from("<q", data, at + 6)[0]
        nseg = data[at + 26]
        body = sum(data[at + 27:at + 27 + nseg])
        end = at + 27 + nseg + body
        if end > len(data):
            fail(f"{where}: cut short at byte {at}")
        yield granule, data[at:end]
        at = end


def ogg_stub(path):
    """The header pages and the last page: a file whose length reads like the original's."""
    data = open(path, "rb").read()
    pages = list(ogg_pages(data, path))
    head = []
    for granule, page in pages:
        if granule != 0:
            break
        head.append(page)
    if not head or len(head) == len(pages):
        fail(f"{path}: no audio pages after the headers")
    return b"".join(head) + pages[-1][1]


# Pictures only song scenes draw: fetched with a song's music, when it is
# chosen. The test advertisements' pictures come when one is first drawn, and
# so does the loading screen's backdrop: the "tap to play" card covers that
# screen, and its fifth of the boot would hold the card back.
SONG_ART = ("opponent_", "player_", "receptor_", "arrow_", "hold_bar", "lane_", "target_line", "slider_", "count_")
LATER_ART = ("ad_", "rate_panel", "bg_loading")
# The menus' music and what the menu screens draw (the logo the loading
# screen shows too, under the "tap to play" card):
# fetched once the boot is here (while the game starts), and the start screen
# waits for them as a song waits for its music.
MENU_MUSIC = "music/menu.ogg"
MENU_ART = ("disc_", "bg_menu", "logo")
# What a phone draws: Latin, Greek and Cyrillic, punctuation, arrows and a
# few symbols (the game's own texts are ASCII).
FONT_UNICODES = ("U+0020-007E,U+00A0-017F,U+0370-03FF,U+0400-04FF,U+2000-206F,U+20AC,U+2122,U+2190-21FF,U+2212,"
                 "U+25A0-25FF,U+2605-2606,U+266A-266B,U+2713-2717,U+FFFD")


def cached(kind, src, make):
    """The product of make(src, out) for src's bytes, kept in build-web/cache."""
    digest = hashlib.sha1(kind.encode() + open(src, "rb").read()).hexdigest()
    out = os.path.join(CACHE_DIR, digest + os.path.splitext(src)[1])
    if not os.path.exists(out):
        os.makedirs(CACHE_DIR, exist_ok=True)
        tmp = out + ".tmp" + os.path.splitext(src)[1]
        make(src, tmp)
        os.replace(tmp, out)
    return out


def smaller_png(src, out):
    shutil.copyfile(src, out)
    subprocess.run(["optipng", "-quiet", "-o2", "-strip", "all", out], check=True)


def font_subset(src, out):
    subprocess.run(["pyftsubset", src, "--unicodes=" + FONT_UNICODES, "--layout-features=*", "--no-hinting",
                    "--notdef-outline", "--output-file=" + out], check=True)


def stage(a):
    content, boot, site = a.content, a.boot, a.site
    if not os.path.isfile(os.path.join(content, "levels.json")):
        fail(f"{content} is not a built content folder (no levels.json)")
    levels = json.load(open(os.path.join(content, "levels.json")))
    lazy = {}
    wanted = set()
    song_art, menu_art = [], []
    for dirpath, _, files in os.walk(content):
        for name in files:
            src = os.path.join(dirpath, name)
            rel = os.path.relpath(src, content).replace(os.sep, "/")
            if rel.startswith("CMakeFiles/") or name.endswith(".cmake") or name == "CTestTestfile.cmake":
                continue
            dst = os.path.join(boot, "content", rel)
            parts = rel.split("/")
            later = (len(parts) == 3 and parts[0] == "songs" and name.endswith(".ogg")) or rel == MENU_MUSIC
            if parts[0] == "art" and name.endswith(".png"):
                src = cached("png", src, smaller_png)
                later = name.startswith(SONG_ART + LATER_ART + MENU_ART + ("stage_",))
                if name.startswith(SONG_ART): song_art.append(rel)
                if name.startswith(MENU_ART): menu_art.append(rel)
            elif parts[0] == "fonts" and name.endswith((".ttf", ".otf")):
                src = cached("font " + FONT_UNICODES, src, font_subset)
            if later:
                # On the site, fetched when needed; music leaves a stub in the
                # bundle (its first and last Ogg pages, enough to read its length).
                if name.endswith(".ogg"):
                    wanted.add(os.path.abspath(dst))
                    put(ogg_stub(src), dst)
                put(src, os.path.join(site, "content", rel))
                lazy[rel] = {"url": "content/" + rel, "bytes": os.path.getsize(src)}
            else:
                wanted.add(os.path.abspath(dst))
                put(src, dst)
    # A song's music is ready when its scene's pictures are too: the song's
    # own ones and its stage (free play's, and its story level's).
    needs = {}
    for rel in lazy:
        parts = rel.split("/")
        if parts[0] == "songs":
            stages = ["art/stage_freeplay.png"] + ["art/%s.png" % lv["background"] for lv in levels.get("levels", [])
                                                   if parts[1] in lv.get("songs", []) and lv.get("background")]
            needs[rel] = sorted(song_art) + [s for s in stages if s in lazy]
    needs[MENU_MUSIC] = sorted(menu_art)
    # Whatever an earlier build staged and this one does not.
    for dirpath, _, files in os.walk(boot):
        for name in files:
            p = os.path.abspath(os.path.join(dirpath, name))
            if p not in wanted:
                os.remove(p)
    # The files' list beside the bundle: the link depends on it, so a file
    # leaving the bundle packs it again (the other files are unchanged).
    put("\n".join(sorted(os.path.relpath(p, os.path.abspath(boot)) for p in wanted)).encode() + b"\n",
        os.path.abspath(boot).rstrip(os.sep) + ".list")
    prefetch = [MENU_MUSIC]
    for rel in prefetch:
        if rel not in lazy:
            fail(f"{content} has no {rel}")
    put(json.dumps({"lazy": lazy, "needs": needs, "prefetch": prefetch}, indent=1, sort_keys=True).encode() + b"\n",
        os.path.join(site, "bundles.json"))


def site(a):
    out = a.site
    for name in ("lanebeat.js", "lanebeat.wasm", "lanebeat.data"):
        src = os.path.join(a.game, name)
        if not os.path.isfile(src):
            fail(f"{src} was not built")
        put(src, os.path.join(out, name))
    icon = os.path.join(a.content, "art", "disc_freeplay.png")
    # The maskable one keeps the disc inside the middle 80 %, the circle a
    # launcher's mask never cuts into.
    for name, px, disc in (("icon-32", 32, 32), ("icon-192", 192, 192), ("icon-512", 512, 512), ("icon-maskable-512", 512, 400)):
        dst = os.path.join(out, name + ".png")
        if not os.path.exists(dst) or os.path.getmtime(dst) < os.path.getmtime(icon):
            subprocess.run(["convert", icon, "-resize", f"{disc}x{disc}", "-background", "#1b1030",
                            "-gravity", "center", "-extent", f"{px}x{px}", dst], check=True)
    # What the worker keeps of a build (the large icon is the launcher's, fetched when installing).
    boot = ["./", "manifest.webmanifest", "lanebeat.js", "lanebeat.wasm", "lanebeat.data", "bundles.json", "icon-32.png", "icon-192.png"]
    version = hashlib.sha1()
    for name in ["index.html", "icon-512.png", "icon-maskable-512.png"] + boot[1:]:
        p = os.path.join(out, name) if os.path.exists(os.path.join(out, name)) else os.path.join(a.page, name)
        version.update(open(p, "rb").read())
    for name in ("index.html", "manifest.webmanifest", "sw.js"):
        text = open(os.path.join(a.page, name), encoding="utf-8").read()
        text = text.replace("@VERSION@", version.hexdigest()[:12]).replace("@BOOT_FILES@", json.dumps(boot))
        put(text.encode(), os.path.join(out, name))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("stage")
    s.add_argument("--content", required=True)
    s.add_argument("--boot", required=True)
    s.add_argument("--site", required=True)
    s = sub.add_parser("site")
    s.add_argument("--game", required=True)
    s.add_argument("--page", required=True)
    s.add_argument("--site", required=True)
    s.add_argument("--content", required=True)
    a = p.parse_args()
    {"stage": stage, "site": site}[a.cmd](a)


if __name__ == "__main__":
    main()
