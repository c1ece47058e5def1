"""Big pictures: stage backgrounds, menu/loading backgrounds, level discs and
the logo."""
import math
import random

from svgkit import (OUTLINE, LANES, sprite, svg, path, circle, rect, g, inked, limb,
                    lin_grad, rad_grad, blur, rgb, mix, lighten, darken, hexc, n, poly,
                    rounded_poly, star_points, rrect_d, circle_d, ellipse_d, stroke_text,
                    text_layout, GLYPHS)

SW, SH = 1600, 1920

THEMES = {
    # sky top/bottom, floor, floor edge, beam colours, crowd colour, rim light
    "stage_freeplay": dict(sky=("#2a0f5c", "#c2319e"), floor=("#3a1f66", "#1c0d38"),
                           edge="#ff5ac8", beams=("#ff81fc", "#43f2ff", "#ffe14a"),
                           crowd="#140726", rim="#ff81fc", speaker="#2b2140"),
    "stage_level0": dict(sky=("#07102e", "#2b3a8f"), floor=("#1d2a5c", "#0c1230"),
                         edge="#43f2ff", beams=("#43f2ff", "#7f8cff", "#ffffff"),
                         crowd="#050a1e", rim="#43f2ff", speaker="#1a2140"),
    "stage_level1": dict(sky=("#1a0424", "#4a0d4f"), floor=("#240a30", "#12041a"),
                         edge="#4aff6c", beams=("#4aff6c", "#ff81fc", "#43f2ff"),
                         crowd="#0c0212", rim="#4aff6c", speaker="#24122e"),
    "stage_level2": dict(sky=("#4a2a8a", "#ff8a5c"), floor=("#5a3a4a", "#2e1a2c"),
                         edge="#ffb13d", beams=("#ffd36b", "#ff6c76", "#ffffff"),
                         crowd="#24102a", rim="#ffb13d", speaker="#3a2440"),
}

FLOOR_Y = 1330      # top of the stage deck, where the singers stand
FRONT_Y = 1560      # front lip of the deck


def sky(t):
    return [rect(0, 0, SW, SH, fill="url(#sky)")]


def city_skyline(rnd, base_y, colour, window, lit=0.35, hmin=180, hmax=560, wmin=90, wmax=200):
    out = []
    x = -20
    wins = []
    while x < SW + 20:
        w = rnd.randint(wmin, wmax)
        h = rnd.randint(hmin, hmax)
        top = base_y - h
        d = "M%d,%d V%d H%d V%d Z" % (x, base_y, top, x + w, base_y)
        if rnd.random() < 0.3:   # antenna
            d += " M%d,%d h6 v-60 h-6 Z" % (x + w // 2, top)
        out.append(d)
        for wy in range(top + 24, base_y - 30, 38):
            for wx in range(x + 16, x + w - 24, 30):
                if rnd.random() < lit:
                    wins.append("M%d,%d h14 v20 h-14 Z" % (wx, wy))
        x += w + rnd.randint(-10, 20)
    return [path(" ".join(out), fill=colour), path(" ".join(wins), fill=window, opacity=0.85)]


def speaker(x, y, w, h, col, woofers=2):
    """Cabinet with two woofers and a tweeter; (x, y) is the top-left."""
    parts = [inked(rrect_d(x, y, w, h, 22), col, w=10),
             path(rrect_d(x + 14, y + 14, w - 28, h - 28, 14), fill="none", stroke="#ffffff",
                  stroke_width=3, opacity=0.12)]
    cx = x + w / 2
    r = w * 0.34
    for cy in ((y + h * 0.36, y + h * 0.74) if woofers == 2 else (y + h * 0.6,)):
        parts += [circle(cx, cy, r + 10, fill="#0e0a18", stroke=OUTLINE, stroke_width=6),
                  circle(cx, cy, r, fill="url(#cone)"),
                  circle(cx, cy, r * 0.32, fill="#3a3450", stroke="#0e0a18", stroke_width=4),
                  circle(cx - r * 0.12, cy - r * 0.12, r * 0.1, fill="#ffffff", opacity=0.35)]
    parts += [circle(cx, y + h * 0.1, w * 0.09, fill="#0e0a18", stroke="#8a84a0", stroke_width=4)]
    return parts


def truss(y, col):
    parts = [rect(0, y, SW, 34, fill=col, stroke=OUTLINE, stroke_width=6)]
    zig = " ".join("M%d,%d L%d,%d" % (x, y + 4, x + 40, y + 30) for x in range(0, SW, 80))
    zig += " " + " ".join("M%d,%d L%d,%d" % (x + 40, y + 30, x + 80, y + 4) for x in range(0, SW, 80))
    parts.append(path(zig, fill="none", stroke=OUTLINE, stroke_width=5, opacity=0.6))
    return parts


def spotlight(x, y, col):
    return [inked(rrect_d(x - 30, y, 60, 70, 14), "#3a3450", w=7),
            inked(ellipse_d(x, y + 70, 30, 12), col, w=6)]


def beams(t, xs, y, rnd):
    out = []
    for i, x in enumerate(xs):
        col = t["beams"][i % len(t["beams"])]
        tx = x + rnd.randint(-380, 380)
        spread = rnd.randint(110, 190)
        out.append(path(poly([(x - 24, y), (x + 24, y), (tx + spread, FLOOR_Y + 60),
                              (tx - spread, FLOOR_Y + 60)]),
                        fill="url(#beam%d)" % (i % len(t["beams"]))))
        out.append(path(ellipse_d(tx, FLOOR_Y + 50, spread * 1.05, 30), fill=col, opacity=0.18))
    return out


def beam_defs(t):
    return "".join(lin_grad("beam%d" % i, [(0, c, 0.6), (1, c, 0.02)])
                   for i, c in enumerate(t["beams"]))


def deck(t, style):
    parts = [path(poly([(0, FLOOR_Y), (SW, FLOOR_Y), (SW, FRONT_Y), (0, FRONT_Y)]),
                  fill="url(#floor)")]
    if style == "checker":
        tiles = []
        cols = [LANES["left"], LANES["down"], LANES["up"], LANES["right"]]
        rows = 4
        for r in range(rows):
            y0 = FLOOR_Y + (FRONT_Y - FLOOR_Y) * (r / rows) ** 1.3
            y1 = FLOOR_Y + (FRONT_Y - FLOOR_Y) * ((r + 1) / rows) ** 1.3
            for c in range(-2, 14):
                def X(cc, yy):
                    k = 0.7 + 0.3 * (yy - FLOOR_Y) / (FRONT_Y - FLOOR_Y)
                    return SW / 2 + (cc * 140 - SW / 2) * k
                if (r + c) % 2 == 0:
                    tiles.append((poly([(X(c, y0), y0), (X(c + 1, y0), y0), (X(c + 1, y1), y1),
                                        (X(c, y1), y1)]), cols[((r + c) // 2 + r) % 4]))
        for d, c in tiles:
            parts.append(path(d, fill=rgb(c), opacity=0.35))
    else:
        planks = []
        for i in range(-10, 30):
            x0 = i * 90
            x1 = SW / 2 + (x0 - SW / 2) * 1.35
            planks.append("M%s,%d L%s,%d" % (n(x0), FLOOR_Y, n(x1), FRONT_Y))
        parts.append(path(" ".join(planks), stroke="#000000", stroke_width=4, opacity=0.25,
                          fill="none"))
    # glossy top edge and the front lip with its light strip
    parts += [rect(0, FLOOR_Y, SW, 10, fill="#ffffff", opacity=0.25),
              rect(0, FRONT_Y, SW, 90, fill=rgb(darken(hexc(t["floor"][1]), 0.3)),
                   stroke=OUTLINE, stroke_width=8),
              rect(0, FRONT_Y + 30, SW, 14, fill=t["edge"]),
              rect(0, FRONT_Y + 30, SW, 14, fill=t["edge"], opacity=0.5, filter="url(#soft)")]
    return parts


def crowd(t, rnd):
    out = []
    for row, (base, size, shade) in enumerate(((1800, 1.0, 0.3), (1920, 1.3, 0.0))):
        # the back row picks up the stage light, the front row stays black
        col = rgb(mix(hexc(t["crowd"]), hexc(t["sky"][1]), shade))
        bodies, arms, sticks = [], [], []
        x = -40 + rnd.randint(0, 60)
        while x < SW + 60:
            r = rnd.randint(34, 46) * size
            hy = base - 150 * size + rnd.randint(-20, 20)
            bodies.append(circle_d(x, hy, r))
            bodies.append("M%s,%s C%s,%s %s,%s %s,%s Z" % (
                n(x - r * 2.1), n(SH + 10), n(x - r * 2.0), n(hy + r * 0.6), n(x + r * 2.0),
                n(hy + r * 0.6), n(x + r * 2.1), n(SH + 10)))
            if rnd.random() < 0.45:
                side = rnd.choice((-1, 1))
                sx, sy = x + side * r * 1.3, hy + r * 1.4
                hx, hy2 = sx + side * rnd.randint(10, 60) * size, hy - rnd.randint(60, 140) * size
                arms.append("M%s,%s L%s,%s" % (n(sx), n(sy), n(hx), n(hy2)))
                bodies.append(circle_d(hx, hy2, 20 * size))
                if rnd.random() < 0.5:
                    sticks.append(("M%s,%s l%s,%s" % (n(hx), n(hy2), n(side * 10), n(-46 * size)),
                                   rnd.choice(t["beams"])))
            x += rnd.randint(70, 120) * size
        out.append(path(" ".join(bodies), fill=col))
        out.append(path(" ".join(arms), fill="none", stroke=col, stroke_width=26 * size,
                        stroke_linecap="round"))
        for d, c in sticks:
            out.append(path(d, fill="none", stroke=c, stroke_width=10, stroke_linecap="round"))
            out.append(path(d, fill="none", stroke=c, stroke_width=24, stroke_linecap="round",
                            opacity=0.3))
        if row == 0:
            out.append(rect(0, 1600, SW, 320, fill=t["crowd"], opacity=0.25))
    return out


def backdrop(name, t, rnd):
    out = []
    if name == "stage_level0":
        # night city: stars, moon, two layers of towers
        stars = " ".join(circle_d(rnd.randint(0, SW), rnd.randint(0, 700), rnd.choice((2, 3, 4)))
                         for _ in range(140))
        out.append(path(stars, fill="#ffffff", opacity=0.8))
        out += [circle(1220, 300, 150, fill="#fff6d8", opacity=0.18, filter="url(#soft)"),
                inked(circle_d(1220, 300, 110), "#fff3c4", w=8),
                circle(1180, 270, 22, fill="#e8d9a0"), circle(1260, 340, 14, fill="#e8d9a0")]
        out += city_skyline(rnd, 1180, "#1a2460", "#7f8cff", lit=0.25)
        out += city_skyline(rnd, 1330, "#0c1238", "#ffd36b", lit=0.35, hmin=260, hmax=700)
    elif name == "stage_level1":
        # club: wall panels, neon shapes, disco ball, lasers
        panels = " ".join("M%d,0 V1330" % x for x in range(0, SW, 200))
        out.append(path(panels, stroke="#000000", stroke_width=10, opacity=0.3))
        for (cx, cy, col, shape) in ((300, 560, "#ff81fc", "heart"), (1300, 520, "#43f2ff", "ring"),
                                     (800, 900, "#4aff6c", "bolt")):
            if shape == "ring":
                d = circle_d(cx, cy, 120)
            elif shape == "heart":
                d = ("M%d,%d C%d,%d %d,%d %d,%d C%d,%d %d,%d %d,%d Z" % (
                    cx, cy + 110, cx - 180, cy, cx - 120, cy - 150, cx, cy - 60,
                    cx + 120, cy - 150, cx + 180, cy, cx, cy + 110))
            else:
                d = poly([(cx + 30, cy - 150), (cx - 70, cy + 20), (cx, cy + 20), (cx - 40, cy + 150),
                          (cx + 80, cy - 30), (cx + 10, cy - 30)])
            out.append(path(d, fill="none", stroke=col, stroke_width=34, opacity=0.35,
                            filter="url(#soft)", stroke_linejoin="round"))
            out.append(path(d, fill="none", stroke=col, stroke_width=12, stroke_linejoin="round"))
            out.append(path(d, fill="none", stroke="#ffffff", stroke_width=4, stroke_linejoin="round"))
        for i in range(10):
            x0 = 800
            x1 = rnd.randint(-200, 1800)
            col = t["beams"][i % 3]
            out.append(path("M%d,250 L%d,1330" % (x0, x1), stroke=col, stroke_width=6, opacity=0.55))
        # disco ball
        out += [path("M800,0 V150", stroke="#888", stroke_width=6),
                circle(800, 250, 130, fill="#ffffff", opacity=0.12, filter="url(#soft)"),
                inked(circle_d(800, 250, 100), "url(#disco)", w=8)]
        # mirror tiles: meridians as ellipses, parallels as chords, kept on the ball
        tiles = [ellipse_d(800, 250, 100 * math.sin(math.radians(a)), 100) for a in (25, 50, 75)]
        for yy in range(170, 340, 22):
            hw = math.sqrt(max(0, 100 ** 2 - (yy - 250) ** 2))
            tiles.append("M%s,%d H%s" % (n(800 - hw), yy, n(800 + hw)))
        out.append('<clipPath id="ball">%s</clipPath>' % circle(800, 250, 97))
        out.append(path(" ".join(tiles), fill="none", stroke="#5a5470", stroke_width=3, opacity=0.8,
                        clip_path="url(#ball)"))
        for (sx, sy) in ((760, 210), (840, 280), (790, 300)):
            out.append(path(rounded_poly(star_points(sx, sy, 18, 4, 4), 1), fill="#ffffff"))
    elif name == "stage_level2":
        # rooftop at sunset: sun, far skyline, water tower, string lights
        out += [circle(800, 900, 330, fill="#ffe58a", opacity=0.35, filter="url(#soft)"),
                circle(800, 900, 260, fill="url(#sun)")]
        for yy in range(880, 1160, 46):
            out.append(rect(520, yy, 560, 14, fill=t["sky"][1], opacity=0.9))
        out += city_skyline(rnd, 1330, "#5b2a6e", "#ffd36b", lit=0.15, hmin=120, hmax=420)
        # water tower
        wt = 420
        out += [path("M%d,1330 L%d,1000 M%d,1330 L%d,1000 M%d,1160 H%d" % (
                    wt + 20, wt + 60, wt + 180, wt + 140, wt + 40, wt + 160),
                     stroke="#2e1a3a", stroke_width=14, fill="none"),
                inked(rrect_d(wt, 820, 200, 200, 20), "#7a4a5a", w=10),
                inked("M%d,830 L%d,740 L%d,830 Z" % (wt - 10, wt + 100, wt + 210), "#5a3444", w=10),
                path("M%d,880 H%d M%d,950 H%d" % (wt, wt + 200, wt, wt + 200), stroke=OUTLINE,
                     stroke_width=6, opacity=0.5)]
        # antenna
        out += [path("M1400,1330 V700 M1360,800 H1440 M1370,900 H1430", stroke="#2e1a3a",
                     stroke_width=12, fill="none"),
                circle(1400, 695, 14, fill="#ff4a5e", stroke=OUTLINE, stroke_width=5)]
        # string lights
        for (x0, x1, yy, sag) in ((-40, 820, 420, 120), (780, 1640, 380, 140)):
            wire = "M%d,%d Q%d,%d %d,%d" % (x0, yy, (x0 + x1) // 2, yy + 2 * sag, x1, yy)
            out.append(path(wire, fill="none", stroke="#2e1a3a", stroke_width=6))
            for i in range(1, 12):
                tt = i / 12.0
                bx = (1 - tt) ** 2 * x0 + 2 * (1 - tt) * tt * (x0 + x1) / 2 + tt * tt * x1
                by = (1 - tt) ** 2 * yy + 2 * (1 - tt) * tt * (yy + 2 * sag) + tt * tt * yy
                col = t["beams"][i % 3]
                out += [circle(bx, by + 18, 26, fill=col, opacity=0.3),
                        inked(circle_d(bx, by + 18, 13), col, w=5)]
    else:
        # freeplay: big LED wall with an equaliser
        out += [inked(rrect_d(300, 300, 1000, 700, 40), "#120826", w=12)]
        bars = []
        for i in range(16):
            h = 120 + 420 * abs(math.sin(i * 0.7 + 0.5)) * (0.6 + 0.4 * rnd.random())
            x = 340 + i * 58
            for j in range(int(h // 34)):
                yy = 960 - j * 34
                frac = j * 34 / 560.0
                col = rgb(mix(hexc("#43f2ff"), hexc("#ff81fc"), min(1, frac)))
                bars.append(path(rrect_d(x, yy - 26, 46, 26, 6), fill=col))
        out += bars
        out.append(path(rrect_d(330, 330, 940, 120, 30), fill="#ffffff", opacity=0.06))
        for x in (150, 1450):
            out.append(path("M%d,0 V1330" % x, stroke="#5a4a7a", stroke_width=30))
            out.append(path("M%d,0 V1330" % x, stroke=OUTLINE, stroke_width=30, opacity=0.0))
    return out


@sprite(*THEMES)
def stage(name):
    t = THEMES[name]
    rnd = random.Random(name)
    defs = (lin_grad("sky", [(0, t["sky"][0]), (1, t["sky"][1])]) +
            lin_grad("floor", [(0, t["floor"][0]), (1, t["floor"][1])]) +
            rad_grad("cone", [(0, "#4a4462"), (0.7, "#1d182b"), (1, "#0e0a18")]) +
            rad_grad("disco", [(0, "#ffffff"), (0.5, "#c8c4d8"), (1, "#6a6480")], cx=0.35, cy=0.35) +
            rad_grad("sun", [(0, "#fff6c0"), (0.7, "#ffc14a"), (1, "#ff8a3d")]) +
            beam_defs(t) + blur("soft", 14))
    body = sky(t)
    body += backdrop(name, t, rnd)
    body += truss(90, "#6a6480")
    xs = [220, 520, 800, 1080, 1380]
    if name == "stage_level1":
        xs = [220, 520, 1080, 1380]   # the disco ball hangs in the middle
    body += beams(t, xs, 190, rnd)
    for x in xs:
        body += spotlight(x, 124, t["beams"][xs.index(x) % 3])
    body += deck(t, "checker" if name == "stage_level1" else "planks")
    body += speaker(40, 880, 300, 460, t["speaker"]) + speaker(1260, 880, 300, 460, t["speaker"])
    body += speaker(70, 600, 240, 280, t["speaker"], 1) + speaker(1290, 600, 240, 280, t["speaker"], 1)
    body += crowd(t, rnd)
    return svg(SW, SH, "\n".join(body), defs)


# ---------------------------------------------------------------------------
def note_glyph(x, y, s, col, rot=0):
    return g(limb("M0,0 V-60 L38,-70 V-12", "#ffffff", 9, 6),
             inked(ellipse_d(-12, 0, 17, 12), col, w=6),
             inked(ellipse_d(26, -12, 17, 12), col, w=6),
             transform="translate(%s,%s) rotate(%s) scale(%s)" % (n(x), n(y), n(rot), n(s)))


@sprite("bg_menu")
def bg_menu(name):
    w, h = 1080, 1920
    rnd = random.Random(name)
    defs = (rad_grad("bg", [(0, "#ff6fd8"), (0.45, "#9b3bd6"), (1, "#2a0f5c")],
                     cx=0.5, cy=0.38, r=0.75) + blur("soft", 10))
    body = [rect(0, 0, w, h, fill="url(#bg)")]
    rays = []
    cx, cy = 540, 730
    for i in range(24):
        a0 = math.radians(i * 15)
        a1 = math.radians(i * 15 + 7.5)
        rays.append(poly([(cx, cy), (cx + 2400 * math.cos(a0), cy + 2400 * math.sin(a0)),
                          (cx + 2400 * math.cos(a1), cy + 2400 * math.sin(a1))]))
    body.append(path(" ".join(rays), fill="#ffffff", opacity=0.07))
    # equaliser skyline along the bottom
    for i in range(18):
        bh = 160 + 260 * abs(math.sin(i * 1.3)) + rnd.randint(0, 60)
        col = rgb(LANES[("left", "down", "up", "right")[i % 4]])
        body.append(path(rrect_d(i * 60 + 4, h - bh, 52, bh + 20, 14), fill=col, opacity=0.55))
    body.append(rect(0, h - 200, w, 200, fill="#2a0f5c", opacity=0.55))
    confetti = []
    for i in range(60):
        x, y = rnd.randint(0, w), rnd.randint(0, h - 300)
        col = rgb(LANES[rnd.choice(list(LANES))])
        a = rnd.randint(0, 180)
        confetti.append(path(rrect_d(x - 9, y - 4, 18, 8, 3), fill=col, opacity=0.8,
                             transform="rotate(%d %d %d)" % (a, x, y)))
    body += confetti
    for (x, y, s, c, r) in ((140, 380, 1.2, "#43f2ff", -12), (900, 300, 1.0, "#ffe14a", 10),
                            (180, 1300, 0.9, "#4aff6c", 8), (930, 1200, 1.3, "#ff81fc", -8)):
        body.append(note_glyph(x, y, s, c, r))
    return svg(w, h, "\n".join(body), defs)


@sprite("bg_loading")
def bg_loading(name):
    w, h = 1080, 1920
    defs = lin_grad("bg", [(0, "#1b0b3a"), (0.5, "#3b1670"), (1, "#12062a")])
    body = [rect(0, 0, w, h, fill="url(#bg)")]
    for i, r in enumerate(range(120, 1400, 110)):
        body.append(circle(540, 960, r, fill="none", stroke="#ff81fc" if i % 2 else "#43f2ff",
                           stroke_width=6, opacity=max(0.04, 0.3 - i * 0.02)))
    wave = "M0,960"
    for x in range(0, w + 1, 10):
        amp = 120 * math.exp(-((x - 540) / 300.0) ** 2)
        wave += " L%d,%s" % (x, n(960 + amp * math.sin(x / 22.0)))
    body.append(path(wave, fill="none", stroke="#ffffff", stroke_width=10, opacity=0.25,
                     stroke_linejoin="round"))
    dots = " ".join(circle_d(x, y, 3) for x in range(30, w, 60) for y in range(30, h, 60)
                    if (x // 60 + y // 60) % 2 == 0)
    body.append(path(dots, fill="#ffffff", opacity=0.08))
    # the four lane arrows, falling at different heights like a chart preview
    from art_ui import arrow_d
    for i, lane in enumerate(("left", "down", "up", "right")):
        x = 540 + (i - 1.5) * 190
        y0 = 1380 + (i % 2) * 140
        for j, y in enumerate((y0, y0 + 270)):
            body.append(path(arrow_d(x, y, lane, scale=1.1), fill=rgb(LANES[lane]),
                             stroke=OUTLINE, stroke_width=12, stroke_linejoin="round",
                             opacity=0.35 if j == 0 else 0.2))
    for (x, y, sc, lane, rot) in ((160, 300, 1.0, "left", -14), (420, 200, 0.8, "down", 8),
                                  (700, 330, 1.1, "up", -6), (930, 230, 0.9, "right", 12),
                                  (260, 620, 0.8, "down", 10), (840, 640, 1.0, "left", -10)):
        body.append(g(note_glyph(x, y, sc, rgb(LANES[lane]), rot), opacity=0.35))
    return svg(w, h, "\n".join(body), defs)


# ---------------------------------------------------------------------------
DISCS = {
    "disc_level0": ("#2b3a8f", "#43f2ff", "moon"),
    "disc_level1": ("#c2319e", "#4aff6c", "ball"),
    "disc_level2": ("#ff8a3d", "#ffe14a", "sun"),
    "disc_freeplay": ("#9b3bd6", "#ff81fc", "note"),
}


@sprite(*DISCS)
def disc(name):
    lab, acc, sym = DISCS[name]
    cd = name == "disc_freeplay"
    defs = (rad_grad("lab", [(0, rgb(lighten(hexc(lab), 0.35))), (1, lab)]) +
            (lin_grad("rim", [(0, "#e8e4f4"), (0.3, "#9fe8ff"), (0.5, "#ffc2f4"), (0.7, "#fff3a8"),
                              (1, "#b8b0d8")], x2=1, y2=1) if cd else
             rad_grad("rim", [(0, "#2a2238"), (1, "#120d1c")])))
    body = [circle(256, 262, 246, fill=OUTLINE, opacity=0.3),
            inked(circle_d(256, 256, 244), "url(#rim)", w=10),
            circle(256, 256, 232, fill="none", stroke="#ffffff", stroke_width=3,
                   opacity=0.18 if not cd else 0.5)]
    grooves = " ".join(circle_d(256, 256, r) for r in range(120, 236, 9))
    body.append(path(grooves, fill="none", stroke="#ffffff" if not cd else "#5a4a8a",
                     stroke_width=2, opacity=0.08 if not cd else 0.15))
    # sheen wedges
    for a in (-60, 120):
        a0, a1 = math.radians(a - 14), math.radians(a + 14)
        body.append(path(poly([(256, 256), (256 + 240 * math.cos(a0), 256 + 240 * math.sin(a0)),
                               (256 + 240 * math.cos(a1), 256 + 240 * math.sin(a1))]),
                         fill="#ffffff", opacity=0.12 if not cd else 0.35))
    body += [inked(circle_d(256, 256, 104), "url(#lab)", w=8),
             circle(256, 256, 86, fill="none", stroke=acc, stroke_width=6, opacity=0.8)]
    if sym == "moon":
        body.append(inked("M230,190 A70,70 0 1 0 320,290 A56,56 0 1 1 230,190 Z", "#fff3c4", w=6))
    elif sym == "ball":
        body.append(inked(circle_d(256, 242, 52), "#e8e4f4", w=6))
        body.append('<clipPath id="ball">%s</clipPath>' % circle(256, 242, 49))
        body.append(path("M204,242 H308 M204,216 H308 M204,268 H308 M256,190 V294 "
                         "M226,190 Q210,242 226,294 M286,190 Q302,242 286,294",
                         fill="none", stroke="#6a6480", stroke_width=4, clip_path="url(#ball)"))
        body.append(circle(240, 224, 10, fill="#ffffff", opacity=0.8))
    elif sym == "sun":
        rays = []
        for i in range(12):
            a = math.radians(i * 30)
            rays.append("M%s,%s L%s,%s" % (n(256 + 52 * math.cos(a)), n(248 + 52 * math.sin(a)),
                                           n(256 + 72 * math.cos(a)), n(248 + 72 * math.sin(a))))
        body.append(limb(" ".join(rays), "#fff3c4", 8, 4))
        body.append(inked(circle_d(256, 248, 40), "#fff3c4", w=6))
    else:
        body.append(g(limb("M0,0 V-80 L52,-94 V-14", "#ffffff", 12, 6),
                      inked(ellipse_d(-16, 0, 22, 16), acc, w=6),
                      inked(ellipse_d(36, -14, 22, 16), acc, w=6),
                      transform="translate(236,300)"))
    body += [circle(256, 256, 14, fill="#120d1c", stroke=OUTLINE, stroke_width=4),
             circle(256, 256, 5, fill="#ffffff", opacity=0.4)]
    return svg(512, 512, "\n".join(body), defs)


# ---------------------------------------------------------------------------
@sprite("logo")
def logo(name):
    w, h = 900, 400
    cols = [LANES["left"], LANES["down"], LANES["up"], LANES["right"]]
    defs = "".join(lin_grad("l%d" % i, [(0, rgb(lighten(c, 0.3))), (0.55, rgb(c)),
                                        (1, rgb(darken(c, 0.2)))]) for i, c in enumerate(cols))
    body = []
    # backing plate so the word reads on any background
    body.append(inked(rounded_poly([(70, 40), (850, 20), (830, 380), (50, 370)], 60), "#2a0f5c",
                      w=12))
    body.append(path(rounded_poly([(90, 56), (830, 38), (826, 120), (84, 130)], 40), fill="#ffffff",
                     opacity=0.08))
    sw, gap = 38, 14
    for line, (word, base, cap, x0) in enumerate((("LANE", 168, 110, 450), ("BEAT", 344, 124, 455))):
        parts, width = text_layout(word, sw, gap)
        k = cap / 100.0
        left = x0 - width * k / 2
        for i, (px, d) in enumerate(parts):
            ch = word[i]
            ci = (i + line * 2) % 4
            gw = GLYPHS[ch][0]
            lx = left + px * k
            rot = (-4, 3, -3, 4)[i] if line == 0 else (3, -4, 4, -3)[i]
            t_, _ = stroke_text(ch, 0, 0, cap, sw=sw, gap=0, anchor="start", layers=[
                (OUTLINE, 30, 0, 8, 1), (OUTLINE, 26, 0, 0, 1),
                ("url(#l%d)" % ci, 0, 0, 0, 1),
                ("#ffffff", -sw * 0.65, -2, -4, 0.5)])
            body.append(g(t_, transform="translate(%s,%s) rotate(%s %s %s)" % (
                n(lx - sw * k / 2), n(base), n(rot), n((gw + sw) * k / 2), n(-cap / 2))))
    for (x, y, r) in ((92, 70, 26), (820, 330, 22), (845, 70, 16)):
        body.append(inked(rounded_poly(star_points(x, y, r, r * 0.42, 4), 2), "#ffe14a", w=6))
    return svg(w, h, "\n".join(body), defs)
