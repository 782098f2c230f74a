"""Peer figure: pyarrow reading the same Parquet file."""
import sys
import time

import pyarrow.parquet as pq


def main(data):
    best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        pq.read_table(f"{data}/wide.parquet")
        best = min(best, time.perf_counter() - t0)
    print(f"parquet_read_all_columns\t{best:.6f}")


if __name__ == "__main__":
    main(sys.argv[1])
