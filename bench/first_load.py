"""First loads in fresh processes, shared by ours_hdf5_first.py and
peer_hdf5_first.py: each repeat runs a child interpreter that imports its
module (not timed), then times one open-to-data of a file it never opened and
prints the seconds; the figure is the best child. The file: one dataset of
10^5 doubles, written by h5py when missing."""
import os
import pathlib
import subprocess
import sys

DATASET = "value"
SAMPLES = 100_000
REPEATS = 7


def one_dataset(data):
    path = pathlib.Path(data) / "one_dataset.h5"
    if not path.exists():
        import h5py
        import numpy as np

        with h5py.File(path, "w") as f:
            f.create_dataset(DATASET, data=np.random.default_rng(19).standard_normal(SAMPLES))
    return path


def best_child(figure, setup, timed, data, env=None):
    """Prints "<figure>\t<best seconds>\t<peak RSS KiB of the best child>"."""
    path = one_dataset(data)
    code = f"""
import resource, time
{setup}
t0 = time.perf_counter()
{timed}
t1 = time.perf_counter()
assert n == {SAMPLES}, n
print(t1 - t0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""
    best = None
    for _ in range(REPEATS):
        out = subprocess.run([sys.executable, "-c", code.replace("PATH", repr(str(path)))], env=env,
                             capture_output=True, text=True, check=True).stdout.split()
        seconds, rss = float(out[0]), int(out[1])
        if best is None or seconds < best[0]:
            best = (seconds, rss)
    print(f"{figure}\t{best[0]:.6f}\t{best[1]}", flush=True)
    return 0


def main(figure, setup, timed, env=None):
    data, wanted = sys.argv[1], sys.argv[2]
    if wanted == "--list":
        print(figure)
        return 0
    return best_child(figure, setup, timed, data, env)
