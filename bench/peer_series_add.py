"""Peer figures: the same series additions in numpy, holding each operand at
its last sample on the union of both axes with searchsorted (the same work as
ours_series_add.py)."""
import sys
import time

import numpy as np

N = 10_000_000


def best(body, repeats=5):
    t = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        body()
        t = min(t, time.perf_counter() - t0)
    return t


def add_held(ax, ay, bx, by):
    t = np.union1d(ax, bx)
    ia = np.clip(np.searchsorted(ax, t, "right") - 1, 0, None)
    ib = np.clip(np.searchsorted(bx, t, "right") - 1, 0, None)
    return t, ay[ia] + by[ib]


def main(data):
    rng = np.random.default_rng(5)
    t = np.arange(N, dtype=float)
    ay, by, cy = rng.standard_normal(N), rng.standard_normal(N), rng.standard_normal(N)
    bx = t + 0.5
    figures = {
        "series_add_interleaved_1e7": lambda: add_held(t, ay, bx, by),
        "series_add_same_axis_1e7": lambda: add_held(t, ay, t, cy),
        "series_add_scalar_1e7": lambda: (t.copy(), ay + 2.5),
    }
    for name, body in figures.items():
        print(f"{name}\t{best(body):.6f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
