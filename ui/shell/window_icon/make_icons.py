"""Draws the window icon (icon_16/32/48/256.png): a blue rounded square with
a white signal trace and an orange marker. Standard library only; edges are
smoothed by drawing at 4x and averaging."""
import math
import struct
import sys
import zlib
from pathlib import Path

BLUE = (54, 122, 245)
WHITE = (255, 255, 255)
ORANGE = (255, 161, 0)
SS = 4


def trace_points():
    # A damped oscillation across the square, in unit coordinates.
    pts = []
    for i in range(101):
        x = 0.16 + 0.68 * i / 100
        y = 0.56 - 0.26 * math.exp(-2.2 * i / 100) * math.sin(2 * math.pi * 2.2 * i / 100)
        pts.append((x, y))
    return pts


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def sample(u, v, pts, line_w):
    r = 0.18
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if math.hypot(u - cx, v - cy) > r or not (0 <= u <= 1 and 0 <= v <= 1):
        return (0, 0, 0, 0)
    if math.hypot(u - 0.78, v - 0.28) < 0.085:
        return ORANGE + (255,)
    # Only segments near the sample count.
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        if abs(u - ax) < 0.05 and seg_dist(u, v, ax, ay, bx, by) < line_w:
            return WHITE + (255,)
    if abs(v - 0.80) < line_w * 0.6 and 0.14 < u < 0.86:
        return (200, 220, 255, 255)
    return BLUE + (255,)


def render(size):
    pts = trace_points()
    line_w = max(0.045, 1.1 / size)
    n = size * SS
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = sample((x * SS + sx + 0.5) / n, (y * SS + sy + 0.5) / n, pts, line_w)
                    a = c[3]
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            a = acc[3]
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // (SS * SS)))
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    Path(path).write_bytes(png)


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for s in (16, 32, 48, 256):
        write_png(out / f"icon_{s}.png", s, render(s))
