"""The two singers. One small rig (hips, torso lean, two-bone arms and legs,
tilted head) posed per frame, so every pose of a character shares its
proportions and colours."""
import math

from svgkit import (OUTLINE, sprite, svg, path, circle, g, inked, limb, lin_grad,
                    rad_grad, rgb, hexc, lighten, darken, n, rounded_poly, star_points,
                    rot_pt, rrect_d, circle_d, ellipse_d)

W, H = 600, 800
ARM = 92          # upper arm and forearm length
HEAD_SCALE = 0.94
GROUND = 772
INK = 9

PLAYER = dict(
    skin="#ffd2b3", skin_shade="#f0a987", cheek="#ff8fa0",
    top="#3d8cff", top_dark="#2459c9", trim="#57e8ff",
    pants="#33307a", pants_dark="#221f57",
    shoe="#ffffff", shoe_trim="#ff4a5e",
    hair="#5b3424", hair_dark="#3e2218",
    cap="#ff4a5e", cap_dark="#c92a44", brim="#27306e",
    mic_hand="R", mic="#3a3550", mic_head="#d8dde8",
    face_dir=-1,   # looks towards screen left, where the rival stands
)

RIVAL = dict(
    skin="#f1b184", skin_shade="#d98c62", cheek="#ff7a8a",
    top="#ff8a1f", top_dark="#d4600a", trim="#ffe14a",
    pants="#4b2378", pants_dark="#321553",
    shoe="#3be38a", shoe_trim="#ffffff",
    hair="#b44dff", hair_dark="#7a22c9",
    mic_hand="L", mic="#f0b72a", mic_head="#fff0b0",
    lids=True, iris="#1fae6a",
    face_dir=1,
)


def ik(a, t, l1, l2, bend):
    """Elbow/knee point for a two-bone limb from a towards t."""
    dx, dy = t[0] - a[0], t[1] - a[1]
    d = math.hypot(dx, dy)
    d = max(1e-3, min(d, l1 + l2 - 0.5))
    ang = math.atan2(dy, dx)
    c = (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d)
    alpha = math.acos(max(-1, min(1, c)))
    e = (a[0] + l1 * math.cos(ang + bend * alpha), a[1] + l1 * math.sin(ang + bend * alpha))
    end = (a[0] + (l1 + l2) * math.cos(ang), a[1] + (l1 + l2) * math.sin(ang)) \
        if math.hypot(dx, dy) > l1 + l2 else t
    return e, end


def pts_d(pts):
    return "M" + " L".join("%s,%s" % (n(x), n(y)) for x, y in pts)


# ---------------------------------------------------------------------------
def shoe(foot, outward, s):
    """Sneaker seen from the side, toe turned outwards."""
    x, y = foot
    k = outward

    def P(px, py):
        return (x + px * k, y + py)
    upper = rounded_poly([P(-26, -16), P(10, -18), P(44, 2), P(44, 16), P(-30, 16)], 13)
    sole = rounded_poly([P(-32, 8), P(46, 8), P(46, 22), P(-32, 22)], 7)
    return "".join([
        inked(sole, s["shoe_trim"], w=INK),
        inked(upper, s["shoe"], w=INK),
        path("M%s,%s L%s,%s M%s,%s L%s,%s" % tuple(n(v) for v in P(-4, -12) + P(6, -2) + P(8, -14) + P(18, -4)),
             stroke=OUTLINE, stroke_width=4, stroke_linecap="round", opacity=0.7),
        path(pts_d([P(-20, 4), P(30, 4)]), stroke=s["shoe_trim"], stroke_width=5,
             stroke_linecap="round", opacity=0.8),
    ])


def leg(hip, foot, bend, s):
    knee, end = ik(hip, foot, 104, 104, bend)
    d = pts_d([hip, knee, end])
    return limb(d, s["pants"], 52, INK) + path(
        pts_d([(hip[0] + 8, hip[1]), (knee[0] + 8, knee[1])]), fill="none",
        stroke=s["pants_dark"], stroke_width=10, stroke_linecap="round", opacity=0.5), end


def torso(hip, lean, s, who):
    def W_(p):
        return rot_pt((hip[0] + p[0], hip[1] + p[1]), hip, lean)
    body_pts = [W_(p) for p in [(-64, 16), (64, 16), (76, -168), (-76, -168)]]
    parts = [inked(rounded_poly(body_pts, 34), "url(#top)", w=INK),
             path(rounded_poly(body_pts, 34), fill="url(#side)")]   # light from the left
    # hem band
    hem = [W_(p) for p in [(-64, 16), (64, 16), (65, -6), (-65, -6)]]
    parts.append(inked(rounded_poly(hem, 10), s["trim"], w=6))
    if who == "player":
        # front pocket and hood strings
        pk = [W_(p) for p in [(-40, -20), (40, -20), (30, -70), (-30, -70)]]
        parts.append(path(rounded_poly(pk, 12), fill=s["top_dark"], stroke=OUTLINE,
                          stroke_width=5, opacity=0.9))
        for sx in (-20, 20):
            a, b = W_((sx, -160)), W_((sx + sx * 0.2, -112))
            parts.append(limb(pts_d([a, b]), "#ffffff", 6, 3))
        parts.append(circle(*W_((0, -120)), r=0, fill="none"))
        # star badge
        c = W_((42, -132))
        parts.append(inked(rounded_poly(star_points(c[0], c[1], 14, 6), 2), s["trim"], w=4))
    else:
        # open jacket over a yellow tee, zip edges and a bolt on the tee
        tee = [W_(p) for p in [(-28, -8), (28, -8), (32, -166), (-32, -166)]]
        parts.append(path(rounded_poly(tee, 8), fill=s["trim"], stroke=OUTLINE,
                          stroke_width=5))
        bolt = [W_(p) for p in [(6, -140), (-14, -92), (0, -92), (-8, -52), (16, -104),
                                (2, -104)]]
        parts.append(inked(rounded_poly(bolt, 2), "#ff4f7e", w=4))
        for sx in (-30, 30):
            a, b = W_((sx, -8)), W_((sx * 1.07, -164))
            parts.append(path(pts_d([a, b]), fill="none", stroke=s["top_dark"],
                              stroke_width=6, stroke_linecap="round"))
    return "".join(parts)


def collar(neck, lean, s, who):
    """Hood (player) or jacket lapels (rival) around the neck, under the chin."""
    def W_(p):
        return rot_pt((neck[0] + p[0], neck[1] + p[1]), neck, lean)
    if who == "player":
        hood = [W_(p) for p in [(-92, 8), (-70, -22), (70, -22), (92, 8), (60, 30), (-60, 30)]]
        return inked(rounded_poly(hood, 26), s["top_dark"], w=INK)
    out = ""
    for k in (-1, 1):
        lap = [W_(p) for p in [(k * 30, -6), (k * 84, -2), (k * 62, 40), (k * 34, 62)]]
        out += inked(rounded_poly(lap, 8), s["top_dark"], w=7)
    return out


def arm(shoulder, hand, bend, s):
    elbow, end = ik(shoulder, hand, ARM, ARM, bend)
    d = pts_d([shoulder, elbow, end])
    cuff_a = (end[0] + (elbow[0] - end[0]) * 0.28, end[1] + (elbow[1] - end[1]) * 0.28)
    return (limb(d, s["top"], 40, INK) +
            limb(pts_d([cuff_a, end]), s["trim"], 40, 0.01)), end, elbow


def hand(p, s):
    return inked(circle_d(p[0], p[1], 21), s["skin"], w=INK)


def mic(p, ang, s):
    """Handle from the fist along ang (degrees, 0 = screen right), grille at its tip."""
    a = math.radians(ang)
    tip = (p[0] + 62 * math.cos(a), p[1] + 62 * math.sin(a))
    tail = (p[0] - 26 * math.cos(a), p[1] - 26 * math.sin(a))
    head = (p[0] + 80 * math.cos(a), p[1] + 80 * math.sin(a))
    grill = [limb(pts_d([tail, tip]), s["mic"], 18, 7),
             inked(circle_d(head[0], head[1], 25), "url(#mic)", w=7)]
    for k in (-1, 0, 1):
        o = (head[0] + k * 12 * math.cos(a + math.pi / 2), head[1] + k * 12 * math.sin(a + math.pi / 2))
        grill.append(path(pts_d([(o[0] - 18 * math.cos(a) * 0.9, o[1] - 18 * math.sin(a) * 0.9),
                                 (o[0] + 18 * math.cos(a) * 0.9, o[1] + 18 * math.sin(a) * 0.9)]),
                          fill="none", stroke=OUTLINE, stroke_width=2.5, opacity=0.45))
    grill.append(circle(head[0] - 8, head[1] - 9, 6, fill="#ffffff", opacity=0.85))
    return "".join(grill)


# ---------------------------------------------------------------------------
def eye(x, y, kind, look, s, side):
    if kind == "happy":
        return path("M%s,%s q24,-30 48,0" % (n(x - 24), n(y + 6)), fill="none", stroke=OUTLINE,
                    stroke_width=9, stroke_linecap="round")
    if kind == "wince":
        k = side
        return path("M%s,%s l%s,14 l%s,14" % (n(x - 18 * k), n(y - 14), n(30 * k), n(-30 * k)),
                    fill="none", stroke=OUTLINE, stroke_width=9, stroke_linecap="round",
                    stroke_linejoin="round")
    white = inked(ellipse_d(x, y, 24, 30), "#ffffff", w=6)
    lid = ""
    if s.get("lids") and kind == "open":
        # heavy upper lids: the rival always looks a little too sure of itself
        lid = inked("M%s,%s a24,30 0 0 1 48,0 q-24,-6 -48,6 Z" % (n(x - 24), n(y - 4)),
                    s["skin_shade"], w=6)
    if kind == "spiral":
        sp = "M%s,%s" % (n(x), n(y))
        for i in range(1, 30):
            t = i * 0.45
            r = 1.0 + t * 2.3
            sp += " L%s,%s" % (n(x + r * math.cos(t * side)), n(y + r * math.sin(t * side) * 1.2))
        return white + path(sp, fill="none", stroke=OUTLINE, stroke_width=4,
                            stroke_linecap="round")
    px, py = x + look[0] * 9, y + look[1] * 12
    iris = s.get("iris", "#5e3fa0")
    return (white + path(ellipse_d(px, py, 14, 19), fill="#2b1b48") +
            path(ellipse_d(px, py + 4, 9, 11), fill=iris) +
            circle(px - 5, py - 8, 6, fill="#ffffff") + circle(px + 5, py + 7, 2.5, fill="#ffffff") +
            lid)


def mouth(kind, s):
    if kind == "smile":
        return path("M-26,52 q26,26 52,0", fill="none", stroke=OUTLINE, stroke_width=8,
                    stroke_linecap="round")
    if kind == "smirk":
        return (path("M-30,56 q30,18 56,-10", fill="none", stroke=OUTLINE, stroke_width=8,
                     stroke_linecap="round") +
                path("M14,60 l5,11 l6,-14 Z", fill="#ffffff", stroke=OUTLINE, stroke_width=3,
                     stroke_linejoin="round"))
    if kind == "o":
        return inked(ellipse_d(0, 62, 13, 16), "#7a1f3a", w=7)
    if kind == "wavy":
        return path("M-30,62 q8,-10 15,0 t15,0 t15,0 t15,0", fill="none", stroke=OUTLINE,
                    stroke_width=7, stroke_linecap="round", stroke_linejoin="round")
    big = kind == "shout"
    rx, ry = (34, 30) if big else (28, 22)
    cy = 58
    m = "M%s,%s Q0,%s %s,%s Q0,%s %s,%s Z" % (
        n(-rx), n(cy - 6), n(cy - 10), n(rx), n(cy - 6), n(cy + 2 * ry), n(-rx), n(cy - 6))
    return (inked(m, "#7a1f3a", w=7) +
            path("M%s,%s Q0,%s %s,%s Z" % (n(-rx * 0.6), n(cy + ry * 1.05), n(cy + ry * 0.5),
                                            n(rx * 0.6), n(cy + ry * 1.05)), fill="#ff6f8d") +
            path("M%s,%s Q0,%s %s,%s L%s,%s Q0,%s %s,%s Z" % (
                n(-rx * 0.8), n(cy - 5), n(cy - 8), n(rx * 0.8), n(cy - 5), n(rx * 0.7),
                n(cy + 2), n(cy), n(-rx * 0.7), n(cy + 2)), fill="#ffffff"))


def player_hair_back(s):
    return inked("M-104,-30 C-128,10 -120,60 -100,70 L-86,20 Z M104,-30 C128,10 120,60 100,70 "
                 "L86,20 Z", s["hair"], w=INK)


def player_cap(s, d):
    # Dome, front panel, and a brim swung towards the facing side.
    dome = "M-118,-22 C-122,-98 -70,-140 0,-140 C70,-140 122,-98 118,-22 Z"
    brim = ("M%s,-34 C%s,-44 %s,-62 %s,-44 C%s,-24 %s,-10 %s,-20 Z" % tuple(
        n(v * d) for v in (20, 100, 190, 196, 184, 110, 20)))
    band = "M-118,-22 C-60,-40 60,-40 118,-22 L116,-8 C60,-26 -60,-26 -116,-8 Z"
    return "".join([
        inked(dome, "url(#cap)", w=INK),
        path("M-40,-136 C-50,-96 -50,-60 -46,-32 L46,-32 C50,-60 50,-96 40,-136 Z",
             fill="#ffffff", opacity=0.92),
        path(rounded_poly(star_points(0, -84, 26, 11), 3), fill=s["cap"]),
        circle(0, -138, 11, fill=s["cap_dark"], stroke=OUTLINE, stroke_width=5),
        inked(band, s["cap_dark"], w=6),
        inked(brim, s["brim"], w=INK),
        path("M%s,-104 C%s,-124 %s,-130 %s,-126" % tuple(n(v * -d) for v in (-92, -74, -40, -20)),
             fill="none", stroke="#ffffff", stroke_width=9, stroke_linecap="round", opacity=0.5),
    ])


def rival_hair(s, d):
    # A tall swept crest leaning towards the facing side.
    pts = [(-116, -6), (-130, -70), (-100, -118), (-150, -150), (-70, -160), (-60, -214),
           (-10, -170), (30, -240), (50, -168), (120, -200), (100, -130), (150, -108),
           (118, -60), (116, -6), (86, -60), (40, -88), (-20, -80), (-80, -56)]
    pts = [(x * d, y) for x, y in pts]
    hl = [(x * d, y) for x, y in [(-40, -140), (20, -206), (30, -160), (-20, -120)]]
    return (inked(rounded_poly(pts, 14), "url(#hair)", w=INK) +
            path(rounded_poly(hl, 8), fill="#ffffff", opacity=0.35))


def head(centre, tilt, face, who, s, extras="", scale=HEAD_SCALE, ids=""):
    e_kind, look, m_kind, brow = face
    d = s["face_dir"]
    parts = []
    if who == "player":
        parts.append(player_hair_back(s))
    # ears
    for sx in (-1, 1):
        parts.append(inked(circle_d(sx * 112, 14, 24), s["skin"], w=INK))
        parts.append(circle(sx * 112, 14, 11, fill=s["skin_shade"]))
    parts.append(inked(ellipse_d(0, 0, 116, 106), "url(#skin)", w=INK))
    if who == "rival":
        parts.append(rival_hair(s, d))
        # headphone band over the crest
        parts.append(limb("M-112,0 C-112,-150 112,-150 112,0", "#2f2a45", 14, 6))
        for sx in (-1, 1):
            parts.append(inked(rrect_d(sx * 118 - 20, -22, 40, 64, 18), "#2f2a45", w=INK))
            parts.append(path(rrect_d(sx * 118 - 10, -12, 20, 44, 10), fill=s["shoe"]))
    else:
        # fringe peeking from the cap
        parts.append(inked("M-104,-30 C-90,2 -60,4 -50,-18 C-40,0 -10,4 0,-22 C12,0 40,0 50,-20 "
                           "C60,0 92,0 104,-30 Z", s["hair"], w=7))
    # cheeks
    for sx in (-1, 1):
        parts.append(path(ellipse_d(sx * 72, 42, 20, 12), fill=s["cheek"], opacity=0.55))
    # brows
    if brow:
        for sx in (-1, 1):
            lift = brow * sx * d
            parts.append(path("M%s,%s L%s,%s" % (n(sx * 22), n(-40 - lift * 6), n(sx * 64),
                                                 n(-46 + lift * 6)),
                              fill="none", stroke=OUTLINE if who == "player" else s["hair_dark"],
                              stroke_width=9, stroke_linecap="round"))
    for sx in (-1, 1):
        parts.append(eye(sx * 44, 2, e_kind, look, s, sx))
    # nose
    parts.append(path("M%s,26 q%s,8 0,14" % (n(4 * d), n(8 * d)), fill="none", stroke=s["skin_shade"],
                      stroke_width=6, stroke_linecap="round"))
    parts.append(mouth(m_kind, s))
    if who == "player":
        parts.append(player_cap(s, d))
    parts.append(extras)
    out = g(*parts, transform="translate(%s,%s) rotate(%s) scale(%s)" % (
        n(centre[0]), n(centre[1]), n(tilt), n(scale)))
    if ids:
        for gid in ("skin", "hair", "cap", "mic", "top"):
            out = out.replace("url(#%s)" % gid, "url(#%s%s)" % (ids, gid))
    return out


def head_defs(s, ids=""):
    return (lin_grad(ids + "top", [(0, rgb(lighten(hexc(s["top"]), 0.2))), (1, s["top_dark"])]) +
            rad_grad(ids + "skin", [(0, rgb(lighten(hexc(s["skin"]), 0.25))), (0.8, s["skin"]),
                                    (1, s["skin_shade"])], cx=0.45, cy=0.4, r=0.62) +
            rad_grad(ids + "mic", [(0, "#ffffff"), (1, s["mic_head"])], cx=0.35, cy=0.35, r=0.7) +
            lin_grad(ids + "hair", [(0, rgb(lighten(hexc(s["hair"]), 0.25))), (1, s["hair_dark"])]) +
            lin_grad(ids + "cap", [(0, rgb(lighten(hexc(s.get("cap", "#ffffff")), 0.2))),
                                   (1, s.get("cap_dark", "#ffffff"))]))


# ---------------------------------------------------------------------------
# Poses. Positions are in canvas pixels; "L"/"R" are the screen-left and
# screen-right limbs. face = (eyes, look, mouth, brow tilt).
def base_pose():
    return dict(hip=(300, 546), lean=0, tilt=0,
                foot_L=(252, 752), foot_R=(348, 752), knee_L=1, knee_R=-1,
                hand_L=("at", 206, 560), hand_R=("at", 394, 560), elbow_L=-1, elbow_R=1,
                mic_ang=-90, face=("open", (0, 0), "smile", 0), fx=[])


def pose_for(who, pose, frame):
    """Hands are ("at", x, y) in canvas pixels or ("dir", degrees, reach 0..1)
    from the shoulder (0 = screen right, -90 = straight up)."""
    p = base_pose()
    d = PLAYER["face_dir"] if who == "player" else RIVAL["face_dir"]
    mic_side = "R" if who == "player" else "L"
    free = "L" if mic_side == "R" else "R"
    msx = 1 if mic_side == "R" else -1     # screen side of the mic hand
    fsx = -msx
    sing = "sing" if who == "player" else "smirk"
    bend = {"L": -1, "R": 1}               # elbows bend outwards by default
    p["elbow_L"], p["elbow_R"] = bend["L"], bend["R"]
    if pose == "idle":
        bob = (0, 10, 4)[frame]
        p["hip"] = (300, 546 + bob)
        p["lean"] = (0, 1.5, -1.5)[frame] * msx
        p["tilt"] = (2, -4, 5)[frame] * d
        p["foot_L"], p["foot_R"] = (250, 752), (350, 752)
        p["hand_" + mic_side] = ("at", 300 + msx * 94, 474 + bob)
        p["mic_ang"] = -90 - msx * 24
        if frame == 1:
            # snapping along: free hand comes up beside the shoulder
            p["hand_" + free] = ("at", 300 + fsx * 150, 400 + bob)
            p["elbow_" + free] = bend[free]
        else:
            p["hand_" + free] = ("at", 300 + fsx * 104, 524 + bob * 0.6)
            p["elbow_" + free] = -bend[free]
        eyes = (("open", "open", "happy") if who == "player" else ("open", "happy", "open"))[frame]
        p["face"] = (eyes, (d * 0.6, 0), (sing, "smile", sing)[frame], 0)
        p["fx"] = ["notes"] if frame == 1 else []
    elif pose in ("left", "right"):
        k = -1 if pose == "left" else 1
        ext = frame
        # weight stays back so the reaching arm fits the frame
        p["hip"] = (300 - k * 10, 556)
        p["lean"] = k * (6 + 4 * ext)
        p["tilt"] = k * (5 + 3 * ext)
        p["foot_L"], p["foot_R"] = (236 - (k < 0) * 24, 752), (364 + (k > 0) * 24, 752)
        side = "L" if k < 0 else "R"
        other = "R" if k < 0 else "L"
        ang = (180 if k < 0 else 0) - k * (8 + 10 * ext)
        p["hand_" + side] = ("dir", ang, 0.8 + 0.02 * ext)
        p["point_" + side] = side != mic_side
        if side == mic_side:
            # arm out to that side with the mic held upright, so it fits the frame
            p["hand_" + side] = ("dir", ang, 0.8 + 0.02 * ext)
            p["mic_ang"] = -90 + k * 16
            p["hand_" + other] = ("at", 300 - k * 100, 524)
            p["elbow_" + other] = -bend[other]
        else:
            p["hand_" + other] = ("at", 300 - k * 40, 440)
            p["elbow_" + other] = bend[other]
            p["mic_ang"] = -90 - k * 28
        p["face"] = ("open", (k, -0.2), "shout" if ext else sing, 1 if who == "rival" else 0.6)
        p["fx"] = ["swoosh_%s" % pose]
    elif pose == "down":
        ext = frame
        p["hip"] = (300, 626 + 12 * ext)
        p["tilt"] = (4 if ext else -3) * d
        p["foot_L"], p["foot_R"] = (214, 752), (386, 752)
        p["hand_" + free] = ("dir", 90 - fsx * (34 - 8 * ext), 1.0)
        p["point_" + free] = True
        p["hand_" + mic_side] = ("at", 300 + msx * 92, 560 + 10 * ext)
        p["elbow_" + mic_side] = -bend[mic_side]
        p["mic_ang"] = -90 - msx * 24
        p["face"] = ("happy" if ext else "open", (fsx * 0.4, 1), "o" if ext else sing, 0)
        p["fx"] = ["thump"]
    elif pose == "up":
        ext = frame
        p["hip"] = (300, 536 - 14 * ext)
        p["foot_L"], p["foot_R"] = (262, 752 - 10 * ext), (338, 752 - 10 * ext)
        p["hand_" + free] = ("dir", -90 + fsx * (26 - 6 * ext), 1.0)
        p["hand_" + mic_side] = ("dir", -90 + msx * (22 - 6 * ext), 0.96)
        p["point_" + free] = True
        p["mic_ang"] = -90 + msx * 10
        p["face"] = ("open", (0, -1), "shout", 0.8 if who == "rival" else 0)
        p["fx"] = ["sparkle"]
    elif pose == "miss":
        ext = frame
        p["hip"] = (300 + d * 8 * ext, 566)
        p["lean"] = (7 + 4 * ext) * -d
        p["tilt"] = (12 + 6 * ext) * -d
        p["foot_L"], p["foot_R"] = (244, 752), (356, 752)
        p["hand_L"] = ("at", 150, 352 + 10 * ext)
        p["hand_R"] = ("at", 450, 352 - 10 * ext)
        p["mic_ang"] = -90 + msx * (50 + 16 * ext)
        p["face"] = ("spiral" if ext == 0 else "wince", (0, 0), "wavy", -1)
        p["fx"] = ["dizzy%d" % ext, "sweat"]
    return p


def resolve_hand(aim, shoulder):
    if aim[0] == "at":
        return (aim[1], aim[2])
    a = math.radians(aim[1])
    r = 2 * ARM * aim[2]
    # keep the fist (and the rays past it) inside the frame
    c = math.cos(a)
    if abs(c) > 1e-3:
        margin = aim[3] if len(aim) > 3 else 96
        room = (shoulder[0] - margin) if c < 0 else (W - margin - shoulder[0])
        r = min(r, room / abs(c))
    return (shoulder[0] + r * math.cos(a), shoulder[1] + r * math.sin(a))


def finger(hand_p, shoulder, s):
    """Index finger poking out of the fist, along shoulder -> fist."""
    dx, dy = hand_p[0] - shoulder[0], hand_p[1] - shoulder[1]
    k = 1.0 / max(1e-3, math.hypot(dx, dy))
    tip = (hand_p[0] + dx * k * 38, hand_p[1] + dy * k * 38)
    return limb(pts_d([hand_p, tip]), s["skin"], 15, INK)


def fx_layer(kind, p, head_c):
    out = []
    if kind == "notes":
        for (x, y, sc) in ((120, 210, 1.0), (470, 170, 0.8)):
            out.append(g(inked("M0,0 V-56 L34,-66 V-12", "none", w=0.01),
                         limb("M0,0 V-56 L34,-66 V-12", "#ffffff", 8, 5),
                         inked(ellipse_d(-10, 0, 15, 11), "#ffe14a", w=6),
                         inked(ellipse_d(24, -10, 15, 11), "#ffe14a", w=6),
                         transform="translate(%s,%s) scale(%s) rotate(-12)" % (n(x), n(y), n(sc))))
    elif kind.startswith("swoosh"):
        # short rays fanning out past the pointing fingertip
        k = -1 if kind.endswith("left") else 1
        hx, hy = p["_hand_" + ("L" if k < 0 else "R")]
        for a in (-30, 0, 30):
            r = math.radians(a)
            ux, uy = k * math.cos(r), math.sin(r)
            x0, y0 = hx + ux * 46, hy + uy * 46
            out.append(limb("M%s,%s L%s,%s" % (n(x0), n(y0), n(x0 + ux * 22), n(y0 + uy * 22)),
                            "#ffffff", 8, 5))
    elif kind == "thump":
        for sx in (-1, 1):
            for i in range(3):
                x = 300 + sx * (150 + i * 26)
                out.append(limb("M%s,%s L%s,%s" % (n(x), n(770 - i * 6), n(x + sx * 22),
                                                  n(740 - i * 14)), "#ffffff", 7, 4))
    elif kind == "sparkle":
        for (x, y, r) in ((170, 120, 22), (440, 80, 16), (470, 200, 12)):
            out.append(inked(rounded_poly(star_points(x, y, r, r * 0.42, 4, -90), 2), "#fff27a",
                             w=6))
    elif kind.startswith("dizzy"):
        ph = 0 if kind.endswith("0") else 40
        cx, cy = head_c[0], head_c[1] - 150
        for i in range(3):
            a = math.radians(ph + i * 120)
            x, y = cx + 110 * math.cos(a), cy + 28 * math.sin(a)
            out.append(inked(rounded_poly(star_points(x, y, 20, 9), 3), "#ffe14a", w=6))
        out.append(path("M%s,%s a110,28 0 1 0 220,0 a110,28 0 1 0 -220,0" % (n(cx - 110), n(cy)),
                        fill="none", stroke="#ffffff", stroke_width=4, stroke_dasharray="14 12",
                        opacity=0.7))
    elif kind == "sweat":
        x, y = head_c[0] + 120, head_c[1] - 70
        out.append(inked("M%s,%s c-12,18 -16,26 -16,34 a16,16 0 0 0 32,0 c0,-8 -4,-16 -16,-34 Z" %
                         (n(x), n(y)), "#8fe3ff", w=6))
    return "".join(out)


def draw(who, pose, frame):
    s = PLAYER if who == "player" else RIVAL
    rig = "player" if who == "player" else "rival"
    p = pose_for(who, pose, frame)
    hip, lean = p["hip"], p["lean"]
    defs = head_defs(s) + lin_grad("side", [(0, "#ffffff", 0.12), (0.45, "#ffffff", 0),
                                            (0.7, "#000000", 0), (1, "#000000", 0.22)], x2=1, y2=0)
    parts = [path(ellipse_d(300, GROUND, 150, 20), fill=OUTLINE, opacity=0.28)]
    # legs
    hl = rot_pt((hip[0] - 36, hip[1]), hip, lean)
    hr = rot_pt((hip[0] + 36, hip[1]), hip, lean)
    lg_l, fl = leg(hl, p["foot_L"], p["knee_L"], s)
    lg_r, fr = leg(hr, p["foot_R"], p["knee_R"], s)
    parts += [lg_l, lg_r, shoe(fl, -1, s), shoe(fr, 1, s)]
    parts.append(torso(hip, lean, s, rig))
    neck = rot_pt((hip[0], hip[1] - 168), hip, lean)
    sh_l = rot_pt((hip[0] - 70, hip[1] - 146), hip, lean)
    sh_r = rot_pt((hip[0] + 70, hip[1] - 146), hip, lean)
    parts.append(collar(neck, lean, s, rig))
    arm_l, hand_l, elb_l = arm(sh_l, resolve_hand(p["hand_L"], sh_l), p["elbow_L"], s)
    arm_r, hand_r, elb_r = arm(sh_r, resolve_hand(p["hand_R"], sh_r), p["elbow_R"], s)
    parts += [arm_l, arm_r]
    p["_hand_L"], p["_hand_R"] = hand_l, hand_r
    up = (math.sin(math.radians(lean)), -math.cos(math.radians(lean)))
    head_c = (neck[0] + up[0] * 92, neck[1] + up[1] * 92)
    parts.append(head(head_c, lean + p["tilt"], p["face"], rig, s))
    mic_at = hand_r if s["mic_hand"] == "R" else hand_l
    parts.append(mic(mic_at, p["mic_ang"], s))
    for hp, sp, side in ((hand_l, sh_l, "L"), (hand_r, sh_r, "R")):
        if p.get("point_" + side):
            parts.append(finger(hp, sp, s))
        parts.append(hand(hp, s))
    for f in p["fx"]:
        parts.append(fx_layer(f, p, head_c))
    return svg(W, H, "\n".join(parts), defs)


POSES = [("idle", 3), ("left", 2), ("down", 2), ("up", 2), ("right", 2), ("miss", 2)]


def _names(who):
    return ["%s_%s_%d" % (who, ps, f) for ps, cnt in POSES for f in range(cnt)]


@sprite(*(_names("player") + _names("opponent")))
def character(name):
    who, pose, frame = name.split("_")
    return draw(who, pose, int(frame))
