"""Peer figures: numpy's mean of an ndarray and an ndarray's copy at 10^5,
10^6 and 10^7 samples, and nd * 2.0 and nd + other at 10^6 (the same work as
ours_array_numpy.py)."""
import sys

import numpy as np

from ours_array_numpy import SIZES, values
from peer import run


def figures():
    state = {}

    def arrays(n):
        if n not in state:
            state[n] = (values(n, 7), values(n, 8))
        return state[n]

    def figure(n, body):
        def timed(_data):
            s = arrays(n)
            for _ in range(SIZES["1e7"] // n):
                body(*s)
        return timed

    out = {}
    for size, n in SIZES.items():
        calls = SIZES["1e7"] // n
        out[f"numpy_mean_ydata_{size}_x{calls}"] = (7, figure(n, lambda nd, _: np.mean(nd)))
        out[f"numpy_asarray_ydata_{size}_x{calls}"] = (7, figure(n, lambda nd, _: nd.copy()))
    out["array_mul_scalar_1e6_x10"] = (7, figure(SIZES["1e6"], lambda nd, _: nd * 2.0))
    out["array_add_1e6_x10"] = (7, figure(SIZES["1e6"], lambda nd, other: nd + other))
    return out


if __name__ == "__main__":
    sys.exit(run(figures()))
