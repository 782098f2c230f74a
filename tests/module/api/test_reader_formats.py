"""Recorded files of the binary formats opened through ombrix.Container, end
to end in module mode, against what the writers' own tools read back
(pymavlink for ArduPilot logs, pyarrow for Parquet, wave/scipy for WAV; the
fixture writers store those values in expected.json)."""
import json
from fractions import Fraction

import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

from conftest import FIXTURES
from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)


def expected(writer):
    return json.loads((FIXTURES / writer / "expected.json").read_text())


@pytest.mark.parametrize("name", ["flight.bin", "flight.log", "flight_crlf.log", "garbage_middle.bin"])
def test_ardupilot_logs_match_pymavlink(om, name):  # noqa: F811
    c = om.Container(path=str(FIXTURES / "ardupilot" / name))
    checked = 0
    for full, want in expected("ardupilot")[name].items():
        if full == "ATT.Lat":
            continue  # format L (scaled degrees) is not listed by the reader
        if not isinstance(want, dict) or not all(isinstance(v, (int, float)) for v in want["y"]):
            continue  # text columns become tags
        group, field = full.split(".")
        x, y = samples(getattr(c, group)[field])
        assert x == want["x"], full  # each the double nearest to its count's time
        same(y, want["y"])
        checked += 1
    assert checked > 10


@pytest.mark.parametrize("name", ["main_snappy.parquet", "main_zstd.parquet", "main_gzip.parquet",
                                  "main_none.parquet"])
def test_parquet_matches_pyarrow(om, name):  # noqa: F811
    want = expected("parquet")[name]
    c = om.Container(path=str(FIXTURES / "parquet" / name))
    assert sorted(vars(c)) == sorted(want["listed"])
    for column, values in want["series"].items():
        x, y = samples(c[column])
        assert len(x) == want["rows"] or len(x) == len(values["x"])
        same(x, values["x"])
        same(y, values["y"])


def test_wav_channels_match_wave(om):  # noqa: F811
    want = expected("wav")["pcm16_stereo.wav"]
    c = om.Container(path=str(FIXTURES / "wav" / "pcm16_stereo.wav"))
    for i, channel in enumerate(want["channels"], start=1):
        x, y = samples(c[f"channel{i}"])
        same(y, channel)
        assert x == [float(Fraction(k, want["rate"])) for k in range(len(channel))]


# Parquet times: the double nearest to each stamp --------------------------------

PER_SECOND = {"s": 1, "ms": 10**3, "us": 10**6, "ns": 10**9}
UNIX_START = 1_777_887_000  # 2026-05-04 09:30:00 UTC
TIME_OF_DAY_START = 36_000  # 10:00


def nearest_seconds(counts, per_second):
    """Each count of 1/per_second as the double nearest to its time in seconds."""
    return [float(Fraction(int(c), per_second)) for c in counts]


def file_times(path, name):
    """A temporal column's stored counts and its counts per second, as pyarrow
    reads the file (Parquet keeps seconds as milliseconds); None for dates."""
    column = pq.read_table(path).column(name)
    if pa.types.is_date32(column.type):
        return column.cast(pa.int32()).to_pylist(), None
    width = pa.int32() if pa.types.is_time32(column.type) else pa.int64()
    return column.cast(width).to_pylist(), PER_SECOND[column.type.unit]


def pandas_frame(unit, start, tz, n=3000):
    """50 Hz samples from `start` (seconds since 1970) with a DatetimeIndex in `unit`."""
    index = pd.date_range(pd.Timestamp(start, unit="s", tz="UTC"), periods=n, freq="20ms").as_unit(unit)
    if tz:
        index = index.tz_convert(tz)
    return pd.DataFrame({"v": 50 + np.arange(n) * 1e-4 + np.sin(np.arange(n) * 0.1)}, index=index.rename("time"))


def csv_twin(om, frame, path):
    """The same table as a CSV of UTC stamps; its series' x."""
    index = frame.index.tz_convert(None) if frame.index.tz is not None else frame.index
    pd.DataFrame({"v": frame["v"].to_numpy()}, index=index).rename_axis("time").to_csv(path)
    x, _ = samples(om.Container(path=str(path)).v)
    return x


@pytest.mark.parametrize("tz", [None, "Europe/Berlin"])
@pytest.mark.parametrize("start", [0, UNIX_START])
@pytest.mark.parametrize("unit", ["ms", "us", "ns"])
def test_parquet_times_of_pandas_are_the_stamps(om, tmp_path, unit, start, tz):
    frame = pandas_frame(unit, start, tz)
    path = tmp_path / "pandas.parquet"
    frame.to_parquet(path)
    x, y = samples(om.Container(path=str(path)).v)
    counts, per = file_times(path, "time")
    assert per == PER_SECOND[unit]
    assert x == nearest_seconds(counts, per)
    assert y == frame["v"].tolist()
    # The same table as CSV stamps gives the same x, near 1970 too.
    assert x == csv_twin(om, frame, tmp_path / "pandas.csv")


def pyarrow_tables():
    k = np.arange(3000, dtype=np.int64)
    tables = {}
    for unit, per in PER_SECOND.items():
        for start in (0, UNIX_START):
            for tz in (None, "UTC", "America/New_York"):
                # 50 Hz, or one a second, with a rest past the whole milliseconds.
                step = max(per // 50, 1)
                tables[f"timestamp_{unit}_{start}_{tz}"] = pa.array(start * per + k * step + 7 * (per // 10**6),
                                                                    pa.timestamp(unit, tz=tz))
    tables["time64_us"] = pa.array(TIME_OF_DAY_START * 10**6 + k * 20_001, pa.time64("us"))
    tables["time64_ns"] = pa.array(TIME_OF_DAY_START * 10**9 + k * 20_000_001, pa.time64("ns"))
    tables["time32_ms"] = pa.array((TIME_OF_DAY_START * 1000 + k * 21).astype(np.int32), pa.time32("ms"))
    tables["date32"] = pa.array((19_000 + k).astype(np.int32), pa.date32())
    return tables


PYARROW_TABLES = pyarrow_tables()


@pytest.mark.parametrize("name", sorted(PYARROW_TABLES))
def test_parquet_times_of_pyarrow_are_the_stamps(om, tmp_path, name):
    path = tmp_path / "times.parquet"
    times = PYARROW_TABLES[name]
    pq.write_table(pa.table({"t": times, "v": pa.array(np.arange(len(times), dtype=np.float64))}), path)
    x, _ = samples(om.Container(path=str(path)).v)
    counts, per = file_times(path, "t")
    assert x == ([c * 86400.0 for c in counts] if per is None else nearest_seconds(counts, per))


def random_counts(seed, per):
    """Sorted distinct counts all over int64, past 2^53, around 2^53 and at Unix
    time with any rest, before 1970 too."""
    rng = np.random.default_rng(seed)
    top = 2**63 - 1
    parts = [
        rng.integers(-top, top, 4000, dtype=np.int64, endpoint=True),
        rng.integers(2**53 - 10**6, 2**53 + 10**6, 1000, dtype=np.int64),
        -rng.integers(2**53 - 10**6, 2**53 + 10**6, 1000, dtype=np.int64),
        rng.integers(UNIX_START * per, (UNIX_START + 86400) * per, 2000, dtype=np.int64),
        -rng.integers(UNIX_START * per, (UNIX_START + 86400) * per, 2000, dtype=np.int64),
        np.array([-top, top, -(2**53), 2**53, 2**53 + 1, -(2**53) - 1, 0, 1, -1], dtype=np.int64),
    ]
    return np.unique(np.concatenate(parts))


@pytest.mark.parametrize("unit", ["ms", "us", "ns"])
def test_parquet_times_of_any_count_are_the_nearest_double(om, tmp_path, unit):
    counts = random_counts(list(PER_SECOND).index(unit), PER_SECOND[unit])
    path = tmp_path / f"counts_{unit}.parquet"
    pq.write_table(pa.table({"t": pa.array(counts, pa.timestamp(unit)),
                             "v": pa.array(np.arange(counts.size, dtype=np.float64))}), path)
    x, _ = samples(om.Container(path=str(path)).v)
    assert x == nearest_seconds(*file_times(path, "t"))
