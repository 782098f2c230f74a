"""Peer figures: numpy's mean of an ndarray and an ndarray's copy at 10^5,
10^6 and 10^7 samples, and nd * 2.0 and nd + other at 10^6 (the same work as
ours_array_numpy.py)."""
import sys

import numpy as np

from ours_array_numpy import table, values
from peer import run


def figures():
    state = {}

    def arrays(_data, n):
        if n not in state:
            state[n] = (values(n, 7), values(n, 8))
        return state[n]

    return table(arrays, lambda nd, _: np.mean(nd), lambda nd, _: nd.copy(), lambda nd, _: nd * 2.0,
                 lambda nd, other: nd + other)


if __name__ == "__main__":
    sys.exit(run(figures()))
