"""Peer figures: pandas.read_csv and pyarrow.csv on the same CSV files, each
figure once per peer ("<figure>/pandas", "<figure>/pyarrow"). Open reads the
header only; loading one series reads its column with the time column.
Opening a zip of a CSV file: zipfile extracts the member (its CRC checked)
and pandas reads the header. A CSV of calendar stamps: pandas parses them as
dates, pyarrow as timestamps."""
import sys
import tempfile
import zipfile

import pandas as pd
import pyarrow.csv as pc

from peer import run

FILES = {"csv_1e6": ("wide.csv", 3), "csv_1e7": ("wide10.csv", 1)}


def figures():
    out = {}
    for stem, (name, repeats) in FILES.items():
        def path(data, name=name):
            return f"{data}/{name}"

        out[f"{stem}.open/pandas"] = (repeats, lambda d, p=path: len(pd.read_csv(p(d), nrows=0).columns) == 10)
        out[f"{stem}.load_one/pandas"] = (repeats, lambda d, p=path: len(pd.read_csv(p(d), usecols=["time", "c8"])) > 0)
        out[f"{stem}.load_all/pandas"] = (repeats, lambda d, p=path: len(pd.read_csv(p(d)).columns) == 10)
        out[f"{stem}.open/pyarrow"] = (repeats, lambda d, p=path: len(pc.open_csv(p(d)).schema) == 10)
        out[f"{stem}.load_one/pyarrow"] = (repeats, lambda d, p=path: pc.read_csv(
            p(d), convert_options=pc.ConvertOptions(include_columns=["time", "c8"])).num_columns == 2)
        out[f"{stem}.load_all/pyarrow"] = (repeats, lambda d, p=path: pc.read_csv(p(d)).num_columns == 10)
    def open_zip(data):
        with tempfile.TemporaryDirectory(dir=data) as folder:
            with zipfile.ZipFile(f"{data}/csv_1e5.zip") as z:
                z.extractall(folder)
            return len(pd.read_csv(f"{folder}/wide.csv", nrows=0).columns) == 10

    out["zip_csv_1e5.open/zipfile"] = (5, open_zip)
    # Calendar stamps read as datetime64 (pyarrow infers timestamps itself).
    stamps = "stamps.csv"
    out["csv_stamps_1e6.load_one/pandas"] = (3, lambda d: len(pd.read_csv(
        f"{d}/{stamps}", usecols=["time", "b"], parse_dates=["time"])) > 0)
    out["csv_stamps_1e6.load_one/pyarrow"] = (3, lambda d: pc.read_csv(
        f"{d}/{stamps}", convert_options=pc.ConvertOptions(include_columns=["time", "b"])).num_columns == 2)
    # The batch load of every column faces the same whole-file reads.
    for stem in FILES:
        out[f"{stem}.load_all_batch/pandas"] = out[f"{stem}.load_all/pandas"]
        out[f"{stem}.load_all_batch/pyarrow"] = out[f"{stem}.load_all/pyarrow"]
    return out


if __name__ == "__main__":
    sys.exit(run(figures()))
