"""Peer figures: pyarrow reading the 10^7-row Parquet file, whole (time and
value columns) and the value column alone."""
import sys
import time

import pyarrow.parquet as pq


def best_of(repeats, body):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        body()
        best = min(best, time.perf_counter() - t0)
    return best


def main(data):
    path = f"{data}/column.parquet"
    print(f"parquet_column_scan_and_load\t{best_of(5, lambda: pq.read_table(path)):.6f}")
    print(f"parquet_column_load\t{best_of(5, lambda: pq.read_table(path, columns=['v'])):.6f}")


if __name__ == "__main__":
    main(sys.argv[1])
