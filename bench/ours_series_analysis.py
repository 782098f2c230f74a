"""Our figures: ombrix.TimeSeries sort, time_gt, avg, max and min (of normal
values, and of the same with NaN among them) on 10^7 samples (the peer is
peer_series_analysis.py). Sort works in place, so each run sorts a
fresh copy of the shuffled times. The module starts with HOME in the data
folder."""
import sys

import numpy as np

from peer import import_ombrix, make_series, run

N = 10_000_000


def extreme_inputs():
    """Normal values, and the same with one in a hundred NaN (the first too),
    as peer_series_analysis.py measures them."""
    rng = np.random.default_rng(6)
    plain = rng.standard_normal(N)
    with_nan = plain.copy()
    with_nan[rng.random(N) < 0.01] = np.nan
    with_nan[0] = np.nan
    return plain, with_nan


def figures():
    state = {}

    def prepared(data):
        if not state:
            ombrix = import_ombrix(data)

            rng = np.random.default_rng(5)
            ts = ombrix.TimeSeries()
            state["x"] = ombrix.Array(rng.permutation(N).astype(float).tolist())
            state["y"] = ombrix.Array(rng.integers(0, 5, N).astype(float).tolist())
            ts.xdata, ts.ydata = state["x"].clone(), state["y"].clone()
            ts.sort()
            state["sorted"] = ts
            state["work"] = ombrix.TimeSeries()
            plain, with_nan = extreme_inputs()
            state["plain"] = make_series(ombrix, np.arange(N, dtype=float), plain)
            state["with_nan"] = make_series(ombrix, np.arange(N, dtype=float), with_nan)
        return state

    def sort(data):
        s = prepared(data)
        w = s["work"]
        w.xdata, w.ydata = s["x"].clone(), s["y"].clone()
        w.sort()

    def figure(body):
        return lambda data: body(prepared(data)["sorted"]) is not False

    return {
        "series_sort_1e7": (3, sort),
        "series_time_gt_1e7": (5, figure(lambda ts: ts.time_gt(2.0))),
        "series_avg_1e7": (5, figure(lambda ts: ts.avg())),
        "series_max_1e7": (7, lambda data: np.isfinite(prepared(data)["plain"].max())),
        "series_min_1e7": (7, lambda data: np.isfinite(prepared(data)["plain"].min())),
        "series_max_nan_1e7": (7, lambda data: np.isfinite(prepared(data)["with_nan"].max())),
        "series_min_nan_1e7": (7, lambda data: np.isfinite(prepared(data)["with_nan"].min())),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
