"""Gameplay and interface sprites: arrows, receptors, buttons, icons, panels,
countdown, particles, test ad cards."""
import math

from svgkit import (OUTLINE, LANES, sprite, svg, path, circle, rect, g, el, inked, limb,
                    lin_grad, rad_grad, blur, rgb, mix, lighten, darken, hexc, n, poly,
                    rounded_poly, star_points, rot_pt, rrect_d, circle_d, ellipse_d,
                    stroke_text)

LANE_ORDER = ("left", "down", "up", "right")
ARROW_ROT = {"up": 0, "right": 90, "down": 180, "left": 270}

# Fat arrow pointing up, centred on the origin.
ARROW_UP = [(0, -66), (64, -4), (27, -4), (27, 60), (-27, 60), (-27, -4), (-64, -4)]


def inset(pts, d):
    """Polygon moved inwards by d along every edge (mitred corners)."""
    area = sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts)))
    sgn = 1 if area > 0 else -1
    out = []
    m = len(pts)
    for i in range(m):
        p0, p1, p2 = pts[i - 1], pts[i], pts[(i + 1) % m]
        normals = []
        for a, b in ((p0, p1), (p1, p2)):
            dx, dy = b[0] - a[0], b[1] - a[1]
            ln = math.hypot(dx, dy)
            normals.append((-dy / ln * sgn, dx / ln * sgn))
        (ax, ay), (bx, by) = normals
        k = d / (1 + ax * bx + ay * by)
        out.append((p1[0] + (ax + bx) * k, p1[1] + (ay + by) * k))
    return out


def arrow_pts(cx, cy, direction, scale=1.0, sx=1.0, sy=1.0, shrink=0):
    base = inset(ARROW_UP, shrink) if shrink else ARROW_UP
    pts = []
    for x, y in base:
        p = rot_pt((x * scale, y * scale), (0, 0), ARROW_ROT[direction])
        pts.append((cx + p[0] * sx, cy + p[1] * sy))
    return pts


def arrow_d(cx, cy, direction, scale=1.0, sx=1.0, sy=1.0, r=13, shrink=0):
    return rounded_poly(arrow_pts(cx, cy, direction, scale, sx, sy, shrink), r * scale)


# ---------------------------------------------------------------------------
# Notes: light so the lane colour multiplies through, dark ink stays dark.
@sprite("arrow_left", "arrow_down", "arrow_up", "arrow_right")
def arrow(name):
    d = name.split("_")[1]
    defs = (lin_grad("body", [(0, "#ffffff"), (1, "#c9c3d6")]) +
            lin_grad("core", [(0, "#ffffff"), (1, "#e9e6f0")]))
    body = [
        path(arrow_d(80, 84, d), fill=OUTLINE, opacity=0.35),  # drop shadow
        inked(arrow_d(80, 80, d), "url(#body)", w=12),
        path(arrow_d(80, 79, d, shrink=11, r=8), fill="url(#core)"),
        g(path(arrow_d(80, 79, d, shrink=18, r=6), fill="#ffffff"), clip_path="url(#top)"),
    ]
    defs += '<clipPath id="top">%s</clipPath>' % rect(0, 0, 160, 74)
    return svg(160, 160, "\n".join(body), defs)


# The colour-blind-safe lane set: blue, sky, yellow, vermillion, told apart
# by lightness (CIE L* 46, 70, 89, 55) as well as by hue. Kept equal to
# lanes.h's kSafeColor.
SAFE_LANES = {
    "left": (0, 114, 178),
    "down": (86, 180, 233),
    "up": (240, 228, 66),
    "right": (213, 94, 0),
}


@sprite(*["receptor_%s%s_%s" % (p, l, s) for p in ("", "safe_") for l in LANE_ORDER
          for s in ("idle", "press", "click")])
def receptor(name):
    parts = name.split("_")
    lane, state = parts[-2], parts[-1]
    c = (SAFE_LANES if parts[1] == "safe" else LANES)[lane]
    if state == "idle":
        body = [
            path(arrow_d(80, 80, lane), fill="none", stroke=OUTLINE, stroke_width=24,
                 stroke_linejoin="round"),
            path(arrow_d(80, 80, lane), fill=OUTLINE, fill_opacity=0.45, stroke=rgb(c),
                 stroke_width=9, stroke_linejoin="round"),
            path(arrow_d(80, 80, lane, shrink=17, r=6), fill="none", stroke=rgb(c),
                 stroke_width=3, opacity=0.45),
        ]
        return svg(160, 160, "\n".join(body))
    if state == "press":
        defs = (lin_grad("body", [(0, rgb(lighten(c, 0.55))), (0.55, rgb(c)),
                                  (1, rgb(darken(c, 0.12)))]) +
                blur("glow", 7) + '<clipPath id="top">%s</clipPath>' % rect(0, 0, 160, 76))
        body = [
            path(arrow_d(80, 80, lane, scale=1.04), fill="none", stroke=rgb(lighten(c, 0.6)),
                 stroke_width=16, filter="url(#glow)", opacity=0.9),
            inked(arrow_d(80, 80, lane), "url(#body)", w=12),
            g(path(arrow_d(80, 79, lane, shrink=12, r=7), fill="#ffffff", opacity=0.55),
              clip_path="url(#top)"),
        ]
        return svg(160, 160, "\n".join(body), defs)
    # click: squashed along the travel direction and darker, the moment of impact
    defs = lin_grad("body", [(0, rgb(c)), (1, rgb(darken(c, 0.35)))])
    horiz = lane in ("left", "right")
    sx, sy = (0.82, 1.1) if horiz else (1.1, 0.82)
    body = [
        inked(arrow_d(80, 80, lane, scale=0.94, sx=sx, sy=sy), "url(#body)", w=12),
        path(arrow_d(80, 80, lane, scale=0.94, sx=sx, sy=sy, r=7, shrink=13), fill="#ffffff",
             opacity=0.2),
    ]
    return svg(160, 160, "\n".join(body), defs)


@sprite("hold_bar")
def hold_bar(name):
    # Uniform along y so it tiles; ink only on the long edges.
    defs = lin_grad("b", [(0, "#bdb5cc"), (0.35, "#ffffff"), (0.65, "#ffffff"),
                          (1, "#bdb5cc")], x2=1, y2=0)
    body = [rect(5, 0, 50, 500, fill="url(#b)"),
            rect(24, 0, 6, 500, fill="#ffffff", opacity=0.8),
            rect(0, 0, 10, 500, fill=OUTLINE), rect(50, 0, 10, 500, fill=OUTLINE)]
    return svg(60, 500, "\n".join(body), defs)


@sprite("hold_bar_end")
def hold_bar_end(name):
    # Rounded cap that sits on top of the bar (the far end of the hold).
    defs = lin_grad("b", [(0, "#bdb5cc"), (0.35, "#ffffff"), (0.65, "#ffffff"),
                          (1, "#bdb5cc")], x2=1, y2=0)
    cap = "M5,80 V35 A25,25 0 0 1 55,35 V80 Z"
    body = [path(cap, fill="url(#b)"),
            rect(24, 22, 6, 58, rx=3, fill="#ffffff", opacity=0.8),
            path("M5,80 V35 A25,25 0 0 1 55,35 V80", fill="none", stroke=OUTLINE,
                 stroke_width=10)]
    return svg(60, 80, "\n".join(body), defs)


@sprite("lane_highlight")
def lane_highlight(name):
    defs = (lin_grad("v", [(0, "#ffffff", 0), (0.6, "#ffffff", 0.35), (1, "#ffffff", 0.9)]) +
            lin_grad("h", [(0, "#ffffff", 0), (0.5, "#ffffff", 1), (1, "#ffffff", 0)],
                     x2=1, y2=0) +
            '<mask id="m">%s</mask>' % rect(0, 0, 200, 1024, fill="url(#h)"))
    return svg(200, 1024, g(rect(0, 0, 200, 1024, fill="url(#v)"), mask="url(#m)"), defs)


@sprite("lane_bg")
def lane_bg(name):
    defs = lin_grad("h", [(0, "#120a22", 0.75), (0.5, "#1c1033", 0.5), (1, "#120a22", 0.75)],
                    x2=1, y2=0)
    body = [rect(0, 0, 180, 1024, fill="url(#h)"),
            rect(0, 0, 4, 1024, fill="#ffffff", opacity=0.18),
            rect(176, 0, 4, 1024, fill="#ffffff", opacity=0.18)]
    return svg(180, 1024, "\n".join(body), defs)


@sprite("target_line")
def target_line(name):
    defs = (lin_grad("h", [(0, "#ffffff", 0), (0.12, "#ffffff", 1), (0.88, "#ffffff", 1),
                           (1, "#ffffff", 0)], x2=1, y2=0) + blur("soft", 6))
    body = [rect(20, 14, 960, 20, rx=10, fill="url(#h)", opacity=0.5, filter="url(#soft)"),
            rect(20, 20, 960, 8, rx=4, fill="url(#h)")]
    return svg(1000, 48, "\n".join(body), defs)


@sprite("vignette")
def vignette(name):
    defs = rad_grad("v", [(0, "#000000", 0), (0.62, "#000000", 0), (0.85, "#0b0515", 0.45),
                          (1, "#0b0515", 0.85)], cx=0.5, cy=0.5, r=0.75)
    # A smooth gradient: a quarter of the canvas stretched looks the same and
    # decodes sixteen times faster (it sits on the first screen a player sees).
    return svg(270, 480, rect(0, 0, 270, 480, fill="url(#v)"), defs)


# ---------------------------------------------------------------------------
BUTTONS = {"green": "#4cd964", "blue": "#3d9bff", "pink": "#ff5ac8",
           "orange": "#ff9626", "grey": "#a19cb0"}


def glossy_body(w, h, r, colour, ink=8):
    c = hexc(colour)
    defs = (lin_grad("face", [(0, rgb(lighten(c, 0.35))), (0.5, rgb(c)),
                              (1, rgb(darken(c, 0.1)))]) +
            lin_grad("lip", [(0, rgb(darken(c, 0.25))), (1, rgb(darken(c, 0.45)))]) +
            lin_grad("gloss", [(0, "#ffffff", 0.75), (1, "#ffffff", 0.08)]))
    half = ink / 2
    lip = 14
    body = [
        path(rrect_d(half, half, w - ink, h - ink, r - half), fill="url(#lip)"),
        path(rrect_d(half, half, w - ink, h - ink - lip, r - half), fill="url(#face)"),
        path(rrect_d(ink + 12, ink + 8, w - 2 * ink - 24, (h - lip) * 0.42, r * 0.55),
             fill="url(#gloss)"),
        path(rrect_d(half, half, w - ink, h - ink, r - half), fill="none", stroke=OUTLINE,
             stroke_width=ink),
    ]
    return defs, body


@sprite(*["button_" + k for k in BUTTONS])
def button(name):
    defs, body = glossy_body(400, 160, 64, BUTTONS[name.split("_")[1]])
    return svg(400, 160, "\n".join(body), defs)


@sprite("button_round")
def button_round(name):
    defs, body = glossy_body(160, 160, 80, "#9a63ff")
    return svg(160, 160, "\n".join(body), defs)


# ---------------------------------------------------------------------------
# Icons: white with ink, so they read on any button and can be tinted.
def icon(parts, size=128):
    shadow = g(*parts, transform="translate(0,5)", opacity=0.3, filter="url(#sh)")
    defs = ('<filter id="sh"><feColorMatrix type="matrix" values="0 0 0 0 0.16 0 0 0 0 0.09 '
            '0 0 0 0 0.25 0 0 0 1 0"/></filter>')
    return svg(size, size, shadow + "\n" + "\n".join(parts), defs)


W = "#ffffff"


@sprite("icon_pause")
def icon_pause(name):
    return icon([inked(rrect_d(30, 24, 24, 80, 9), W), inked(rrect_d(74, 24, 24, 80, 9), W)])


@sprite("icon_play")
def icon_play(name):
    return icon([inked(rounded_poly([(36, 20), (108, 64), (36, 108)], 12), W)])


@sprite("icon_restart")
def icon_restart(name):
    # Most of a circle, running clockwise, with the arrow head at its end.
    cx, cy, r = 64, 66, 36
    a0, a1 = math.radians(-30), math.radians(245)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    arc = "M%s,%s A%s,%s 0 1 1 %s,%s" % (n(x0), n(y0), r, r, n(x1), n(y1))
    tx, ty = -math.sin(a1), math.cos(a1)
    nx, ny = math.cos(a1), math.sin(a1)
    head = rounded_poly([(x1 + tx * 26, y1 + ty * 26), (x1 + nx * 24 - tx * 4, y1 + ny * 24 - ty * 4),
                         (x1 - nx * 24 - tx * 4, y1 - ny * 24 - ty * 4)], 5)
    return icon([limb(arc, W, 18, 6), inked(head, W, w=10),
                 path(arc, fill="none", stroke=W, stroke_width=18)])


@sprite("icon_home")
def icon_home(name):
    house = rounded_poly([(64, 16), (114, 62), (100, 62), (100, 110), (28, 110), (28, 62),
                          (14, 62)], 8)
    return icon([inked(house, W), path(rrect_d(54, 76, 20, 34, 6), fill=OUTLINE)])


@sprite("icon_vibrate")
def icon_vibrate(name):
    parts = [inked(rrect_d(40, 14, 48, 100, 12), W),
             path(rrect_d(48, 26, 32, 68, 4), fill="#d6cfe6"),
             circle(64, 103, 4, fill=OUTLINE)]
    for s in (-1, 1):
        x = 64 + s * 40
        parts.append(limb("M%s,40 L%s,52 L%s,64 L%s,76 L%s,88" % (
            n(x), n(x + 8 * s), n(x), n(x + 8 * s), n(x)), W, 7, 4))
    return icon(parts)


@sprite("icon_settings")
def icon_settings(name):
    # A gear of eight teeth with a hole in the middle.
    pts = []
    for k in range(8):
        a = math.radians(k * 45)
        for da, r in ((-13, 40), (-8, 54), (8, 54), (13, 40)):
            t = a + math.radians(da)
            pts.append((64 + r * math.cos(t), 64 + r * math.sin(t)))
    return icon([inked(rounded_poly(pts, 3), W), circle(64, 64, 15, fill=OUTLINE)])


@sprite("icon_left", "icon_right")
def icon_lr(name):
    pts = [(82, 27), (42, 64), (82, 101)]
    if name.endswith("right"):
        pts = [(128 - x, y) for x, y in pts]
    d = "M%s,%s L%s,%s L%s,%s" % tuple(n(v) for p in pts for v in p)
    return icon([limb(d, W, 24, 7)])


# ---------------------------------------------------------------------------
@sprite("coin")
def coin(name):
    defs = (lin_grad("c", [(0, "#fff2a0"), (0.5, "#ffc928"), (1, "#e08a00")]) +
            lin_grad("in", [(0, "#e89a00"), (1, "#ffd84a")]))
    star = rounded_poly(star_points(64, 66, 28, 12), 3)
    body = [circle(64, 68, 56, fill=OUTLINE, opacity=0.3),
            inked(circle_d(64, 64, 56), "url(#c)", w=8),
            circle(64, 64, 42, fill="url(#in)", stroke="#b86a00", stroke_width=3),
            inked(star, "#fff6c0", w=5, stroke="#b86a00"),
            path("M30,40 A42,42 0 0 1 64,22", fill="none", stroke="#ffffff", stroke_width=7,
                 stroke_linecap="round", opacity=0.8)]
    return svg(128, 128, "\n".join(body), defs)


@sprite("lock")
def lock(name):
    defs = lin_grad("b", [(0, "#ffe07a"), (1, "#f0a21a")])
    body = [limb("M38,62 V42 A26,26 0 0 1 90,42 V62", "#d9d4e4", 16, 7),
            inked(rrect_d(22, 56, 84, 62, 16), "url(#b)", w=9),
            path("M64,72 a10,10 0 0 1 6,18 l4,16 h-20 l4,-16 a10,10 0 0 1 6,-18 Z", fill=OUTLINE),
            path(rrect_d(30, 62, 68, 14, 7), fill="#ffffff", opacity=0.45)]
    return svg(128, 128, "\n".join(body), defs)


@sprite("star")
def star(name):
    defs = lin_grad("s", [(0, "#fff6a8"), (0.55, "#ffd23a"), (1, "#ff9d1a")])
    pts = star_points(64, 68, 58, 26)
    body = [path(rounded_poly(star_points(64, 73, 58, 26), 8), fill=OUTLINE, opacity=0.3),
            inked(rounded_poly(pts, 8), "url(#s)", w=9),
            path(rounded_poly(star_points(58, 58, 22, 10), 4), fill="#ffffff", opacity=0.55)]
    return svg(128, 128, "\n".join(body), defs)


@sprite("panel")
def panel(name):
    defs = lin_grad("p", [(0, "#fffafc"), (1, "#efe4ff")])
    body = [inked(rrect_d(4, 4, 392, 392, 44), "url(#p)", w=8),
            path(rrect_d(18, 18, 364, 364, 28), fill="none", stroke="#c9b3f0", stroke_width=4)]
    return svg(400, 400, "\n".join(body), defs)


@sprite("panel_dark")
def panel_dark(name):
    defs = lin_grad("p", [(0, "#3b2463", 0.96), (1, "#1f1238", 0.96)])
    body = [inked(rrect_d(4, 4, 392, 392, 44), "url(#p)", w=8, stroke="#120822"),
            path(rrect_d(18, 18, 364, 364, 28), fill="none", stroke="#7d5bc4", stroke_width=4,
                 opacity=0.7)]
    return svg(400, 400, "\n".join(body), defs)


@sprite("rate_panel")
def rate_panel(name):
    defs = (lin_grad("p", [(0, "#fffafc"), (1, "#efe4ff")]) +
            lin_grad("hd", [(0, "#ff8ad8"), (1, "#d83ea8")]) +
            lin_grad("s", [(0, "#fff6a8"), (0.55, "#ffd23a"), (1, "#ff9d1a")]) +
            lin_grad("h", [(0, "#ff7a8c"), (1, "#e0264a")]))
    # Room under the stars for the two buttons, so they sit on the card.
    body = [inked(rrect_d(6, 70, 888, 990, 48), "url(#p)", w=10),
            path(rrect_d(24, 88, 852, 954, 34), fill="none", stroke="#c9b3f0", stroke_width=5),
            inked(rrect_d(170, 30, 560, 110, 55), "url(#hd)", w=10),
            path(rrect_d(200, 42, 500, 34, 17), fill="#ffffff", opacity=0.4)]
    heart = heart_d(450, 300, 1.5)
    body += [inked(heart, "url(#h)", w=10),
             path("M395,250 q20,-25 45,-10", fill="none", stroke="#ffffff", stroke_width=12,
                  stroke_linecap="round", opacity=0.7)]
    for i in range(5):
        cx = 450 + (i - 2) * 150
        body.append(inked(rounded_poly(star_points(cx, 530, 60, 27), 8), "url(#s)", w=9))
    return svg(900, 1070, "\n".join(body), defs)


def heart_d(cx, cy, k):
    pts = "M0,40 C-10,30 -60,0 -60,-30 C-60,-60 -20,-70 0,-40 C20,-70 60,-60 60,-30 " \
          "C60,0 10,30 0,40 Z"
    import re
    out = []
    nums = re.findall(r"[A-Z]|-?\d+", pts)
    xy = 0
    for t in nums:
        if t.isalpha():
            out.append(t)
            xy = 0
        else:
            v = float(t) * k + (cx if xy % 2 == 0 else cy)
            out.append(n(v))
            xy += 1
    s = ""
    for t in out:
        s += (" " + t) if s else t
    return s


@sprite("score_frame")
def score_frame(name):
    defs = (lin_grad("p", [(0, "#3d2568"), (1, "#1d1036")]) +
            lin_grad("t", [(0, "#ffe58a"), (1, "#f29c1f")]))
    body = [inked(rrect_d(6, 6, 628, 148, 48), "url(#t)", w=10),
            path(rrect_d(20, 20, 600, 120, 36), fill="url(#p)"),
            path(rrect_d(34, 28, 572, 40, 20), fill="#ffffff", opacity=0.1)]
    return svg(640, 160, "\n".join(body), defs)


# ---------------------------------------------------------------------------
@sprite("slider_bg")
def slider_bg(name):
    # The rival's side of the tug of war.
    defs = lin_grad("r", [(0, "#ff9ec0"), (0.5, "#ff4f7e"), (1, "#c2184e")])
    body = [inked(rrect_d(5, 5, 790, 50, 25), "url(#r)", w=10),
            path(rrect_d(20, 12, 760, 14, 7), fill="#ffffff", opacity=0.35)]
    return svg(800, 60, "\n".join(body), defs)


@sprite("slider_fill")
def slider_fill(name):
    # The player's side; drawn over the track, same shape, no ink of its own.
    defs = lin_grad("r", [(0, "#b3fbff"), (0.5, "#36d6ff"), (1, "#1286d6")])
    body = [path(rrect_d(10, 10, 780, 40, 20), fill="url(#r)"),
            path(rrect_d(22, 14, 756, 12, 6), fill="#ffffff", opacity=0.45)]
    return svg(800, 60, "\n".join(body), defs)


@sprite("slider_handle")
def slider_handle(name):
    # Both singers' faces on one badge, with a heart where they meet.
    import art_chars
    defs = (lin_grad("bd", [(0, "#ffffff"), (1, "#e6dcff")]) +
            lin_grad("h", [(0, "#ff9fb0"), (0.6, "#ff3d64"), (1, "#d01a44")]) +
            art_chars.head_defs(art_chars.RIVAL, "r") + art_chars.head_defs(art_chars.PLAYER, "p") +
            '<clipPath id="badge">%s</clipPath>' % circle(64, 64, 56))
    rival = art_chars.head((40, 74), -8, ("open", (0.6, 0), "smirk", 1), "rival", art_chars.RIVAL,
                           scale=0.25, ids="r")
    player = art_chars.head((90, 72), 8, ("open", (-0.6, 0), "smile", 0), "player",
                            art_chars.PLAYER, scale=0.25, ids="p")
    body = [circle(64, 68, 58, fill=OUTLINE, opacity=0.3),
            inked(circle_d(64, 64, 58), "url(#bd)", w=8),
            g(path("M64,0 V128 H0 V0 Z", fill="#ffd6e4"), path("M64,0 V128 H128 V0 Z", fill="#d2f6ff"),
              rival, player, clip_path="url(#badge)"),
            circle(64, 64, 58, fill="none", stroke=OUTLINE, stroke_width=8),
            inked(heart_d(64, 104, 0.26), "url(#h)", w=5)]
    return svg(128, 128, "\n".join(body), defs)


# ---------------------------------------------------------------------------
def big_word(text, w, h, colour, cap, sw=26, defs_extra=""):
    c = hexc(colour)
    defs = lin_grad("f", [(0, rgb(lighten(c, 0.4))), (0.45, rgb(c)), (1, rgb(darken(c, 0.25)))],
                    user=True, x1=0, y1=0, x2=0, y2=100) + defs_extra   # glyph units
    base = (h + cap) / 2 - cap * 0.04   # leave room for the drop shadow
    word, _ = stroke_text(text, w / 2, base, cap, sw=sw, gap=14, layers=[
        (OUTLINE, 26, 0, cap * 0.06, 1),
        (OUTLINE, 22, 0, 0, 1),
        ("url(#f)", 0, 0, 0, 1),
        ("#ffffff", -sw * 0.74, -cap * 0.025, -cap * 0.035, 0.5),
    ])
    return svg(w, h, word, defs)


@sprite("count_3")
def count_3(name):
    return big_word("3", 400, 400, "#ff6bf0", 220, sw=34)


@sprite("count_2")
def count_2(name):
    return big_word("2", 400, 400, "#3ee8ff", 220, sw=34)


@sprite("count_1")
def count_1(name):
    return big_word("1", 400, 400, "#4dff6e", 220, sw=34)


@sprite("count_go")
def count_go(name):
    return big_word("GO!", 800, 400, "#ffc21f", 215, sw=34)


# ---------------------------------------------------------------------------
# Particles: white, soft edged, small.
@sprite("particle_spark")
def particle_spark(name):
    defs = blur("b", 3) + rad_grad("c", [(0, "#ffffff", 1), (1, "#ffffff", 0)])
    d = "M32,2 Q35,29 62,32 Q35,35 32,62 Q29,35 2,32 Q29,29 32,2 Z"
    body = [circle(32, 32, 20, fill="url(#c)", opacity=0.6),
            path(d, fill="#ffffff", filter="url(#b)", opacity=0.8), path(d, fill="#ffffff")]
    return svg(64, 64, "\n".join(body), defs)


@sprite("particle_star")
def particle_star(name):
    defs = blur("b", 3)
    st = rounded_poly(star_points(32, 34, 28, 12), 3)
    body = [path(st, fill="#ffffff", filter="url(#b)", opacity=0.7), path(st, fill="#ffffff")]
    return svg(64, 64, "\n".join(body), defs)


@sprite("particle_ring")
def particle_ring(name):
    defs = blur("b", 2)
    body = [circle(32, 32, 24, fill="none", stroke="#ffffff", stroke_width=8,
                   filter="url(#b)", opacity=0.8),
            circle(32, 32, 24, fill="none", stroke="#ffffff", stroke_width=4)]
    return svg(64, 64, "\n".join(body), defs)


@sprite("disc_glow")
def disc_glow(name):
    # A soft halo around a spinning disc: drawn large so that it stays smooth
    # when shown at a third of the screen.
    defs = rad_grad("g", [(0, "#ffffff", 0), (0.6, "#ffffff", 0), (0.74, "#ffffff", 0.95),
                          (0.82, "#ffffff", 0.55), (0.97, "#ffffff", 0), (1, "#ffffff", 0)])
    return svg(384, 384, circle(192, 192, 190, fill="url(#g)"), defs)


@sprite("particle_miss")
def particle_miss(name):
    # A grey puff: misses should read duller than hits.
    defs = blur("b", 2.5)
    puff = " ".join(circle_d(x, y, r) for x, y, r in
                    ((22, 36, 14), (36, 26, 16), (44, 40, 13), (30, 44, 12)))
    return svg(64, 64, path(puff, fill="#d8d4e0", filter="url(#b)"), defs)


# ---------------------------------------------------------------------------
# Test ad cards: nobody should mistake these for real ads.
def label(text, x, y, cap, colour="#ffffff", sw=18, ink=10):
    t, width = stroke_text(text, x, y, cap, sw=sw, gap=10, layers=[
        (OUTLINE, ink * 100.0 / cap, 0, 0, 1), (colour, 0, 0, 0, 1)])
    return t


def ad_card(w, h, kind):
    defs = (lin_grad("bg", [(0, "#4a2a8a"), (1, "#1b0f35")]) +
            lin_grad("stripe", [(0, "#ffd23a"), (1, "#ff9a26")]))
    body = [rect(0, 0, w, h, fill="url(#bg)")]
    # diagonal hazard stripes along the top and bottom so it reads as "not content"
    for yy in (0, h - 60):
        stripes = []
        for i in range(-2, w // 60 + 3):
            x = i * 60
            stripes.append(poly([(x, yy), (x + 30, yy), (x + 90, yy + 60), (x + 60, yy + 60)]))
        body.append(g(rect(0, yy, w, 60, fill="url(#stripe)"),
                      path(" ".join(stripes), fill=OUTLINE, opacity=0.85)))
    return defs, body


@sprite("ad_interstitial", "ad_rewarded")
def ad_full(name):
    w, h = 1080, 1920
    defs, body = ad_card(w, h, name)
    body.append(inked(rrect_d(90, 260, 900, 1400, 60), "#fffafc", w=10))
    body.append(path(rrect_d(140, 560, 800, 560, 40), fill="#e3d8f7"))
    # placeholder picture: sun, hills
    body.append(circle(700, 700, 80, fill="#ffd23a", stroke=OUTLINE, stroke_width=8))
    body.append(path("M140,1040 Q330,820 520,980 Q700,820 940,1000 V1120 H140 Z",
                     fill="#8f6be0", stroke=OUTLINE, stroke_width=8, stroke_linejoin="round"))
    body.append(label("TEST", 540, 400, 110))
    body.append(label("TEST", 540, 400, 110, colour="#ff5ac8"))
    body.append(label("ADVERTISEMENT", 540, 510, 66, colour="#3a2468", ink=0.01))
    if name == "ad_rewarded":
        body.append(label("REWARDED", 540, 1260, 80, colour="#ff9626"))
        body.append(g(path(circle_d(540, 1440, 90), fill="#ffc928", stroke=OUTLINE,
                           stroke_width=9),
                      path(rounded_poly(star_points(540, 1444, 50, 22), 4), fill="#fff2a0",
                           stroke="#b86a00", stroke_width=5)))
    else:
        body.append(label("INTERSTITIAL", 540, 1260, 70, colour="#3d9bff"))
        body.append(label("TEST ADVERTISEMENT", 540, 1460, 42, colour="#3a2468", ink=0.01))
    return svg(w, h, "\n".join(body), defs)


@sprite("ad_banner")
def ad_banner(name):
    w, h = 1080, 170
    defs = lin_grad("bg", [(0, "#fff6b0"), (1, "#ffc94a")])
    body = [inked(rrect_d(4, 4, w - 8, h - 8, 20), "url(#bg)", w=8),
            path(rrect_d(24, 24, 120, 122, 20), fill="#ff5ac8", stroke=OUTLINE, stroke_width=6),
            path(rounded_poly(star_points(84, 88, 40, 18), 4), fill="#ffffff"),
            label("TEST ADVERTISEMENT", 610, 108, 52, colour="#3a2468", ink=0.01)]
    return svg(w, h, "\n".join(body), defs)


@sprite("ad_close")
def ad_close(name):
    body = [inked(circle_d(48, 48, 42), "#2a1740", w=6, stroke="#ffffff"),
            limb("M32,32 L64,64 M64,32 L32,64", "#ffffff", 10, 0.01)]
    return svg(96, 96, "\n".join(body))
