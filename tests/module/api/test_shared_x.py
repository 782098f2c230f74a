"""Series of one file share one x (a CSV's time column, the sample index of
HDF5 datasets, MAT variables and a Parquet file without time, a WAV file's
sample times), as do the series of one model run (its step times): a write
into one series' x changes that series and its own arrays, never another
series. The sample index is not stored until x is read:
then one buffer per length is built and shared. Values are checked against
pandas, h5py, scipy and pyarrow reading the same files."""
import operator
import wave

import h5py
import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import pytest
import scipy.io

from module_api_support import om, probe, session_home  # noqa: F401

ROWS = 40
NAMES = ("a", "b")


def csv_file(tmp_path, rows=ROWS):
    frame = pd.DataFrame({"t": np.arange(rows) * 0.5, "a": np.arange(rows) * 2.0, "b": np.arange(rows) * -1.0})
    path = tmp_path / "shared.csv"
    frame.to_csv(path, index=False)
    return path, frame["t"].tolist(), {"a": frame["a"].tolist(), "b": frame["b"].tolist()}


def hdf5_file(tmp_path, rows=ROWS):
    path = tmp_path / "shared.h5"
    with h5py.File(path, "w") as f:
        f["a"] = np.arange(rows) * 2.0
        f["b"] = np.arange(rows) * -1.0
    with h5py.File(path, "r") as f:
        ys = {name: f[name][()].tolist() for name in "ab"}
    return path, [float(i) for i in range(rows)], ys


def mat_file(tmp_path, rows=ROWS):
    path = tmp_path / "shared.mat"
    scipy.io.savemat(path, {"a": (np.arange(rows) * 2.0)[:, None], "b": (np.arange(rows) * -1.0)[:, None]})
    read = scipy.io.loadmat(path)
    return path, [float(i) for i in range(rows)], {name: read[name].ravel().tolist() for name in "ab"}


def parquet_file(tmp_path, rows=ROWS):
    path = tmp_path / "shared.parquet"
    pq.write_table(pa.table({"a": np.arange(rows) * 2.0, "b": np.arange(rows) * -1.0}), path)
    table = pq.read_table(path)
    return path, [float(i) for i in range(rows)], {name: table[name].to_pylist() for name in "ab"}


def wav_file(tmp_path, rows=ROWS):
    path = tmp_path / "shared.wav"
    frames = np.stack([np.arange(rows) * 2, np.arange(rows) * -1], axis=1).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(1000)
        w.writeframes(frames.tobytes())
    # Frame k at k / rate, one rounded division, as numpy's is here.
    return path, (np.arange(rows) / 1000).tolist(), {"a": frames[:, 0].tolist(), "b": frames[:, 1].tolist()}


# The WAV reader names its channels channel1, channel2.
def names_of(make):
    return ("channel1", "channel2") if make is wav_file else NAMES


def pick(c, make, k):
    return getattr(c, names_of(make)[k])


MAKERS = [csv_file, hdf5_file, mat_file, parquet_file, wav_file]
MAKER_IDS = ["csv", "hdf5", "mat", "parquet", "wav"]
# The readers whose x is the sample index.
INDEXED = [hdf5_file, mat_file, parquet_file]
INDEXED_IDS = ["hdf5", "mat", "parquet"]


def xs(series):
    series.load()
    return series.xdata.to_list()


def ys(series):
    series.load()
    return series.ydata.to_list()


def write_array_item(s):
    s.xdata[0] = -7.0


def write_series_item(s):
    s[0] = (-7.0, s[0][1])


def add_to_the_array(s):
    x = s.xdata
    x += 100


def sort(s):
    s[0] = (1e9, s[0][1])
    s.sort()


def series_axpb(s):
    s.axpb(2, 1)


WRITERS = [write_array_item, write_series_item, add_to_the_array, sort, series_axpb]


def written_x(time, writer):
    if writer in (write_array_item, write_series_item):
        return [-7.0] + time[1:]
    if writer is add_to_the_array:
        return [t + 100 for t in time]
    if writer is sort:
        return time[1:] + [1e9]
    return [2 * t + 1 for t in time]


@pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS)
@pytest.mark.parametrize("writer", WRITERS, ids=lambda f: f.__name__)
def test_writing_one_x_leaves_the_other_series(om, tmp_path, make, writer):
    path, time, want = make(tmp_path)
    c = om.Container(path=str(path))
    a, b = pick(c, make, 0), pick(c, make, 1)
    assert xs(b) == time
    a.load()
    before = a.xdata
    writer(a)
    assert xs(a) == written_x(time, writer)
    # The series' own array, taken before the write, saw it.
    assert before.to_list() == xs(a)
    assert xs(b) == time
    assert ys(b) == want["b"]
    # A series of the file opened again reads the file's values.
    again = om.Container(path=str(path))
    assert xs(pick(again, make, 0)) == time
    assert ys(pick(again, make, 0)) == want["a"]


@pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS)
def test_a_batch_gives_what_single_loads_give_and_writes_stay_apart(om, tmp_path, make):
    path, time, want = make(tmp_path)
    batch = om.Container(path=str(path))
    out = tmp_path / "export.csv"
    om.export_to_file(path=str(out), delimiter=",", step=1.0, tini=0.0, tend=float(time[-1]), src=batch)
    single = om.Container(path=str(path))
    for k, name in enumerate("ab"):
        assert xs(pick(batch, make, k)) == xs(pick(single, make, k)) == time
        assert ys(pick(batch, make, k)) == ys(pick(single, make, k)) == want[name]
    pick(batch, make, 0).xdata[1] = -3.0
    assert xs(pick(batch, make, 1)) == time
    assert xs(pick(single, make, 0)) == time


@pytest.mark.parametrize("make", [csv_file] + INDEXED, ids=["csv"] + INDEXED_IDS)
def test_replace_xdata_of_one_container_leaves_another_of_the_same_file(om, tmp_path, make):
    path, time, want = make(tmp_path)
    first = om.Container(path=str(path))
    second = om.Container(path=str(path))
    assert xs(first.a) == time
    assert xs(second.a) == time
    new_x = [float(i) * 3 for i in range(ROWS)]
    second.replace_xdata(om.TimeSeries(new_x, new_x))
    assert xs(second.a) == new_x
    assert xs(second.b) == new_x
    assert xs(first.a) == time
    assert xs(first.b) == time
    assert ys(second.b) == want["b"]


@pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS)
@pytest.mark.parametrize("writer", WRITERS, ids=lambda f: f.__name__)
def test_a_write_into_the_only_holder_never_reaches_the_next_load(om, tmp_path, make, writer):
    # The reader kept the x of the first load for the next ones: the write
    # must not come back through it.
    path, time, want = make(tmp_path)
    c = om.Container(path=str(path))
    a, b = pick(c, make, 0), pick(c, make, 1)
    a.load()
    writer(a)
    assert xs(b) == time
    assert ys(b) == want["b"]
    assert xs(a) == written_x(time, writer)


# The sample index -----------------------------------------------------------

BIG = 100_000
EIGHT = 8


@pytest.mark.parametrize("make", INDEXED, ids=INDEXED_IDS)
def test_the_index_is_stored_once_and_only_when_read(om, probe, tmp_path, make):
    path, time, want = make(tmp_path, BIG)
    c = om.Container(path=str(path))
    start = probe.memory_used()
    c.a.load()
    c.b.load()
    # Loaded: only the two y are stored.
    assert probe.memory_used() - start == 2 * BIG * EIGHT
    assert c.a.ydata[BIG - 1] == want["a"][-1]
    assert probe.memory_used() - start == 2 * BIG * EIGHT
    # The first read of an x builds the index; the other series shares it.
    assert c.a.xdata[BIG - 1] == BIG - 1
    assert probe.memory_used() - start == 3 * BIG * EIGHT
    assert xs(c.b) == time
    assert probe.memory_used() - start == 3 * BIG * EIGHT
    # A write copies first: one more buffer, the other series keeps the index.
    c.a.xdata[3] = 7.0
    assert probe.memory_used() - start == 4 * BIG * EIGHT
    assert c.a.xdata[3] == 7.0 and c.a[3][0] == 7.0
    assert c.b.xdata[3] == 3.0 and c.b[3][0] == 3.0


def test_the_channels_of_a_wav_file_share_their_sample_times(om, probe, tmp_path):
    path, time, want = wav_file(tmp_path, BIG)
    c = om.Container(path=str(path))
    start = probe.memory_used()
    for name in ("channel1", "channel2"):
        getattr(c, name).load()
    assert probe.memory_used() - start == 3 * BIG * EIGHT
    assert xs(c.channel1) == xs(c.channel2) == time
    c.channel1.xdata[3] = 7.0
    assert c.channel2.xdata[3] == time[3]
    assert ys(c.channel2) == want["b"]


# A write into an x not read yet, and series of other files of the same
# length: the index they share by length is never written.
@pytest.mark.parametrize("make", INDEXED, ids=INDEXED_IDS)
@pytest.mark.parametrize("writer", WRITERS, ids=lambda f: f.__name__)
def test_a_write_never_reaches_an_index_of_another_file(om, tmp_path, make, writer):
    path, time, _ = make(tmp_path)
    other_dir = tmp_path / "other"
    other_dir.mkdir()
    other_path, _, other_want = hdf5_file(other_dir)
    c = om.Container(path=str(path))
    other = om.Container(path=str(other_path))
    other.a.load()
    c.a.load()
    writer(c.a)
    assert xs(c.a) == written_x(time, writer)
    assert xs(other.a) == time
    assert xs(other.b) == time
    assert ys(other.a) == other_want["a"]
    assert xs(c.b) == time


@pytest.mark.parametrize("make", INDEXED, ids=INDEXED_IDS)
def test_an_array_taken_before_the_x_was_read_follows_the_series(om, tmp_path, make):
    path, time, _ = make(tmp_path)
    c = om.Container(path=str(path))
    c.a.load()
    c.b.load()
    taken = c.a.xdata
    c.a.xdata[3] = 7.0
    assert taken[3] == 7.0
    assert c.a[3][0] == 7.0
    assert c.b.xdata[3] == 3.0
    # In-place arithmetic on the array reaches the series, not the other one.
    arr = c.a.xdata
    arr += 1
    assert c.a[0][0] == 1.0
    assert xs(c.b) == time


@pytest.mark.parametrize("make", INDEXED, ids=INDEXED_IDS)
def test_same_axis_arithmetic_keeps_the_index_unstored(om, probe, tmp_path, make):
    path, time, want = make(tmp_path, BIG)
    c = om.Container(path=str(path))
    c.a.load()
    c.b.load()
    start = probe.memory_used()
    total = c.a + c.b
    # Only the result's y is new.
    assert probe.memory_used() - start == BIG * EIGHT
    np.testing.assert_array_equal(np.array(total.ydata.to_list()), np.array(want["a"]) + np.array(want["b"]))
    assert xs(total) == time
    total.xdata[0] = -1.0
    assert c.a.xdata[0] == 0.0 and c.b.xdata[0] == 0.0
    scaled = c.a * 2.0
    assert xs(scaled) == time
    np.testing.assert_array_equal(np.array(scaled.ydata.to_list()), np.array(want["a"]) * 2.0)


@pytest.mark.parametrize("make", INDEXED, ids=INDEXED_IDS)
@pytest.mark.parametrize("tini,tend", [(2.5, 10.0), (0.0, 5.0), (-3.0, 1e9), (12.0, 12.5), (3.0, 3.5)])
def test_a_window_cuts_the_index_as_a_stored_axis(om, tmp_path, make, tini, tend):
    path, time, want = make(tmp_path)
    c = om.Container(path=str(path), tini=tini, tend=tend)
    index = np.array(time)
    first = int(np.searchsorted(index, tini, side="left"))
    last = max(first, min(int(np.searchsorted(index, tend, side="left")), len(index) - 1))
    assert xs(c.a) == (index[first : last + 1] - index[first]).tolist()
    assert ys(c.a) == want["a"][first : last + 1]


@pytest.mark.parametrize("make", INDEXED, ids=INDEXED_IDS)
def test_unload_and_reload_under_a_small_budget_give_the_same_samples(om, probe, tmp_path, make):
    path, time, want = make(tmp_path)
    c = om.Container(path=str(path))
    # Room for one series' samples: a load beyond the budget is refused, and
    # every reservation past the first unloads the other series.
    old = probe.set_memory_budget(ROWS * 8)
    try:
        for _ in range(3):
            for k, name in enumerate("ab"):
                assert xs(getattr(c, name)) == time
                assert ys(getattr(c, name)) == want[name]
    finally:
        probe.set_memory_budget(old)
    # A write after reloads stays in its series.
    c.a.xdata[2] = 9.0
    assert xs(c.b) == time


# Rows left out (nulls) keep their own row numbers as x; the other columns
# of the file still share the index.
@pytest.mark.parametrize("kind", [pa.float64(), pa.int32(), pa.float32()], ids=str)
def test_parquet_rows_left_out_keep_their_row_numbers(om, tmp_path, kind):
    path = tmp_path / "gaps.parquet"
    values = [None if i % 7 == 3 else float(i) for i in range(ROWS)]
    table = pa.table({"a": pa.array(values, type=kind), "b": np.arange(ROWS) * 1.0})
    pq.write_table(table, path, row_group_size=16)
    read = pq.read_table(path)
    kept = [i for i, v in enumerate(read["a"].to_pylist()) if v is not None]
    c = om.Container(path=str(path))
    assert xs(c.a) == [float(i) for i in kept]
    assert ys(c.a) == [float(read["a"][i].as_py()) for i in kept]
    assert xs(c.b) == [float(i) for i in range(ROWS)]


def series_aypb(s):
    s.aypb(2, 1)


def replace_xdata(s):
    s.xdata = om_array_like(s.xdata, 5.0)


def om_array_like(a, offset):
    return type(a)([v + offset for v in a.to_list()])


RUN_STEPS = [0.0, 0.5, 1.0, 1.5, 2.0]
RUN_WRITERS = WRITERS + [series_aypb, replace_xdata]


def run_of_three_sinks(om):
    """One time block recorded by three to_workspace blocks: three series
    over the run's one buffer of step times."""
    m = om.Model()
    clock = m.create("time")
    for name in ("a", "b", "c"):
        m.link(clock, m.create("to_workspace", name=name), 0, 0)
    m.set(tf=2.0, ts=0.5)
    return m.run()


def written_run(writer):
    """(x, y) of the written series, from the step times (y is the time too)."""
    if writer is series_aypb:
        return RUN_STEPS, [2 * t + 1 for t in RUN_STEPS]
    if writer is replace_xdata:
        return [t + 5.0 for t in RUN_STEPS], RUN_STEPS
    if writer is sort:
        return written_x(RUN_STEPS, writer), RUN_STEPS[1:] + RUN_STEPS[:1]
    return written_x(RUN_STEPS, writer), RUN_STEPS


@pytest.mark.parametrize("writer", RUN_WRITERS, ids=lambda f: f.__name__)
def test_writing_one_series_of_a_run_leaves_the_others(om, writer):
    r = run_of_three_sinks(om)
    assert r.a.xdata.to_list() == r.b.xdata.to_list() == RUN_STEPS
    before = r.a.xdata
    writer(r.a)
    want_x, want_y = written_run(writer)
    assert (xs(r.a), ys(r.a)) == (want_x, want_y)
    if writer is not replace_xdata:
        assert before.to_list() == want_x
    for other in (r.b, r.c):
        assert (xs(other), ys(other)) == (RUN_STEPS, RUN_STEPS)
    # The run's copies are the written series' own: a second write by a
    # sibling reaches neither the first nor the third.
    r.b.axpb(1.0, -1.0)
    assert xs(r.b) == [t - 1.0 for t in RUN_STEPS]
    assert xs(r.a) == want_x and xs(r.c) == RUN_STEPS


# In-place operators ---------------------------------------------------------

def remainder(x, y):
    """The series' remainder: it takes the divisor's sign as fmod(fmod(x, y) + y, y)."""
    return np.fmod(np.fmod(x, y) + y, y)


# (operator, numpy's own, operand): numpy computes what the result must hold.
IN_PLACE = [
    ("+=", operator.iadd, np.add, 3.0),
    ("-=", operator.isub, np.subtract, 3.0),
    ("*=", operator.imul, np.multiply, 2.0),
    ("/=", operator.itruediv, np.divide, 4.0),
    ("**=", operator.ipow, np.power, 2.0),
    ("%=", operator.imod, remainder, 7.0),
]


@pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS)
@pytest.mark.parametrize("text, iop, oracle, value", IN_PLACE, ids=[case[0] for case in IN_PLACE])
@pytest.mark.parametrize("operand", ["number", "series"])
def test_in_place_operators_over_a_shared_x_leave_the_other_series(om, tmp_path, make, text, iop, oracle, value,
                                                                   operand):
    path, time, want = make(tmp_path)
    other_dir = tmp_path / "other"
    other_dir.mkdir()
    other_path, other_time, _ = hdf5_file(other_dir)
    c = om.Container(path=str(path))
    other = om.Container(path=str(other_path))
    a, b = pick(c, make, 0), pick(c, make, 1)
    for s in (a, b, other.a):
        s.load()
    t = om.TimeSeries([float(i) for i in range(len(time))], [0.0] * len(time))
    t.ydata = a.xdata
    alias = t
    rhs = value if operand == "number" else om.TimeSeries(t.xdata.to_list(), [value] * len(time))
    t = iop(t, rhs)
    expected = oracle(np.array(time), value).tolist()
    assert t is not alias
    np.testing.assert_allclose(t.ydata.to_list(), expected, rtol=1e-15, atol=0)
    # The holders of the written array see the write ...
    assert alias.ydata.to_list() == t.ydata.to_list()
    assert a.xdata.to_list() == t.ydata.to_list()
    # ... and no other series does: not the file's other series, not a file
    # of the same length, not a file opened afterwards.
    assert xs(b) == time
    assert ys(b) == want["b"]
    assert xs(other.a) == other_time
    again = om.Container(path=str(path))
    assert xs(pick(again, make, 0)) == time
    assert xs(pick(again, make, 1)) == time
    assert isinstance(rhs, float) or rhs.ydata.to_list() == [value] * len(time)


@pytest.mark.parametrize("text, iop, oracle, value", IN_PLACE, ids=[case[0] for case in IN_PLACE])
def test_in_place_operators_on_a_run_series_leave_its_siblings(om, text, iop, oracle, value):
    r = run_of_three_sinks(om)
    t = om.TimeSeries(RUN_STEPS, RUN_STEPS)
    t.ydata = r.a.xdata
    t = iop(t, value)
    np.testing.assert_allclose(t.ydata.to_list(), oracle(np.array(RUN_STEPS), value), rtol=1e-15, atol=0)
    for sibling in (r.b, r.c):
        assert (xs(sibling), ys(sibling)) == (RUN_STEPS, RUN_STEPS)
