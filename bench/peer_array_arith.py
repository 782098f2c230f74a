"""Peer figures: numpy element-wise arithmetic, comparison and sum on 10^7
doubles, and list conversions on 10^6 (the same work as ours_array_arith.py)."""
import sys
import time

import numpy as np

N = 10_000_000
N_LIST = 1_000_000


def best(body, repeats=7):
    t = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        body()
        t = min(t, time.perf_counter() - t0)
    return t


def main(data):
    rng = np.random.default_rng(7)
    a = rng.standard_normal(N)
    b = rng.standard_normal(N) + 3.0
    small = rng.standard_normal(N_LIST).tolist()
    small_array = np.array(small)
    figures = {
        "array_add_1e7": lambda: a + b,
        "array_mul_scalar_1e7": lambda: a * 2.5,
        # 0.0 / 1.0 doubles, as ours gives (a plain a < b would give bytes)
        "array_lt_1e7": lambda: np.less(a, b, out=np.empty(N)),
        "array_mod_1e7": lambda: a % b,
        "array_sum_1e7": lambda: a.sum(),
        "array_from_list_1e6": lambda: np.array(small),
        "array_to_list_1e6": lambda: small_array.tolist(),
    }
    for name, body in figures.items():
        print(f"{name}\t{best(body):.6f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
