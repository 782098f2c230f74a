"""Probes of a captured page (a binary PPM from `xcapture --ppm`).

page_probe.py PPM background RRGGBB    the most common colour of the middle
page_probe.py PPM colour RRGGBB N      at least N pixels within 6 of the colour
page_probe.py PPM find RRGGBB          the middle of the leftmost patch of the
                                       colour: prints "x y"
page_probe.py PPM bar                  the time bar's thumb: prints
                                       "row left start width bar_width"
Exit status 1 with a message when the probe fails.
"""
import sys

import numpy as np


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    if magic != b"P6" or depth != b"255":
        sys.exit(f"{path}: not a binary 8-bit PPM")
    width, height = map(int, size.split())
    return np.frombuffer(pixels, dtype=np.uint8)[: width * height * 3].reshape(height, width, 3)


def rgb(text):
    return np.array([int(text[i : i + 2], 16) for i in (0, 2, 4)], dtype=np.int32)


def runs(row):
    """(start, length, colour) of each run of one colour along a row."""
    change = np.nonzero(np.any(row[1:] != row[:-1], axis=1))[0] + 1
    starts = np.concatenate(([0], change))
    ends = np.concatenate((change, [len(row)]))
    return [(int(s), int(e - s), tuple(row[s])) for s, e in zip(starts, ends)]


EDGE = 3


def find_bar(img, edge=EDGE):
    """The lowest row holding three long runs, bar, thumb, bar, inside the
    window (not touching the screen's edges); the bar lies above the page."""
    height, width = img.shape[:2]
    shortest = width // 20
    for y in range(height - 1, 0, -1):
        long_runs = [r for r in runs(img[y]) if r[1] >= shortest]
        for a, b, c in zip(long_runs, long_runs[1:], long_runs[2:]):
            inside = a[0] > 0 and c[0] + c[1] < width
            # the thumb's edges are smoothed over a pixel or two
            touching = b[0] - (a[0] + a[1]) <= edge and c[0] - (b[0] + b[1]) <= edge
            if inside and touching and a[2] == c[2] != b[2]:
                return y, a[0], b[0] - a[0], b[1], c[0] + c[1] - a[0]
    return None


def main():
    img = read_ppm(sys.argv[1]).astype(np.int32)
    what = sys.argv[2]
    h, w = img.shape[:2]
    if what == "background":
        middle = img[h // 4 : 3 * h // 4, w // 4 : 3 * w // 4].reshape(-1, 3)
        colours, counts = np.unique(middle, axis=0, return_counts=True)
        top = colours[np.argmax(counts)]
        if np.any(np.abs(top - rgb(sys.argv[3])) > 2):
            sys.exit(f"the page's background is {top}, expected {sys.argv[3]}")
    elif what == "colour":
        near = np.all(np.abs(img - rgb(sys.argv[3])) <= 6, axis=2)
        if near.sum() < int(sys.argv[4]):
            sys.exit(f"{near.sum()} pixels of {sys.argv[3]}, expected at least {sys.argv[4]}")
    elif what == "find":
        ys, xs = np.nonzero(np.all(np.abs(img - rgb(sys.argv[3])) <= 6, axis=2))
        if len(xs) == 0:
            sys.exit(f"no pixel of {sys.argv[3]}")
        order = np.sort(np.unique(xs))
        gaps = np.nonzero(np.diff(order) > 1)[0]
        last = order[gaps[0]] if len(gaps) else order[-1]
        patch = xs <= last
        print(int(xs[patch].mean()), int(ys[patch].mean()))
    elif what == "bar":
        found = find_bar(img.astype(np.uint8))
        if found is None:
            sys.exit("no time bar with a thumb inside it")
        y, left, start, thumb, width = found
        print(y, left, start, thumb, width)
    else:
        sys.exit(f"unknown probe {what}")


main()
