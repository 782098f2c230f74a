"""Our figures: ombrix.Array element-wise arithmetic, comparison and sum on
10^7 doubles, and list conversions on 10^6 (the peer is peer_array_arith.py).
The module starts with HOME in the data folder, so no user folder is touched."""
import os
import pathlib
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
    home = pathlib.Path(data) / "bench-home"
    home.mkdir(parents=True, exist_ok=True)
    os.environ["HOME"] = str(home)
    import ombrix

    rng = np.random.default_rng(7)
    a = ombrix.Array(rng.standard_normal(N).tolist())
    b = ombrix.Array((rng.standard_normal(N) + 3.0).tolist())
    small = rng.standard_normal(N_LIST).tolist()
    small_array = ombrix.Array(small)
    figures = {
        "array_add_1e7": lambda: a + b,
        "array_mul_scalar_1e7": lambda: a * 2.5,
        "array_lt_1e7": lambda: a < b,
        "array_mod_1e7": lambda: a % b,
        "array_sum_1e7": lambda: a.sum(),
        "array_from_list_1e6": lambda: ombrix.Array(small),
        "array_to_list_1e6": lambda: small_array.to_list(),
    }
    for name, body in figures.items():
        print(f"{name}\t{best(body):.6f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
