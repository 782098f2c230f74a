"""Series of one file share one x (a CSV's time column, the sample index of
HDF5 datasets and of a Parquet file without time): a write into one series' x
changes that series and its own arrays, never another series. Values are
checked against pandas, h5py and pyarrow reading the same files."""
import h5py
import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

from module_api_support import om, session_home  # noqa: F401

ROWS = 40


def csv_file(tmp_path):
    frame = pd.DataFrame({"t": np.arange(ROWS) * 0.5, "a": np.arange(ROWS) * 2.0, "b": np.arange(ROWS) * -1.0})
    path = tmp_path / "shared.csv"
    frame.to_csv(path, index=False)
    return path, frame["t"].tolist(), {"a": frame["a"].tolist(), "b": frame["b"].tolist()}


def hdf5_file(tmp_path):
    path = tmp_path / "shared.h5"
    with h5py.File(path, "w") as f:
        f["a"] = np.arange(ROWS) * 2.0
        f["b"] = np.arange(ROWS) * -1.0
    with h5py.File(path, "r") as f:
        ys = {name: f[name][()].tolist() for name in "ab"}
    return path, [float(i) for i in range(ROWS)], ys


def parquet_file(tmp_path):
    path = tmp_path / "shared.parquet"
    pq.write_table(pa.table({"a": np.arange(ROWS) * 2.0, "b": np.arange(ROWS) * -1.0}), path)
    table = pq.read_table(path)
    return path, [float(i) for i in range(ROWS)], {name: table[name].to_pylist() for name in "ab"}


def xs(series):
    series.load()
    return series.xdata.to_list()


def ys(series):
    series.load()
    return series.ydata.to_list()


def write_array_item(c):
    c.a.xdata[0] = -7.0


def write_series_item(c):
    c.a[0] = (-7.0, c.a[0][1])


def add_to_the_array(c):
    x = c.a.xdata
    x += 100


def sort(c):
    c.a[0] = (1e9, c.a[0][1])
    c.a.sort()


def series_axpb(c):
    c.a.axpb(2, 1)


WRITERS = [write_array_item, write_series_item, add_to_the_array, sort, series_axpb]


def written_x(time, writer):
    if writer in (write_array_item, write_series_item):
        return [-7.0] + time[1:]
    if writer is add_to_the_array:
        return [t + 100 for t in time]
    if writer is sort:
        return time[1:] + [1e9]
    return [2 * t + 1 for t in time]


@pytest.mark.parametrize("make", [csv_file, hdf5_file, parquet_file], ids=["csv", "hdf5", "parquet"])
@pytest.mark.parametrize("writer", WRITERS, ids=lambda f: f.__name__)
def test_writing_one_x_leaves_the_other_series(om, tmp_path, make, writer):
    path, time, want = make(tmp_path)
    c = om.Container(path=str(path))
    assert xs(c.b) == time
    held = c.a
    held.load()
    before = held.xdata
    writer(c)
    assert xs(c.a) == written_x(time, writer)
    # The series' own array, taken before the write, saw it.
    assert before.to_list() == xs(c.a)
    assert xs(c.b) == time
    assert ys(c.b) == want["b"]
    # A series of the file opened again reads the file's values.
    again = om.Container(path=str(path))
    assert xs(again.a) == time
    assert ys(again.a) == want["a"]


@pytest.mark.parametrize("make", [csv_file, hdf5_file, parquet_file], ids=["csv", "hdf5", "parquet"])
def test_a_batch_gives_what_single_loads_give_and_writes_stay_apart(om, tmp_path, make):
    path, time, want = make(tmp_path)
    batch = om.Container(path=str(path))
    out = tmp_path / "export.csv"
    om.export_to_file(path=str(out), delimiter=",", step=1.0, tini=0.0, tend=float(time[-1]), src=batch)
    single = om.Container(path=str(path))
    for name in "ab":
        assert xs(getattr(batch, name)) == xs(getattr(single, name)) == time
        assert ys(getattr(batch, name)) == ys(getattr(single, name)) == want[name]
    batch.a.xdata[1] = -3.0
    assert xs(batch.b) == time
    assert xs(single.a) == time


def test_replace_xdata_of_one_container_leaves_another_of_the_same_file(om, tmp_path):
    path, time, want = csv_file(tmp_path)
    first = om.Container(path=str(path))
    second = om.Container(path=str(path))
    assert xs(first.a) == time
    assert xs(second.a) == time
    new_x = [float(i) for i in range(ROWS)]
    second.replace_xdata(om.TimeSeries(new_x, new_x))
    assert xs(second.a) == new_x
    assert xs(second.b) == new_x
    assert xs(first.a) == time
    assert xs(first.b) == time
    assert ys(second.b) == want["b"]


@pytest.mark.parametrize("make", [csv_file, hdf5_file, parquet_file], ids=["csv", "hdf5", "parquet"])
@pytest.mark.parametrize("writer", WRITERS, ids=lambda f: f.__name__)
def test_a_write_into_the_only_holder_never_reaches_the_next_load(om, tmp_path, make, writer):
    # The reader kept the x of the first load for the next ones: the write
    # must not come back through it.
    path, time, want = make(tmp_path)
    c = om.Container(path=str(path))
    c.a.load()
    writer(c)
    assert xs(c.b) == time
    assert ys(c.b) == want["b"]
    assert xs(c.a) == written_x(time, writer)
