"""A member the user sets on a file series' object (xdata or ydata: another
series' y as its time vector, an ombrix.Array) is kept by every read, before
the first read or after one: load, plot and export_to_file read only the
other member from the file (checked against scipy.io and h5py), and then both
arrays are the series' own, so gains and the container's methods act on the
member that was set. A member of another length fails the read, naming the
series and both lengths, and changes nothing."""
import h5py
import numpy as np
import pandas as pd
import pytest
import scipy.io

from module_api_support import om, probe, session_home  # noqa: F401

ROWS = 12
# The file's time vector: what the user attaches as x.
START, PERIOD = 100.0, 0.5


def columns():
    i = np.arange(ROWS, dtype=float)
    return {"t": START + PERIOD * i, "p": np.sin(i) * 3.0 + 1.0, "short": np.arange(ROWS - 1) * 2.0}


def mat_file(tmp_path):
    path = tmp_path / "run.mat"
    scipy.io.savemat(path, {name: v[:, None] for name, v in columns().items()})
    read = scipy.io.loadmat(path)
    return path, {name: read[name].ravel().tolist() for name in columns()}


def hdf5_file(tmp_path):
    path = tmp_path / "run.h5"
    with h5py.File(path, "w") as f:
        for name, v in columns().items():
            f[name] = v
    with h5py.File(path, "r") as f:
        return path, {name: f[name][()].tolist() for name in columns()}


MAKERS = [mat_file, hdf5_file]
MAKER_IDS = ["mat", "hdf5"]


def from_series(om, c, values):
    """Another series' y holding `values` (t or short of the same file)."""
    other = c.t if len(values) == ROWS else c.short
    other.load()
    assert other.ydata.to_list() == values
    return other.ydata


def from_array(om, c, values):
    return om.Array(list(values))


SOURCES = [from_series, from_array]


def address(array):
    return np.asarray(array).__array_interface__["data"][0]


def read_by_load(om, probe, s, out, x):
    s.load()


def read_by_plot(om, probe, s, out, x):
    om.plot(obj=s)
    [record] = probe.messages()
    # The chart draws the object's arrays themselves.
    for axis, array in (("x", s.xdata), ("y", s.ydata)):
        assert record[axis]["size"] == len(array)
        assert record[axis]["address"] == address(array)


def read_by_export(om, probe, s, out, x):
    """The export on the grid of x (one row per sample), read back by pandas."""
    om.export_to_file(path=str(out), delimiter="\t", step=x[1] - x[0], tini=x[0], tend=x[-1], src=[(s, "p")])
    return pd.read_csv(out, sep="\t")


READS = [read_by_load, read_by_plot, read_by_export]


def expected(member, want):
    """The (x, y) of series p once its member was set: the member set and the
    file's other member (the x of a MAT or HDF5 variable is its sample index)."""
    index = [float(i) for i in range(ROWS)]
    return (want["t"], want["p"]) if member == "xdata" else (index, want["t"])


TABLE = [
    pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS),
    pytest.mark.parametrize("member", ["xdata", "ydata"]),
    pytest.mark.parametrize("source", SOURCES, ids=lambda f: f.__name__),
    pytest.mark.parametrize("when", ["before_the_first_read", "after_a_read"]),
    pytest.mark.parametrize("read", READS, ids=lambda f: f.__name__),
]


def table(test):
    for mark in reversed(TABLE):
        test = mark(test)
    return test


def opened(om, make, tmp_path, when):
    path, want = make(tmp_path)
    c = om.Container(path=str(path))
    if when == "after_a_read":
        c.p.load()
    return c, want


@table
def test_a_read_keeps_the_member_the_user_set(om, probe, tmp_path, make, member, source, when, read):
    c, want = opened(om, make, tmp_path, when)
    s = c.p
    given = source(om, c, want["t"])
    setattr(s, member, given)
    probe.clear()
    x, y = expected(member, want)
    exported = read(om, probe, s, tmp_path / "out.txt", x)
    assert s.xdata.to_list() == x
    assert s.ydata.to_list() == y
    assert list(s) == list(zip(x, y))
    if exported is not None:
        assert exported.columns.tolist() == ["Time", "p"]
        # Times with two decimals, values with six.
        assert exported["Time"].tolist() == pytest.approx(x, abs=0.005)
        assert exported["p"].tolist() == pytest.approx(y, abs=5e-7)
    # The series holds a copy: a gain on the member that was set changes the
    # series and both its arrays, never what the member was set from.
    if member == "xdata":
        s.axpb(1e-3, 0)
        x = [v * 1e-3 for v in x]
    else:
        s.aypb(2, 0)
        y = [v * 2 for v in y]
    s.load()
    assert s.xdata.to_list() == pytest.approx(x)
    assert s.ydata.to_list() == pytest.approx(y)
    assert s[3] == pytest.approx((x[3], y[3]))
    assert given.to_list() == want["t"]


@table
def test_a_member_of_another_length_fails_the_read_and_changes_nothing(om, probe, tmp_path, make, member, source,
                                                                        when, read):
    c, want = opened(om, make, tmp_path, when)
    s = c.p
    other_member = "ydata" if member == "xdata" else "xdata"
    other = getattr(s, other_member)
    given = source(om, c, want["short"])
    setattr(s, member, given)
    probe.clear()
    lengths = (ROWS - 1, ROWS) if member == "xdata" else (ROWS, ROWS - 1)
    text = rf"^Series 'p': x and y must have the same length \({lengths[0]} and {lengths[1]}\)$"
    out = tmp_path / "out.txt"
    for _ in range(2):
        with pytest.raises(ValueError, match=text):
            read(om, probe, s, out, [0.0, 1.0])
        # Both members as they were, read without a new read.
        assert getattr(s, member) is given
        assert getattr(s, other_member) is other
    assert given.to_list() == want["short"]
    assert probe.messages() == []
    assert not out.exists()
    # A member of the right length is taken by the next read.
    setattr(s, member, source(om, c, want["t"]))
    s.load()
    assert (s.xdata.to_list(), s.ydata.to_list()) == expected(member, want)



def windowed_time(om, c, want):
    c.t.load()
    return c.t.ydata


def time_vector(om, c, want):
    return om.Array(want["t"])


def windowed_values(om, c, want):
    return om.Array(want["t"][WINDOW])


# The container's window and x gain are for the x the file gives: a member the
# user set is taken as it is, and the file's other member is cut and scaled as
# usual. (container keywords, call before the read, member, its value, x, y)
WINDOW = slice(2, 9)
CONTAINER_CASES = [
    pytest.param({"tini": 2, "tend": 8}, None, "xdata", windowed_time,
                 lambda want: want["t"][WINDOW], lambda want: want["p"][WINDOW], id="window-time-vector"),
    pytest.param({"tini": 2, "tend": 8}, None, "ydata", windowed_values,
                 lambda want: [float(i) for i in range(WINDOW.stop - WINDOW.start)], lambda want: want["t"][WINDOW],
                 id="window-values"),
    pytest.param({}, lambda c: c.axpb(2, 1), "xdata", time_vector,
                 lambda want: want["t"], lambda want: want["p"], id="gain-time-vector"),
    pytest.param({}, lambda c: c.axpb(2, 1), "ydata", time_vector,
                 lambda want: [2.0 * i + 1 for i in range(ROWS)], lambda want: want["t"], id="gain-values"),
]


@pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS)
@pytest.mark.parametrize("keywords, before, member, value, x, y", CONTAINER_CASES)
def test_the_container_window_and_x_gain_are_for_the_file_x_only(om, tmp_path, make, keywords, before, member,
                                                                    value, x, y):
    path, want = make(tmp_path)
    c = om.Container(path=str(path), **keywords)
    if before is not None:
        before(c)
    setattr(c.p, member, value(om, c, want))
    c.p.load()
    assert c.p.xdata.to_list() == x(want)
    assert c.p.ydata.to_list() == y(want)


# After the read the container's methods on x reach the x the user set.
CONTAINER_METHODS = [
    pytest.param(lambda om, c: c.axpb(1e-3, 0), lambda want: [v * 1e-3 for v in want["t"]], id="axpb"),
    pytest.param(lambda om, c: c.replace_xdata(om.TimeSeries(list(range(ROWS)), [v * 2 for v in range(ROWS)])),
                 lambda want: [v * 2.0 for v in range(ROWS)], id="replace_xdata"),
]


@pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS)
@pytest.mark.parametrize("when", ["before_the_first_read", "after_a_read"])
@pytest.mark.parametrize("method, x", CONTAINER_METHODS)
def test_the_container_methods_act_on_the_x_the_user_set(om, tmp_path, make, when, method, x):
    c, want = opened(om, make, tmp_path, when)
    c.p.xdata = om.Array(want["t"])
    c.p.load()
    method(om, c)
    assert c.p.xdata.to_list() == pytest.approx(x(want))
    assert [t for t, _ in c.p] == pytest.approx(x(want))
    assert c.p.ydata.to_list() == want["p"]


@pytest.fixture
def tight(probe):
    """Sets a budget of one byte, under which every reservation unloads what it
    may (the readers refuse reads beyond it: read before)."""
    old = []
    yield lambda: old.append(probe.set_memory_budget(1))
    if old:
        probe.set_memory_budget(old[0])


@pytest.mark.parametrize("make", MAKERS, ids=MAKER_IDS)
@pytest.mark.parametrize("member", ["xdata", "ydata"])
def test_memory_pressure_leaves_a_series_with_a_member_the_user_set(om, tmp_path, make, member, tight):
    c, want = opened(om, make, tmp_path, "after_a_read")
    setattr(c.p, member, om.Array(want["t"]))
    tight()
    for _ in range(2):
        om.create_array_zeros(8)  # one reservation: unloads what it may
        assert getattr(c.p, member).to_list() == want["t"]
        c.p.load()
        assert (c.p.xdata.to_list(), c.p.ydata.to_list()) == expected(member, want)
