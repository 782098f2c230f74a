"""Peer figures: the same sort, time above a level and held average in numpy
(a stable argsort and two gathers; sums over np.diff), as ours_series_analysis.py."""
import sys

import numpy as np

from peer import run

N = 10_000_000


def figures():
    state = {}

    def prepared():
        if not state:
            rng = np.random.default_rng(5)
            state["x"] = rng.permutation(N).astype(float)
            state["y"] = rng.integers(0, 5, N).astype(float)
            order = np.argsort(state["x"], kind="stable")
            state["sx"], state["sy"] = state["x"][order], state["y"][order]
        return state

    def sort(data):
        s = prepared()
        x, y = s["x"].copy(), s["y"].copy()
        order = np.argsort(x, kind="stable")
        x[:], y[:] = x[order], y[order]

    def time_gt(data):
        s = prepared()
        return float(np.sum(np.diff(s["sx"])[s["sy"][:-1] > 2.0])) >= 0

    def avg(data):
        s = prepared()
        x, y = s["sx"], s["sy"]
        return np.isfinite(np.sum(np.diff(x) * y[:-1]) / (x[-1] - x[0]))

    return {
        "series_sort_1e7": (3, sort),
        "series_time_gt_1e7": (5, time_gt),
        "series_avg_1e7": (5, avg),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
