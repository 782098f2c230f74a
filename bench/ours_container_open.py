"""Our figures: opening a container of many variables (one TimeSeries object
per variable, nothing read yet), with few and with many rows, so that open
time shows whether it scales with the rows; then a regular-expression list
over every registered series. The module starts with HOME in the data folder."""
import os
import pathlib
import sys
import time

import numpy as np
import pandas as pd

COLUMNS = 5_000


def best(body, repeats=5):
    t = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        body()
        t = min(t, time.perf_counter() - t0)
    return t


def table(path, rows):
    if not path.exists():
        cols = {"time": np.arange(rows) * 1e-3}
        cols.update({f"v{i}": np.full(rows, float(i)) for i in range(COLUMNS)})
        pd.DataFrame(cols).to_csv(path, index=False)
    return path


def main(data):
    data = pathlib.Path(data)
    home = data / "bench-home"
    home.mkdir(parents=True, exist_ok=True)
    os.environ["HOME"] = str(home)
    import ombrix

    short = table(data / "many_columns_10.csv", 10)
    long = table(data / "many_columns_1000.csv", 1000)
    print(f"container_open_5e3_vars_10_rows\t{best(lambda: ombrix.Container(path=str(short))):.6f}")
    print(f"container_open_5e3_vars_1000_rows\t{best(lambda: ombrix.Container(path=str(long))):.6f}")
    held = [ombrix.Container(path=str(short)) for _ in range(20)]
    print(f"list_regex_1e5_series\t{best(lambda: ombrix.list('v1.*')):.6f}")
    del held


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
