"""Peer figures: numpy element-wise arithmetic, comparison, sum, mean, count
and element math on 10^7 doubles, and list conversions on 10^6 (the same
work as ours_array_arith.py)."""
import sys

import numpy as np

from peer import run

N = 10_000_000
N_LIST = 1_000_000


def figures():
    state = {}

    def arrays():
        if not state:
            rng = np.random.default_rng(7)
            state["a"] = rng.standard_normal(N)
            state["b"] = rng.standard_normal(N) + 3.0
            state["small"] = rng.standard_normal(N_LIST).tolist()
            state["small_array"] = np.array(state["small"])
            state["pos"] = rng.uniform(0.1, 10.0, N)
        return state

    def figure(body):
        return lambda data: body(arrays()) is not False

    return {
        "array_add_1e7": (7, figure(lambda s: s["a"] + s["b"])),
        "array_mul_scalar_1e7": (7, figure(lambda s: s["a"] * 2.5)),
        # 0.0 / 1.0 doubles, as ours gives (a plain a < b would give bytes)
        "array_lt_1e7": (7, figure(lambda s: np.less(s["a"], s["b"], out=np.empty(N)))),
        "array_mod_1e7": (7, figure(lambda s: s["a"] % s["b"])),
        "array_sum_1e7": (7, figure(lambda s: s["a"].sum())),
        "array_pow2_1e7": (7, figure(lambda s: s["a"] ** 2.0)),
        "array_avg_1e7": (7, figure(lambda s: s["a"].mean())),
        "array_count_gt_1e7": (7, figure(lambda s: np.count_nonzero(s["a"] > 0.5))),
        "array_exp_1e7": (7, figure(lambda s: np.exp(s["a"]))),
        "array_log_1e7": (7, figure(lambda s: np.log(s["pos"]))),
        "array_sqrt_1e7": (7, figure(lambda s: np.sqrt(s["pos"]))),
        "array_from_list_1e6": (7, figure(lambda s: np.array(s["small"]))),
        "array_to_list_1e6": (7, figure(lambda s: s["small_array"].tolist())),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
