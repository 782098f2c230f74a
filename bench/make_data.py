"""Writes the benchmark inputs once into the folder given (skips existing files)."""
import importlib.util
import pathlib
import sys
import zipfile

import h5py
import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import scipy.io


def _writer(name):
    """A fixture writer of tests/fixtures/writers, by module name."""
    path = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "writers" / f"{name}.py"
    spec = importlib.util.spec_from_file_location(f"{name}_writer", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main(out: pathlib.Path):
    out.mkdir(parents=True, exist_ok=True)
    series = out / "series.h5"
    if not series.exists():
        with h5py.File(series, "w") as f:
            f.create_dataset("value", data=np.random.default_rng(11).standard_normal(10_000_000))

    # 10^4 datasets of 100 doubles, 100 per group.
    small = out / "small.h5"
    if not small.exists():
        rng = np.random.default_rng(13)
        with h5py.File(small, "w") as f:
            for g in range(100):
                group = f.create_group(f"g{g:02d}")
                for d in range(100):
                    group.create_dataset(f"d{d:02d}", data=rng.standard_normal(100))

    # One group of 10^3 and of 2*10^4 datasets in each layout h5py writes a
    # big group in.
    hdf5 = None
    for layout in ("latest", "track_order", "default"):
        for count, tag in ((1_000, "1e3"), (20_000, "2e4")):
            wide = out / f"wide_{tag}_{layout}.h5"
            if not wide.exists():
                hdf5 = hdf5 or _writer("hdf5")
                hdf5.wide_group(wide, count, layout)

    vectors = out / "vectors.mat"
    if not vectors.exists():
        rng = np.random.default_rng(17)
        scipy.io.savemat(vectors, {f"s{i}": rng.standard_normal(1_000_000) for i in range(10)},
                         do_compression=False, oned_as="column")

    # The same layout compressed, and a compressed structure of 100 fields of
    # 10^5 doubles.
    vectors_z = out / "vectors_z.mat"
    if not vectors_z.exists():
        rng = np.random.default_rng(17)
        scipy.io.savemat(vectors_z, {f"s{i}": rng.standard_normal(1_000_000) for i in range(10)},
                         do_compression=True, oned_as="column")
    fields_z = out / "fields_z.mat"
    if not fields_z.exists():
        rng = np.random.default_rng(19)
        scipy.io.savemat(fields_z, {"s": {f"f{i:02d}": rng.standard_normal(100_000) for i in range(100)}},
                         do_compression=True, oned_as="column")

    # The plain layout as int16, as a structure of 100 fields of 10^5 doubles,
    # as version 4 matrices, and as version 7.3 (h5py behind a MAT header).
    vectors_i16 = out / "vectors_i16.mat"
    if not vectors_i16.exists():
        rng = np.random.default_rng(17)
        scipy.io.savemat(vectors_i16, {f"s{i}": rng.integers(-30000, 30000, 1_000_000, dtype=np.int16)
                                       for i in range(10)}, do_compression=False, oned_as="column")
    fields = out / "fields.mat"
    if not fields.exists():
        rng = np.random.default_rng(19)
        scipy.io.savemat(fields, {"s": {f"f{i:02d}": rng.standard_normal(100_000) for i in range(100)}},
                         do_compression=False, oned_as="column")
    vectors_v4 = out / "vectors_v4.mat"
    if not vectors_v4.exists():
        rng = np.random.default_rng(17)
        scipy.io.savemat(vectors_v4, {f"s{i}": rng.standard_normal(1_000_000) for i in range(10)}, format="4",
                         oned_as="column")
    vectors_v73 = out / "vectors_v73.mat"
    if not vectors_v73.exists():
        rng = np.random.default_rng(17)
        mat = _writer("mat")
        with h5py.File(vectors_v73, "w", userblock_size=512) as f:
            for i in range(10):
                mat._h5_variable(f, f"s{i}", rng.standard_normal(1_000_000).reshape(-1, 1))
        with open(vectors_v73, "r+b") as f:
            f.write(mat._header())

    table = out / "table.parquet"
    if not table.exists():
        n = 10_000_000
        rng = np.random.default_rng(11)
        cols = {"t": pa.array(1_700_000_000_000_000 + 1000 * np.arange(n, dtype=np.int64), pa.timestamp("us"))}
        cols.update({f"s{i}": rng.standard_normal(n) for i in range(5)})
        pq.write_table(pa.table(cols), table)

    flight = out / "flight100.bin"
    if not flight.exists():
        ardupilot = _writer("ardupilot")
        # About 84 bytes of log per step: 1.2 million steps make about 100 MB.
        flight.write_bytes(ardupilot.binary(ardupilot.records(1_200_000)))

    # A flight-data recording of 25600 blocks of 4096 bytes (100 MB) with its
    # mapping table: one parameter of 64 words.
    recording = out / "flight100.dfd"
    if not recording.exists():
        dfd = _writer("dfd")
        dfd.write_bench_recording(out / "flight100.tsv", recording, 25_600)

    # 10 columns (time and 9 values) of 10^6 and 10^7 rows.
    for rows, name in ((1_000_000, "wide.csv"), (10_000_000, "wide10.csv")):
        csv = out / name
        if not csv.exists():
            rng = np.random.default_rng(13)
            cols = {"time": np.arange(rows, dtype=np.float64) * 1e-3}
            cols.update({f"c{i}": rng.standard_normal(rows) for i in range(9)})
            pd.DataFrame(cols).to_csv(csv, index=False)

    # 10^6 calendar stamps with microseconds (as pandas writes a DatetimeIndex)
    # and two values: the stamps' conversion to seconds.
    stamps = out / "stamps.csv"
    if not stamps.exists():
        rng = np.random.default_rng(17)
        start = pd.Timestamp("2024-05-06 10:00:00.013")
        time = start + pd.to_timedelta(np.arange(1_000_000) * 20_000 + rng.integers(0, 1000, 1_000_000), unit="us")
        pd.DataFrame({"time": time, "a": rng.standard_normal(1_000_000),
                      "b": rng.standard_normal(1_000_000)}).to_csv(stamps, index=False)

    # The same 10 columns, 10^5 rows, deflated in a zip.
    packed = out / "csv_1e5.zip"
    if not packed.exists():
        rng = np.random.default_rng(13)
        cols = {"time": np.arange(100_000, dtype=np.float64) * 1e-3}
        cols.update({f"c{i}": rng.standard_normal(100_000) for i in range(9)})
        with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("wide.csv", pd.DataFrame(cols).to_csv(index=False))


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
