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
    # One untimed run makes the inputs, then the peak is reset to what is
    # resident, so the figure's peak is the work's, not the setup's.
    if body(data) is False:
        print(f"{wanted}: wrong result", file=sys.stderr)
        return 1
    reset_peak_rss()
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        if body(data) is False:
            print(f"{wanted}: wrong result", file=sys.stderr)
            return 1
        best = min(best, time.perf_counter() - t0)
    rss = peak_rss_kib()
    print(f"{wanted}\t{best:.6f}\t{rss}", flush=True)
    return 0


def reset_peak_rss():
    """Sets the peak resident size to the present one (Linux 4.0 and later)."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def peak_rss_kib():
    """The peak resident size since the last reset, in KiB."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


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
