#!/usr/bin/env python3
"""Writes every game sprite as <out>/<name>.svg.

A file is only rewritten when its text changed, so the build re-rasterises
just the pictures whose drawing code actually moved.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True   # keep the source tree clean during builds
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import svgkit  # noqa: E402
import art_ui  # noqa: E402,F401
import art_chars  # noqa: E402,F401
import art_scenes  # noqa: E402,F401


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--expect", default="", help="comma-separated names the build wants")
    ap.add_argument("--only", default="", help="comma-separated names (for quick looks)")
    a = ap.parse_args()

    names = sorted(svgkit.SPRITES)
    if a.expect:
        want = set(x for x in a.expect.split(",") if x)
        have = set(names)
        if want != have:
            if want - have:
                print("art: no drawing for: " + " ".join(sorted(want - have)), file=sys.stderr)
            if have - want:
                print("art: drawn but not in the build list: " + " ".join(sorted(have - want)),
                      file=sys.stderr)
            return 1
    if a.only:
        names = [x for x in a.only.split(",") if x]

    os.makedirs(a.out, exist_ok=True)
    for nm in names:
        text = svgkit.SPRITES[nm](nm)
        dst = os.path.join(a.out, nm + ".svg")
        try:
            with open(dst, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        tmp = dst + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(tmp, dst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
