"""Our figures: ombrix.TimeSeries a + b on 10^7 samples each, with interleaved
and with identical time axes, and a series plus a number (the peer is
peer_series_add.py). The module starts with HOME in the data folder."""
import sys

import numpy as np

from peer import import_ombrix, make_series, run

N = 10_000_000


def figures():
    state = {}

    def operands(data):
        if not state:
            ombrix = import_ombrix(data)

            def series(x, y):
                return make_series(ombrix, x, y)

            rng = np.random.default_rng(5)
            t = np.arange(N, dtype=float)
            state["a"] = series(t, rng.standard_normal(N))
            state["b"] = series(t + 0.5, rng.standard_normal(N))
            state["c"] = series(t, rng.standard_normal(N))
        return state

    def figure(body):
        return lambda data: body(operands(data)) is not False

    return {
        "series_add_interleaved_1e7": (5, figure(lambda s: s["a"] + s["b"])),
        "series_add_same_axis_1e7": (5, figure(lambda s: s["a"] + s["c"])),
        "series_add_scalar_1e7": (5, figure(lambda s: s["a"] + 2.5)),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
