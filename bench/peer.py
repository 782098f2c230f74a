"""Harness of the peer scripts, the same protocol as bench/figure.h: a script
lists its figures, and run.sh runs each in a process of its own.
    peer_x.py <data> --list      one figure name per line
    peer_x.py <data> <figure>    "<figure>\t<best seconds>\t<peak RSS KiB>"
"""
import os
import pathlib
import resource
import sys
import time


def run(figures):
    """figures: {name: (repeats, body(data))}; body returns False on a wrong result."""
    data, wanted = sys.argv[1], sys.argv[2]
    if wanted == "--list":
        print("\n".join(figures))
        return 0
    repeats, body = figures[wanted]
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        if body(data) is False:
            print(f"{wanted}: wrong result", file=sys.stderr)
            return 1
        best = min(best, time.perf_counter() - t0)
    rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{wanted}\t{best:.6f}\t{rss}", flush=True)
    return 0


def import_ombrix(data):
    """The module, started with HOME in the data folder so that a run never
    touches the user's own settings."""
    home = pathlib.Path(data) / "bench-home"
    home.mkdir(parents=True, exist_ok=True)
    os.environ["HOME"] = str(home)
    import ombrix

    return ombrix


def make_series(ombrix, x, y):
    """A TimeSeries holding copies of the numpy arrays x and y."""
    ts = ombrix.TimeSeries()
    ts.xdata = ombrix.Array(x.tolist())
    ts.ydata = ombrix.Array(y.tolist())
    return ts
