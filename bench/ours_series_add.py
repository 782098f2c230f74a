"""Our figures: ombrix.TimeSeries a + b on 10^7 samples each, with interleaved
and with identical time axes, and a series plus a number (the peer is
peer_series_add.py). The module starts with HOME in the data folder."""
import os
import pathlib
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


def main(data):
    home = pathlib.Path(data) / "bench-home"
    home.mkdir(parents=True, exist_ok=True)
    os.environ["HOME"] = str(home)
    # numpy.random (through hashlib) is imported before the module: importing
    # hashlib after ombrix crashes the interpreter today.
    rng = np.random.default_rng(5)
    import ombrix


    def series(x, y):
        ts = ombrix.TimeSeries()
        ts.xdata = ombrix.Array(x.tolist())
        ts.ydata = ombrix.Array(y.tolist())
        return ts

    t = np.arange(N, dtype=float)
    a = series(t, rng.standard_normal(N))
    b = series(t + 0.5, rng.standard_normal(N))
    c = series(t, rng.standard_normal(N))
    figures = {
        "series_add_interleaved_1e7": lambda: a + b,
        "series_add_same_axis_1e7": lambda: a + c,
        "series_add_scalar_1e7": lambda: a + 2.5,
    }
    for name, body in figures.items():
        print(f"{name}\t{best(body):.6f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
