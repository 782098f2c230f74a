"""Peer figures: the derivative and the bit-field unpack of ours_signal.py in
numpy on the same 10^7 samples (numpy has no first-order recursive filter or
persistence test, so those figures have no peer)."""
import sys

import numpy as np

from peer import run

N = 10_000_000


def figures():
    state = {}

    def operands():
        if not state:
            rng = np.random.default_rng(7)
            state["t"] = np.arange(N, dtype=float) * 0.001
            state["wave"] = rng.standard_normal(N)
            state["words"] = rng.integers(0, 1 << 16, N).astype(float)
        return state

    def derivative(data):
        s = operands()
        d = np.empty(N)
        d[0] = 0.0
        np.divide(np.diff(s["wave"]), np.diff(s["t"]), out=d[1:])
        return (s["t"].copy(), d) is not None

    def unpack(data):
        s = operands()
        v = s["words"].astype(np.int64).view(np.uint64)
        return ((v & np.uint64(0xFFF)) >> np.uint64(4)).astype(float) is not None

    return {
        "signal_derivative_1e7": (5, derivative),
        "signal_unpack_1e7": (5, unpack),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
