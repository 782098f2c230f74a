"""Peer figures: the same series additions in numpy, holding each operand at
its last sample on the union of both axes with searchsorted (the same work as
ours_series_add.py); on one axis, numpy's a + b."""
import sys

import numpy as np

from peer import run

N = 10_000_000


def add_held(ax, ay, bx, by):
    t = np.union1d(ax, bx)
    ia = np.clip(np.searchsorted(ax, t, "right") - 1, 0, None)
    ib = np.clip(np.searchsorted(bx, t, "right") - 1, 0, None)
    return t, ay[ia] + by[ib]


def figures():
    state = {}

    def operands():
        if not state:
            rng = np.random.default_rng(5)
            state["t"] = np.arange(N, dtype=float)
            state["ay"], state["by"], state["cy"] = (rng.standard_normal(N) for _ in range(3))
        return state

    def interleaved(data):
        s = operands()
        add_held(s["t"], s["ay"], s["t"] + 0.5, s["by"])

    def same_axis(data):
        # One axis: numpy's a + b, with the axis copied as ours is.
        s = operands()
        return (s["t"].copy(), s["ay"] + s["cy"]) is not None

    def scalar(data):
        s = operands()
        return (s["t"].copy(), s["ay"] + 2.5) is not None

    return {
        "series_add_interleaved_1e7": (5, interleaved),
        "series_add_same_axis_1e7": (5, same_axis),
        "series_add_scalar_1e7": (5, scalar),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
