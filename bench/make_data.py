"""Writes the benchmark inputs once into the folder given (skips existing files)."""
import importlib.util
import pathlib
import sys

import h5py
import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq


def main(out: pathlib.Path):
    out.mkdir(parents=True, exist_ok=True)
    wide = out / "wide.parquet"
    if not wide.exists():
        rng = np.random.default_rng(7)
        n = 1_000_000
        cols = {"time": np.arange(n, dtype=np.float64) * 1e-3}
        cols.update({f"s{i}": rng.standard_normal(n) for i in range(20)})
        pq.write_table(pa.table(cols), wide)
    series = out / "series.h5"
    if not series.exists():
        with h5py.File(series, "w") as f:
            f.create_dataset("value", data=np.random.default_rng(11).standard_normal(10_000_000))

    column = out / "column.parquet"
    if not column.exists():
        n = 10_000_000
        rng = np.random.default_rng(11)
        pq.write_table(pa.table({
            "t": pa.array(1_700_000_000_000_000 + 1000 * np.arange(n, dtype=np.int64), pa.timestamp("us")),
            "v": rng.standard_normal(n),
        }), column)

    flight = out / "flight100.bin"
    if not flight.exists():
        writer = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "writers" / "ardupilot.py"
        spec = importlib.util.spec_from_file_location("ardupilot_writer", writer)
        ardupilot = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(ardupilot)
        # About 84 bytes of log per step: 1.2 million steps make about 100 MB.
        flight.write_bytes(ardupilot.binary(ardupilot.records(1_200_000)))

    csv = out / "wide.csv"
    if not csv.exists():
        rng = np.random.default_rng(13)
        n = 1_000_000
        cols = {"time": np.arange(n, dtype=np.float64) * 1e-3}
        cols.update({f"c{i}": rng.standard_normal(n) for i in range(9)})
        pd.DataFrame(cols).to_csv(csv, index=False)


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
