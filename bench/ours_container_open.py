"""Our figures: opening a container of many variables (one TimeSeries object
per variable, nothing read yet), with few and with many rows, so that open
time shows whether it scales with the rows; opening a zip of a CSV file (the
member extracted and checked, its columns listed); then a regular-expression
list over every registered series. The module starts with HOME in the data
folder."""
import itertools
import os
import pathlib
import sys

import numpy as np
import pandas as pd

from peer import import_ombrix, run

COLUMNS = 5_000


def table(path, rows):
    if not path.exists():
        cols = {"time": np.arange(rows) * 1e-3}
        cols.update({f"v{i}": np.full(rows, float(i)) for i in range(COLUMNS)})
        pd.DataFrame(cols).to_csv(path, index=False)
    return path


def figures():
    state = {}

    def open_table(rows):
        def body(data):
            path = table(pathlib.Path(data) / f"many_columns_{rows}.csv", rows)
            import_ombrix(data).Container(path=str(path))
        return body

    stamps = itertools.count(1)

    def open_zip(data):
        # A new modification time each run: the archive is extracted again.
        path = pathlib.Path(data) / "csv_1e5.zip"
        stamp = next(stamps) * 1_000_000_000
        os.utime(path, ns=(stamp, stamp))
        return len(import_ombrix(data).Container(path=str(path))) == 9

    def list_regex(data):
        om = import_ombrix(data)
        if "held" not in state:
            path = table(pathlib.Path(data) / "many_columns_10.csv", 10)
            state["held"] = [om.Container(path=str(path)) for _ in range(20)]
        om.list("v1.*")

    return {
        "container_open_5e3_vars_10_rows": (5, open_table(10)),
        "container_open_5e3_vars_1000_rows": (5, open_table(1000)),
        "zip_csv_1e5.open": (5, open_zip),
        "list_regex_1e5_series": (5, list_regex),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
