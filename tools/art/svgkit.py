"""Small helpers for writing the game's SVG art by hand-tuned code.

Everything here returns SVG source text. Numbers are rounded so the written
files stay readable and diff well.
"""
import math

OUTLINE = "#2a1740"       # the ink colour every outlined shape shares
LANES = {
    "left": (255, 129, 252),
    "down": (67, 242, 255),
    "up": (74, 255, 108),
    "right": (255, 108, 118),
}


def n(v):
    """Format a number compactly."""
    if isinstance(v, str):
        return v
    r = round(v, 2)
    if r == int(r):
        return str(int(r))
    return ("%.2f" % r).rstrip("0").rstrip(".")


def rgb(c):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(x)))) for x in c)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hexc(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        k = k.rstrip("_").replace("_", "-")
        out.append('%s="%s"' % (k, n(v)))
    return " ".join(out)


def el(tag, body=None, **kw):
    a = attrs(**kw)
    a = (" " + a) if a else ""
    if body is None:
        return "<%s%s/>" % (tag, a)
    return "<%s%s>%s</%s>" % (tag, a, body, tag)


def g(*children, **kw):
    return el("g", "\n".join(children), **kw)


def path(d, **kw):
    return el("path", d=d, **kw)


def circle(cx, cy, r, **kw):
    return el("circle", cx=cx, cy=cy, r=r, **kw)


def ellipse(cx, cy, rx, ry, **kw):
    return el("ellipse", cx=cx, cy=cy, rx=rx, ry=ry, **kw)


def rect(x, y, w, h, rx=0, **kw):
    return el("rect", x=x, y=y, width=w, height=h, rx=rx if rx else None, **kw)


def poly(points, close=True):
    d = "M" + " L".join("%s,%s" % (n(x), n(y)) for x, y in points)
    return d + (" Z" if close else "")


def lin_grad(id_, stops, x1=0, y1=0, x2=0, y2=1, user=False):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        n(o), c, (' stop-opacity="%s"' % n(op)) if op is not None else "")
        for o, c, op in [(st + (None,))[:3] for st in stops])
    units = ' gradientUnits="userSpaceOnUse"' if user else ""
    return '<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s"%s>%s</linearGradient>' % (
        id_, n(x1), n(y1), n(x2), n(y2), units, s)


def rad_grad(id_, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, user=False):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        n(o), c, (' stop-opacity="%s"' % n(op)) if op is not None else "")
        for o, c, op in [(st + (None,))[:3] for st in stops])
    units = ' gradientUnits="userSpaceOnUse"' if user else ""
    f = ""
    if fx is not None:
        f = ' fx="%s" fy="%s"' % (n(fx), n(fy))
    return '<radialGradient id="%s" cx="%s" cy="%s" r="%s"%s%s>%s</radialGradient>' % (
        id_, n(cx), n(cy), n(r), f, units, s)


def blur(id_, sd, pad=0.5):
    return ('<filter id="%s" x="-%s" y="-%s" width="%s" height="%s">'
            '<feGaussianBlur stdDeviation="%s"/></filter>') % (
        id_, n(pad), n(pad), n(1 + 2 * pad), n(1 + 2 * pad), n(sd))


def svg(w, h, body, defs="", note=None):
    head = '<?xml version="1.0" encoding="UTF-8"?>\n'
    if note:
        head += "<!-- %s -->\n" % note
    head += ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" '
             'viewBox="0 0 %s %s">\n') % (n(w), n(h), n(w), n(h))
    if defs:
        head += "<defs>\n%s\n</defs>\n" % defs
    return head + body + "\n</svg>\n"


def rounded_poly(points, r):
    """Closed polygon with every corner rounded by radius r (quadratic joins)."""
    out = []
    m = len(points)
    for i in range(m):
        p0 = points[i - 1]
        p1 = points[i]
        p2 = points[(i + 1) % m]
        d1 = math.hypot(p1[0] - p0[0], p1[1] - p0[1])
        d2 = math.hypot(p2[0] - p1[0], p2[1] - p1[1])
        rr = min(r, d1 / 2, d2 / 2)
        a = (p1[0] + (p0[0] - p1[0]) * rr / d1, p1[1] + (p0[1] - p1[1]) * rr / d1)
        b = (p1[0] + (p2[0] - p1[0]) * rr / d2, p1[1] + (p2[1] - p1[1]) * rr / d2)
        out.append((a, p1, b))
    d = "M%s,%s" % (n(out[0][0][0]), n(out[0][0][1]))
    for i, (a, c, b) in enumerate(out):
        if i > 0:
            d += " L%s,%s" % (n(a[0]), n(a[1]))
        d += " Q%s,%s %s,%s" % (n(c[0]), n(c[1]), n(b[0]), n(b[1]))
    return d + " Z"


def star_points(cx, cy, r_out, r_in, k=5, rot=-90):
    pts = []
    for i in range(2 * k):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / k)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rot_pt(p, c, deg):
    a = math.radians(deg)
    x, y = p[0] - c[0], p[1] - c[1]
    return (c[0] + x * math.cos(a) - y * math.sin(a), c[1] + x * math.sin(a) + y * math.cos(a))


# ---------------------------------------------------------------------------
# A rounded stroke alphabet for the few words drawn as shapes (logo,
# countdown, test ads). Cap height 100, baseline at y = 100; every glyph is a
# centre line that gets stroked with round caps and joins.
GLYPHS = {
    "A": (84, "M0,100 L42,0 L84,100 M17,64 L67,64"),
    "B": (66, "M0,50 H36 A25,25 0 0 0 36,0 H0 V100 H38 A25,25 0 0 0 38,50"),
    "D": (74, "M0,0 H26 A48,50 0 0 1 26,100 H0 Z"),
    "E": (58, "M58,0 H0 V100 H58 M0,50 H46"),
    "G": (84, "M74,16 A42,50 0 1 0 84,58 H48"),
    "I": (0, "M0,0 V100"),
    "L": (56, "M0,0 V100 H56"),
    "N": (74, "M0,100 V0 L74,100 V0"),
    "O": (86, "M43,0 A43,50 0 1 1 43,100 A43,50 0 1 1 43,0 Z"),
    "R": (70, "M0,100 V0 H38 A25,25 0 0 1 38,50 H0 M32,50 L70,100"),
    "S": (66, "M62,14 C50,-4 4,-4 4,26 C4,54 62,44 62,74 C62,106 12,106 2,86"),
    "T": (74, "M0,0 H74 M37,0 V100"),
    "V": (82, "M0,0 L41,100 L82,0"),
    "W": (120, "M0,0 L26,100 L60,28 L94,100 L120,0"),
    "1": (34, "M0,22 L30,0 V100"),
    "2": (66, "M4,24 C8,-6 62,-8 62,28 C62,54 30,66 0,100 H66"),
    "3": (66, "M4,12 C20,-6 62,-4 62,26 C62,44 46,50 26,50 C50,50 66,58 66,76 C66,106 16,108 0,86"),
    "!": (0, "M0,0 V62 M0,100 V100.5"),
    "C": (74, "M74,18 A42,50 0 1 0 74,82"),
    "H": (70, "M0,0 V100 M70,0 V100 M0,50 H70"),
    "K": (66, "M0,0 V100 M64,0 L4,58 M22,42 L66,100"),
    "M": (92, "M0,100 V0 L46,62 L92,0 V100"),
    "P": (64, "M0,100 V0 H38 A26,26 0 0 1 38,52 H0"),
    "U": (72, "M0,0 V62 A36,38 0 0 0 72,62 V0"),
    "Y": (76, "M0,0 L38,50 L76,0 M38,50 V100"),
    "0": (68, "M34,0 A34,50 0 1 1 34,100 A34,50 0 1 1 34,0 Z"),
    "?": (56, "M2,20 C8,-6 56,-6 56,24 C56,46 28,48 28,68 M28,100 V100.5"),
    " ": (30, ""),
}


def text_layout(s, sw, gap):
    """Return [(x offset, path)] and total width for string s."""
    x = sw / 2
    parts = []
    for ch in s:
        w, d = GLYPHS[ch]
        if d:
            parts.append((x, d))
        x += w + sw + gap
    return parts, x - gap - sw / 2


def stroke_text(s, x, y, height, sw=24, gap=10, layers=(), anchor="middle", skew=0):
    """Draw s with its cap height `height` at baseline (x, y).

    layers: list of (stroke paint, extra width, dx, dy, opacity) drawn in
    order; extra width is added to the stroke width in glyph units.
    """
    parts, width = text_layout(s, sw, gap)
    k = height / 100.0
    if anchor == "middle":
        ox = x - width * k / 2
    elif anchor == "end":
        ox = x - width * k
    else:
        ox = x
    d = " ".join(_offset_path(dd, px) for px, dd in parts)
    out = []
    for paint, extra, dx, dy, op in layers:
        out.append(path(d, fill="none", stroke=paint, stroke_width=sw + extra,
                        stroke_linecap="round", stroke_linejoin="round",
                        opacity=op if op != 1 else None,
                        transform="translate(%s,%s)" % (n(dx / k), n(dy / k))
                        if (dx or dy) else None))
    tf = "translate(%s,%s) scale(%s)" % (n(ox), n(y - height), n(k))
    if skew:
        tf = "translate(%s,%s) skewX(%s) translate(%s,%s) scale(%s)" % (
            n(x), n(y), n(skew), n(ox - x), n(-height), n(k))
    return g(*out, transform=tf), width * k


def _offset_path(d, dx):
    """Shift every absolute x coordinate of a simple path (M L H V A C Q Z)."""
    toks = []
    i = 0
    cmd = None
    out = []
    import re
    for tok in re.findall(r"[MLHVACQZ]|-?\d+(?:\.\d+)?", d):
        toks.append(tok)
    args = []

    def flush():
        if cmd is None:
            return
        if cmd == "H":
            out.append("H" + " ".join(n(float(a) + dx) for a in args))
        elif cmd == "V":
            out.append("V" + " ".join(args))
        elif cmd == "A":
            vals = []
            for j in range(0, len(args), 7):
                a = args[j:j + 7]
                vals += a[:5] + [n(float(a[5]) + dx), a[6]]
            out.append("A" + " ".join(vals))
        elif cmd == "Z":
            out.append("Z")
        else:
            vals = []
            for j in range(0, len(args), 2):
                vals.append("%s,%s" % (n(float(args[j]) + dx), args[j + 1]))
            out.append(cmd + " ".join(vals))
    for tok in toks:
        if tok in "MLHVACQZ":
            flush()
            cmd = tok
            args = []
        else:
            args.append(tok)
    flush()
    return " ".join(out)


# ---------------------------------------------------------------------------
# Sprite registry: modules register generator functions by name; each one
# returns the full SVG text (its width/height are the PNG's size).
SPRITES = {}


def sprite(*names):
    """Register f under each name; f receives the name it is drawn for."""
    def deco(f):
        for nm in names:
            if nm in SPRITES:
                raise ValueError("sprite drawn twice: " + nm)
            SPRITES[nm] = f
        return f
    return deco


def inked(d, fill, w=10, **kw):
    """A filled shape with the shared dark outline drawn under the fill."""
    return path(d, fill=fill, stroke=kw.pop("stroke", OUTLINE), stroke_width=w,
                stroke_linejoin="round", stroke_linecap="round",
                paint_order="stroke", **kw)


def limb(d, colour, width, ink=10):
    """A thick stroked line (arm, leg, handle) with an outline around it."""
    return (path(d, fill="none", stroke=OUTLINE, stroke_width=width + 2 * ink,
                 stroke_linecap="round", stroke_linejoin="round") +
            path(d, fill="none", stroke=colour, stroke_width=width,
                 stroke_linecap="round", stroke_linejoin="round"))


def circle_d(cx, cy, r):
    return "M%s,%s a%s,%s 0 1 0 %s,0 a%s,%s 0 1 0 %s,0 Z" % (
        n(cx - r), n(cy), n(r), n(r), n(2 * r), n(r), n(r), n(-2 * r))


def ellipse_d(cx, cy, rx, ry):
    return "M%s,%s a%s,%s 0 1 0 %s,0 a%s,%s 0 1 0 %s,0 Z" % (
        n(cx - rx), n(cy), n(rx), n(ry), n(2 * rx), n(rx), n(ry), n(-2 * rx))


def rrect_d(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    return ("M%s,%s H%s A%s,%s 0 0 1 %s,%s V%s A%s,%s 0 0 1 %s,%s H%s "
            "A%s,%s 0 0 1 %s,%s V%s A%s,%s 0 0 1 %s,%s Z") % tuple(n(v) for v in (
                x + r, y, x + w - r, r, r, x + w, y + r, y + h - r, r, r, x + w - r, y + h,
                x + r, r, r, x, y + h - r, y + r, r, r, x + r, y))


def lighten(c, t):
    return mix(c, (255, 255, 255), t)


def darken(c, t):
    return mix(c, (0, 0, 0), t)
