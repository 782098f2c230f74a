"""Our figures: ombrix.Array element-wise arithmetic, comparison, sum, mean,
count and element math on 10^7 doubles, and list conversions on 10^6 (the
peer is peer_array_arith.py). The module starts with HOME in the data folder,
so no user folder is touched."""
import sys

import numpy as np

from peer import import_ombrix, run

N = 10_000_000
N_LIST = 1_000_000


def figures():
    state = {}

    def arrays(data):
        if not state:
            ombrix = import_ombrix(data)

            rng = np.random.default_rng(7)
            state["ombrix"] = ombrix
            state["a"] = ombrix.Array(rng.standard_normal(N).tolist())
            state["b"] = ombrix.Array((rng.standard_normal(N) + 3.0).tolist())
            state["small"] = rng.standard_normal(N_LIST).tolist()
            state["small_array"] = ombrix.Array(state["small"])
            state["pos"] = ombrix.Array(rng.uniform(0.1, 10.0, N).tolist())
        return state

    def figure(body):
        return lambda data: body(arrays(data)) is not False

    return {
        "array_add_1e7": (7, figure(lambda s: s["a"] + s["b"])),
        "array_mul_scalar_1e7": (7, figure(lambda s: s["a"] * 2.5)),
        "array_lt_1e7": (7, figure(lambda s: s["a"] < s["b"])),
        "array_mod_1e7": (7, figure(lambda s: s["a"] % s["b"])),
        "array_sum_1e7": (7, figure(lambda s: s["a"].sum())),
        "array_pow2_1e7": (7, figure(lambda s: s["a"] ** 2.0)),
        "array_avg_1e7": (7, figure(lambda s: s["a"].avg())),
        "array_count_gt_1e7": (7, figure(lambda s: s["a"].count_gt(0.5))),
        "array_exp_1e7": (7, figure(lambda s: s["ombrix"].exp(s["a"]))),
        "array_log_1e7": (7, figure(lambda s: s["ombrix"].log(s["pos"]))),
        "array_sqrt_1e7": (7, figure(lambda s: s["ombrix"].sqrt(s["pos"]))),
        "array_from_list_1e6": (7, figure(lambda s: s["ombrix"].Array(s["small"]))),
        "array_to_list_1e6": (7, figure(lambda s: s["small_array"].to_list())),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
