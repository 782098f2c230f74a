"""Peer figures: h5py on the same two files. Open walks the file listing its
datasets; the loads open the file too."""
import sys

import h5py

from peer import run


def datasets(f):
    names = []
    f.visititems(lambda name, obj: names.append(name) if isinstance(obj, h5py.Dataset) else None)
    return names


def open_file(path, count):
    with h5py.File(path, "r") as f:
        return len(datasets(f)) == count


def load_one(path, samples):
    with h5py.File(path, "r") as f:
        return f[datasets(f)[0]][()].size == samples


def load_all(path, total):
    with h5py.File(path, "r") as f:
        return sum(f[name][()].size for name in datasets(f)) == total


if __name__ == "__main__":
    sys.exit(run({
        "hdf5_1e7.open": (5, lambda data: open_file(f"{data}/series.h5", 1)),
        "hdf5_1e7.load_one": (5, lambda data: load_one(f"{data}/series.h5", 10_000_000)),
        "hdf5_1e4.open": (3, lambda data: open_file(f"{data}/small.h5", 10_000)),
        "hdf5_1e4.load_one": (3, lambda data: load_one(f"{data}/small.h5", 100)),
        "hdf5_1e4.load_all": (3, lambda data: load_all(f"{data}/small.h5", 1_000_000)),
    }))
