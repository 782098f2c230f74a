"""Our figures: series generators on 10^7 samples (sine, normal and uniform
random) and a unit conversion over them. The module starts with HOME in the
data folder, so no user folder is touched."""
import sys

from peer import import_ombrix, run

XMAX = 100_000.0
XDIFF = 0.01  # 10^7 samples
GRID = {"xmin": 0.0, "xmax": XMAX - XDIFF, "xdiff": XDIFF}


def figures():
    state = {}

    def module(data):
        if not state:
            ombrix = import_ombrix(data)

            state["ombrix"] = ombrix
            state["series"] = ombrix.create_const(**GRID)
        return state["ombrix"]

    def figure(body):
        return lambda data: body(module(data)) is not False

    return {
        "create_sine_1e7": (5, figure(lambda om: om.create_sine(**GRID))),
        "create_random_normal_1e7": (5, figure(lambda om: om.create_random(dist="normal", seed=1, **GRID))),
        "create_random_uniform_1e7": (5, figure(lambda om: om.create_random(seed=1, **GRID))),
        "convert_c_to_f_1e7": (5, figure(lambda om: om.convert(state["series"], "c", "f"))),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
