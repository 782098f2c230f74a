"""Our figures: numpy reading a series' values (np.mean and np.asarray of
ts.ydata) at 10^5, 10^6 and 10^7 samples, and Array a * 2.0 and a + b at
10^6 (the peer, peer_array_numpy.py, does the same on ndarrays). Each figure
repeats its call so that it runs 10^7 samples in all. The module starts with
HOME in the data folder."""
import sys

import numpy as np

from peer import import_ombrix, make_series, run

SIZES = {"1e5": 100_000, "1e6": 1_000_000, "1e7": 10_000_000}


def values(n, seed):
    return np.random.default_rng(seed).standard_normal(n)


def table(inputs, mean, as_array, times_two, plus):
    """The figures, named alike in ours and the peer's: inputs(data, n) gives
    the operands (None for a wrong result), each body takes them."""
    def figure(n, body):
        def timed(data):
            s = inputs(data, n)
            if s is None:
                return False
            for _ in range(SIZES["1e7"] // n):
                body(*s)
        return timed

    out = {}
    for size, n in SIZES.items():
        calls = SIZES["1e7"] // n
        out[f"numpy_mean_ydata_{size}_x{calls}"] = (7, figure(n, mean))
        out[f"numpy_asarray_ydata_{size}_x{calls}"] = (7, figure(n, as_array))
    out["array_mul_scalar_1e6_x10"] = (7, figure(SIZES["1e6"], times_two))
    out["array_add_1e6_x10"] = (7, figure(SIZES["1e6"], plus))
    return out


def figures():
    state = {}

    def series(data, n):
        if n not in state:
            ombrix = import_ombrix(data)
            ts = make_series(ombrix, np.arange(n, dtype=float), values(n, 7))
            other = ombrix.Array(values(n, 8).tolist())
            # Wrong results fail the figure before anything is timed.
            if np.mean(ts.ydata) != np.mean(values(n, 7)) or not np.array_equal(np.asarray(ts.ydata), values(n, 7)):
                return None
            state[n] = (ts, other)
        return state[n]

    return table(series, lambda ts, _: np.mean(ts.ydata), lambda ts, _: np.asarray(ts.ydata),
                 lambda ts, _: ts.ydata * 2.0, lambda ts, other: ts.ydata + other)


if __name__ == "__main__":
    sys.exit(run(figures()))
