"""Our figures: ombrix.plot of an unnamed series, whose name the host looks up
among the workspace's variables, in a workspace of 10 and of 10^4 objects
(100 calls each; the goal is at most 10 ms more per call at 10^4). The
module starts with HOME in the data folder, so no user folder is touched."""
import __main__
import contextlib
import io
import sys

import numpy as np

from peer import import_ombrix, make_series, run

CALLS = 100


def figures():
    state = {}

    def inputs(data, objects):
        # Each figure runs in a process of its own: the workspace is made once.
        if "om" not in state:
            om = import_ombrix(data)
            state["om"] = om
            state["ts"] = make_series(om, np.arange(1000.0), np.arange(1000.0))
            for i in range(objects):
                setattr(__main__, f"bench_obj_{i}", om.TimeSeries([0.0, 1.0], [0.0, 1.0]))
        return state

    def figure(objects):
        def timed(data):
            s = inputs(data, objects)
            with contextlib.redirect_stdout(io.StringIO()):
                ids = {s["om"].plot(obj=s["ts"]) for _ in range(CALLS)}
            return len(ids) == CALLS

        return timed

    return {
        "plot_unnamed_ws10_x100": (3, figure(10)),
        "plot_unnamed_ws1e4_x100": (3, figure(10_000)),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
