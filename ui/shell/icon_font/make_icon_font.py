#!/usr/bin/python3
"""Writes the window library's icon font (selkar_icons.ttf beside this script).

114 simple geometric glyphs: .notdef, U+A000-A002, U+E800-E863 and U+F000-F009.
Icons with a known meaning get a drawing of it; the others are drawn from a
frame and an inner mark chosen by their position, so no two look alike.

    /usr/bin/python3 ui/shell/icon_font/make_icon_font.py [output.ttf]

Needs fontTools (Debian: python3-fonttools). The output is deterministic.
"""
import math
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ASCENT = 850
DESCENT = -150
# Drawing box in font units: unit coordinates 0..1 map onto it (y up).
BOX_X0, BOX_Y0, BOX_SIZE = 100, -40, 800
STROKE = 0.09
CIRCLE_STEPS = 16


def to_font(p):
    return (round(BOX_X0 + p[0] * BOX_SIZE), round(BOX_Y0 + p[1] * BOX_SIZE))


def signed_area(points):
    return sum(points[i][0] * points[(i + 1) % len(points)][1] - points[(i + 1) % len(points)][0] * points[i][1]
               for i in range(len(points))) / 2.0


class Glyph:
    """Contours in unit coordinates: filled ones clockwise, holes counter-clockwise."""

    def __init__(self):
        self.contours = []

    def poly(self, points, hole=False):
        points = [tuple(p) for p in points]
        clockwise = signed_area(points) < 0
        if clockwise == hole:
            points.reverse()
        self.contours.append(points)
        return self

    def rect(self, x0, y0, x1, y1, hole=False):
        return self.poly([(x0, y0), (x0, y1), (x1, y1), (x1, y0)], hole)

    def circle(self, cx, cy, r, hole=False):
        pts = [(cx + r * math.cos(2 * math.pi * k / CIRCLE_STEPS), cy + r * math.sin(2 * math.pi * k / CIRCLE_STEPS))
               for k in range(CIRCLE_STEPS)]
        return self.poly(pts, hole)

    def ring(self, cx, cy, r, w=STROKE):
        self.circle(cx, cy, r)
        return self.circle(cx, cy, r - w, hole=True)

    def frame(self, x0, y0, x1, y1, w=STROKE):
        self.rect(x0, y0, x1, y1)
        return self.rect(x0 + w, y0 + w, x1 - w, y1 - w, hole=True)

    def line(self, x0, y0, x1, y1, w=STROKE):
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy) or 1.0
        ox, oy = -dy / n * w / 2, dx / n * w / 2
        return self.poly([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)])

    def path(self, points, w=STROKE):
        for a, b in zip(points, points[1:]):
            self.line(*a, *b, w=w)
        for p in points[1:-1]:
            self.circle(p[0], p[1], w / 2)
        return self

    def arc(self, cx, cy, r, a0, a1, w=STROKE, steps=12):
        pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
                cy + r * math.sin(math.radians(a0 + (a1 - a0) * k / steps))) for k in range(steps + 1)]
        return self.path(pts, w)

    def arrow_head(self, x, y, angle, size=0.18):
        a = math.radians(angle)
        tip = (x, y)
        left = (x - size * math.cos(a) + size * 0.7 * math.sin(a), y - size * math.sin(a) - size * 0.7 * math.cos(a))
        right = (x - size * math.cos(a) - size * 0.7 * math.sin(a), y - size * math.sin(a) + size * 0.7 * math.cos(a))
        return self.poly([tip, left, right])

    def dot(self, x, y, r=0.07):
        return self.circle(x, y, r)

    def draw(self, pen):
        for contour in self.contours:
            pts = [to_font(p) for p in contour]
            pen.moveTo(pts[0])
            for p in pts[1:]:
                pen.lineTo(p)
            pen.closePath()


def magnifier(g):
    g.ring(0.42, 0.58, 0.3)
    return g.line(0.62, 0.36, 0.9, 0.08, 0.13)


def folder(g):
    g.poly([(0.05, 0.15), (0.05, 0.85), (0.38, 0.85), (0.46, 0.75), (0.95, 0.75), (0.95, 0.15)])
    return g.rect(0.13, 0.23, 0.87, 0.62, hole=True)


def gear(g):
    teeth = 8
    pts = []
    for k in range(teeth * 4):
        a = 2 * math.pi * (k + 0.5) / (teeth * 4)
        r = 0.46 if (k % 4) in (0, 1) else 0.34
        pts.append((0.5 + r * math.cos(a), 0.5 + r * math.sin(a)))
    g.poly(pts)
    return g.circle(0.5, 0.5, 0.14, hole=True)


def check(g, w=0.12):
    return g.path([(0.12, 0.5), (0.4, 0.2), (0.9, 0.8)], w)


def cross(g, w=0.12, m=0.15):
    g.line(m, m, 1 - m, 1 - m, w)
    return g.line(m, 1 - m, 1 - m, m, w)


def plus(g, w=0.12, m=0.12):
    g.rect(0.5 - w / 2, m, 0.5 + w / 2, 1 - m)
    return g.rect(m, 0.5 - w / 2, 1 - m, 0.5 + w / 2)


def wave(g, fn, x0=0.05, x1=0.95, steps=24, w=STROKE):
    return g.path([(x0 + (x1 - x0) * k / steps, fn(k / steps)) for k in range(steps + 1)], w)


def block(g):
    return g.frame(0.05, 0.05, 0.95, 0.95, 0.07)


def arrow(g, x0, y0, x1, y1, w=0.1, head=0.22):
    angle = math.degrees(math.atan2(y1 - y0, x1 - x0))
    a = math.radians(angle)
    g.line(x0, y0, x1 - head * 0.8 * math.cos(a), y1 - head * 0.8 * math.sin(a), w)
    return g.arrow_head(x1, y1, angle, head)


def hexagon(g, hole=False, r=0.46):
    return g.poly([(0.5 + r * math.cos(math.radians(30 + 60 * k)), 0.5 + r * math.sin(math.radians(30 + 60 * k)))
                   for k in range(6)], hole)


# Drawings with a meaning, by code point.
KNOWN = {
    0xA000: lambda g: (g.ring(0.5, 0.5, 0.46), g.rect(0.44, 0.2, 0.56, 0.58), g.dot(0.5, 0.72, 0.075)),
    0xA001: lambda g: (g.ring(0.5, 0.5, 0.46), g.rect(0.44, 0.42, 0.56, 0.8), g.dot(0.5, 0.27, 0.075)),
    0xA002: lambda g: (g.ring(0.5, 0.5, 0.46), g.arc(0.5, 0.6, 0.16, 180, -60, 0.11), g.dot(0.5, 0.22, 0.075)),
    0xE800: lambda g: (block(g), g.path([(0.15, 0.25), (0.35, 0.25), (0.42, 0.75), (0.48, 0.3), (0.55, 0.7),
                                         (0.62, 0.75), (0.85, 0.75)])),
    0xE801: lambda g: (block(g), wave(g, lambda t: 0.5 + 0.28 * math.sin(2 * math.pi * t), 0.15, 0.85)),
    0xE802: lambda g: (block(g), g.path([(0.15, 0.25), (0.5, 0.25), (0.5, 0.75), (0.85, 0.75)])),
    0xE803: lambda g: (block(g), g.path([(0.15, 0.5), (0.45, 0.5), (0.8, 0.75)]), g.dot(0.8, 0.3, 0.06),
                       g.dot(0.45, 0.5, 0.07)),
    0xE804: lambda g: (g.rect(0.12, 0.44, 0.88, 0.56), g.dot(0.5, 0.76, 0.09), g.dot(0.5, 0.24, 0.09)),
    0xE805: lambda g: (block(g), g.path([(0.15, 0.2), (0.45, 0.25), (0.65, 0.4), (0.78, 0.6), (0.85, 0.85)])),
    0xE806: lambda g: (g.poly([(0.15, 0.15), (0.15, 0.85), (0.5, 0.85), (0.75, 0.75), (0.88, 0.5), (0.75, 0.25),
                               (0.5, 0.15)]), g.poly([(0.27, 0.27), (0.27, 0.73), (0.5, 0.73), (0.66, 0.66),
                                                      (0.74, 0.5), (0.66, 0.34), (0.5, 0.27)], hole=True)),
    0xE807: lambda g: g.rect(0.12, 0.44, 0.88, 0.56),
    0xE809: lambda g: cross(g, 0.12, 0.2),
    0xE80B: lambda g: plus(g),
    0xE80C: lambda g: (g.path([(0.8, 0.85), (0.2, 0.55), (0.8, 0.25)], 0.12)),
    0xE80D: lambda g: g.path([(0.08, 0.45), (0.22, 0.5), (0.38, 0.12), (0.55, 0.88), (0.95, 0.88)], 0.1),
    0xE80E: lambda g: (g.frame(0.05, 0.3, 0.95, 0.92), g.rect(0.4, 0.12, 0.6, 0.3), g.rect(0.25, 0.05, 0.75, 0.13)),
    0xE80F: lambda g: (g.frame(0.05, 0.15, 0.55, 0.85), arrow(g, 0.35, 0.5, 0.97, 0.5)),
    0xE810: lambda g: (g.frame(0.45, 0.15, 0.95, 0.85), arrow(g, 0.03, 0.5, 0.68, 0.5)),
    0xE811: lambda g: (g.ring(0.3, 0.5, 0.2, 0.08), g.frame(0.62, 0.3, 0.98, 0.7, 0.08), arrow(g, 0.5, 0.5, 0.62, 0.5,
                                                                                               0.07, 0.12)),
    0xE812: gear,
    0xE813: lambda g: (g.frame(0.02, 0.55, 0.4, 0.92, 0.08), g.frame(0.6, 0.08, 0.98, 0.45, 0.08),
                       g.path([(0.4, 0.73), (0.5, 0.73), (0.5, 0.27), (0.6, 0.27)], 0.08)),
    0xE815: lambda g: arrow(g, 0.9, 0.5, 0.08, 0.5, 0.12, 0.3),
    0xE81B: lambda g: (g.ring(0.5, 0.5, 0.46), g.ring(0.5, 0.5, 0.26), g.dot(0.5, 0.5, 0.08)),
    0xE81C: lambda g: (magnifier(g), g.rect(0.28, 0.54, 0.56, 0.62), g.rect(0.38, 0.44, 0.46, 0.72)),
    0xE81D: lambda g: (magnifier(g), g.rect(0.28, 0.54, 0.56, 0.62)),
    0xE81E: lambda g: (magnifier(g), g.rect(0.3, 0.62, 0.54, 0.68), g.rect(0.3, 0.48, 0.54, 0.54)),
    0xE81F: lambda g: (g.poly([(0.1, 0.02), (0.1, 0.98), (0.55, 0.98), (0.78, 0.75), (0.78, 0.45), (0.7, 0.45),
                               (0.7, 0.7), (0.5, 0.9), (0.18, 0.9), (0.18, 0.1), (0.7, 0.1), (0.7, 0.25),
                               (0.78, 0.25), (0.78, 0.02)]), arrow(g, 0.4, 0.35, 0.98, 0.35, 0.09, 0.18)),
    0xE820: lambda g: (g.rect(0.05, 0.1, 0.95, 0.3), g.rect(0.05, 0.4, 0.95, 0.6), g.rect(0.05, 0.7, 0.95, 0.9),
                       g.rect(0.15, 0.15, 0.3, 0.25, hole=True)),
    0xE828: lambda g: (g.arc(0.5, 0.45, 0.32, 150, -150, 0.11), g.arrow_head(0.15, 0.72, 110, 0.22)),
    0xE830: lambda g: (g.rect(0.05, 0.05, 0.95, 0.12), g.rect(0.12, 0.12, 0.28, 0.5), g.rect(0.42, 0.12, 0.58, 0.85),
                       g.rect(0.72, 0.12, 0.88, 0.65)),
    0xE831: lambda g: (g.path([(0.08, 0.92), (0.08, 0.08), (0.92, 0.08)], 0.07), g.line(0.18, 0.22, 0.9, 0.85, 0.1)),
    0xE83C: lambda g: g.poly([(0.05, 0.92), (0.95, 0.92), (0.6, 0.5), (0.6, 0.08), (0.4, 0.18), (0.4, 0.5)]),
    0xE83D: lambda g: (g.frame(0.08, 0.08, 0.92, 0.92), g.dot(0.3, 0.7), g.dot(0.5, 0.5), g.dot(0.7, 0.3)),
    0xE83E: folder,
    0xE846: lambda g: (g.ring(0.5, 0.5, 0.46), g.rect(0.45, 0.45, 0.55, 0.8), g.rect(0.45, 0.45, 0.75, 0.55)),
    0xE847: lambda g: (block(g), g.path([(0.15, 0.3), (0.33, 0.3), (0.33, 0.7), (0.58, 0.7), (0.58, 0.3),
                                         (0.82, 0.3), (0.82, 0.7)])),
    0xE848: lambda g: (g.frame(0.3, 0.6, 0.7, 0.95, 0.08), arrow(g, 0.5, 0.6, 0.15, 0.08, 0.08, 0.16),
                       arrow(g, 0.5, 0.6, 0.5, 0.05, 0.08, 0.16), arrow(g, 0.5, 0.6, 0.85, 0.08, 0.08, 0.16)),
    0xE849: lambda g: (g.rect(0.1, 0.1, 0.75, 0.75), g.circle(0.43, 0.8, 0.13), g.circle(0.8, 0.43, 0.13),
                       g.circle(0.43, 0.43, 0.1, hole=True)),
    0xE84B: lambda g: (folder(g), g.dot(0.3, 0.42, 0.06), g.dot(0.5, 0.42, 0.06), g.dot(0.7, 0.42, 0.06)),
    0xE84C: lambda g: (g.poly([(0.1, 0.45), (0.45, 0.1), (0.9, 0.55), (0.55, 0.9)]),
                       g.poly([(0.22, 0.45), (0.45, 0.22), (0.6, 0.37), (0.37, 0.6)], hole=True)),
    0xE84D: lambda g: (block(g), g.arc(0.5, 0.5, 0.25, 50, 310, 0.11)),
    0xE850: lambda g: g.path([(0.85, 0.85), (0.15, 0.85), (0.55, 0.5), (0.15, 0.15), (0.85, 0.15)], 0.11),
    0xE851: lambda g: (g.poly([(0.05, 0.08), (0.5, 0.92), (0.95, 0.08)]),
                       g.poly([(0.24, 0.18), (0.5, 0.68), (0.76, 0.18)], hole=True)),
    0xE853: lambda g: (g.ring(0.5, 0.5, 0.46), g.path([(0.27, 0.5), (0.44, 0.32), (0.73, 0.68)], 0.1)),
    0xE854: lambda g: (g.ring(0.5, 0.5, 0.46), arrow(g, 0.5, 0.2, 0.5, 0.8, 0.1, 0.25)),
    0xE855: lambda g: (g.poly([(0.05, 0.15), (0.05, 0.9), (0.45, 0.9), (0.5, 0.85), (0.55, 0.9), (0.95, 0.9),
                               (0.95, 0.15), (0.55, 0.15), (0.5, 0.1), (0.45, 0.15)]),
                       g.rect(0.13, 0.25, 0.45, 0.8, hole=True), g.rect(0.55, 0.25, 0.87, 0.8, hole=True)),
    0xE85C: lambda g: g.poly([(0.2, 0.95), (0.2, 0.15), (0.4, 0.35), (0.55, 0.05), (0.68, 0.12), (0.53, 0.42),
                              (0.8, 0.45)]),
    0xE85D: lambda g: g.circle(0.5, 0.5, 0.3),
    0xE85E: lambda g: (g.frame(0.05, 0.6, 0.4, 0.95, 0.08), g.frame(0.6, 0.6, 0.95, 0.95, 0.08),
                       g.frame(0.05, 0.05, 0.4, 0.4, 0.08), g.frame(0.6, 0.05, 0.95, 0.4, 0.08)),
    0xE860: lambda g: (g.path([(0.1, 0.2), (0.65, 0.2), (0.65, 0.8), (0.9, 0.8)], 0.08),
                       g.path([(0.9, 0.8), (0.35, 0.8), (0.35, 0.2)], 0.08)),
    0xE861: lambda g: (g.rect(0.05, 0.82, 0.95, 0.9), g.rect(0.05, 0.1, 0.95, 0.18),
                       wave(g, lambda t: 0.5 + min(0.28, max(-0.28, 0.5 * math.sin(2 * math.pi * t))), 0.1, 0.9)),
    0xF000: lambda g: check(g),
    0xF001: lambda g: (g.ring(0.5, 0.5, 0.46), g.rect(0.44, 0.42, 0.56, 0.8), g.dot(0.5, 0.26, 0.08)),
    0xF002: lambda g: cross(g),
    0xF003: lambda g: g.rect(0.15, 0.15, 0.85, 0.85),
    0xF004: lambda g: (g.rect(0.18, 0.12, 0.4, 0.88), g.rect(0.6, 0.12, 0.82, 0.88)),
    0xF005: lambda g: g.poly([(0.15, 0.08), (0.15, 0.92), (0.9, 0.5)]),
}


def inner_mark(g, mark):
    """One of 13 inner marks, each a different shape, inside a 0.3..0.7 square."""
    marks = [
        lambda: g.dot(0.5, 0.5, 0.11),
        lambda: g.rect(0.38, 0.38, 0.62, 0.62),
        lambda: g.poly([(0.32, 0.36), (0.5, 0.68), (0.68, 0.36)]),
        lambda: g.poly([(0.32, 0.64), (0.5, 0.32), (0.68, 0.64)]),
        lambda: g.rect(0.45, 0.28, 0.55, 0.72),
        lambda: g.rect(0.28, 0.45, 0.72, 0.55),
        lambda: plus(g, 0.09, 0.3),
        lambda: cross(g, 0.09, 0.33),
        lambda: g.line(0.32, 0.32, 0.68, 0.68, 0.1),
        lambda: (g.dot(0.38, 0.5, 0.07), g.dot(0.62, 0.5, 0.07)),
        lambda: (g.dot(0.5, 0.64, 0.065), g.dot(0.38, 0.4, 0.065), g.dot(0.62, 0.4, 0.065)),
        lambda: g.ring(0.5, 0.5, 0.16, 0.07),
        lambda: g.path([(0.34, 0.4), (0.5, 0.6), (0.66, 0.4)], 0.09),
    ]
    marks[mark % len(marks)]()


def generic(g, index):
    """A frame (five kinds) around an inner mark (thirteen kinds), from the index."""
    kind = index % 5
    if kind == 0:
        g.frame(0.05, 0.05, 0.95, 0.95, 0.08)
    elif kind == 1:
        g.ring(0.5, 0.5, 0.47, 0.08)
    elif kind == 2:
        g.poly([(0.5, 0.02), (0.98, 0.5), (0.5, 0.98), (0.02, 0.5)])
        g.poly([(0.5, 0.14), (0.86, 0.5), (0.5, 0.86), (0.14, 0.5)], hole=True)
    elif kind == 3:
        hexagon(g)
        hexagon(g, hole=True, r=0.36)
    else:
        octagon = [(0.5 + 0.47 * math.cos(math.radians(22.5 + 45 * k)), 0.5 + 0.47 * math.sin(math.radians(22.5 + 45 * k)))
                   for k in range(8)]
        g.poly(octagon)
        g.poly([(0.5 + (x - 0.5) * 0.8, 0.5 + (y - 0.5) * 0.8) for x, y in octagon], hole=True)
    inner_mark(g, index // 5 + index % 5 * 3)


def code_points():
    return list(range(0xA000, 0xA003)) + list(range(0xE800, 0xE864)) + list(range(0xF000, 0xF00A))


def notdef(g):
    return g.frame(0.1, 0.0, 0.9, 1.0, 0.06)


def build(out):
    points = code_points()
    names = [".notdef"] + [f"uni{cp:04X}" for cp in points]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({cp: f"uni{cp:04X}" for cp in points})
    glyphs = {}
    generic_index = 0
    for name, cp in zip(names, [None] + points):
        g = Glyph()
        if cp is None:
            notdef(g)
        elif cp in KNOWN:
            KNOWN[cp](g)
        else:
            generic(g, generic_index)
            generic_index += 1
        pen = TTGlyphPen(None)
        g.draw(pen)
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    for n in names:
        glyf[n].recalcBounds(glyf)
    fb.setupHorizontalMetrics({n: (EM, getattr(glyf[n], "xMin", 0)) for n in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({"familyName": "selkar icons", "styleName": "Regular",
                       "copyright": "Drawn for the ombrix window library"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT, usWinDescent=-DESCENT)
    fb.setupPost()
    fb.setupHead(unitsPerEm=EM, created=0, modified=0)
    fb.font["head"].created = 0
    fb.font["head"].modified = 0
    fb.save(out)
    return len(names)


if __name__ == "__main__":
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("selkar_icons.ttf")
    count = build(str(target))
    print(f"{target}: {count} glyphs")
