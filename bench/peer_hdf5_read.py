"""Peer figure: h5py opening the same file and reading the whole dataset."""
import sys
import time

import h5py


def main(data):
    best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        with h5py.File(f"{data}/series.h5", "r") as f:
            f["value"][()]
        best = min(best, time.perf_counter() - t0)
    print(f"hdf5_read_10m_doubles\t{best:.6f}")


if __name__ == "__main__":
    main(sys.argv[1])
