"""Peer figures: the same sort, time above a level and held average in numpy
(a stable argsort and two gathers; sums over np.diff), and the extremes
(max and min; nanmax and nanmin where NaN sits among the values), as
ours_series_analysis.py."""
import sys

import numpy as np

from ours_series_analysis import extreme_inputs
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
            state["plain"], state["with_nan"] = extreme_inputs()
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
        "series_max_1e7": (7, lambda data: np.isfinite(np.max(prepared()["plain"]))),
        "series_min_1e7": (7, lambda data: np.isfinite(np.min(prepared()["plain"]))),
        "series_max_nan_1e7": (7, lambda data: np.isfinite(np.nanmax(prepared()["with_nan"]))),
        "series_min_nan_1e7": (7, lambda data: np.isfinite(np.nanmin(prepared()["with_nan"]))),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
