"""Peer figures: pandas.read_csv reading the same CSV file, whole and only
its time column and last column."""
import sys
import time

import pandas as pd


def main(data):
    best = float("inf")
    for _ in range(3):
        t0 = time.perf_counter()
        pd.read_csv(f"{data}/wide.csv")
        best = min(best, time.perf_counter() - t0)
    print(f"csv_load_all_columns\t{best:.6f}")
    best = float("inf")
    for _ in range(3):
        t0 = time.perf_counter()
        pd.read_csv(f"{data}/wide.csv", usecols=[0, 9])
        best = min(best, time.perf_counter() - t0)
    print(f"csv_load_one_column\t{best:.6f}")


if __name__ == "__main__":
    main(sys.argv[1])
