"""The measuring methods of ombrix.TimeSeries (sampling period, gain and
offset, average, extremes, sum, tags, time in a condition, search, inspect,
pattern, slice, sort), checked against numpy where numpy computes the same
thing, and on series read from CSV files written by pandas."""
import math
import sys
import uuid
import warnings

import numpy as np
import pandas as pd
import pytest

from module_api_support import om, probe, session_home  # noqa: F401

X4 = [0.0, 1.0, 2.0, 4.0]
Y4 = [0.0, 5.0, 5.0, 0.0]
RNG = np.random.default_rng(11)
NAN = float("nan")
INF = float("inf")


def series(om, x, y):
    return om.TimeSeries([float(v) for v in x], [float(v) for v in y])


def stepped(n=60):
    """Ascending times with repeats, and small integer levels (many ties)."""
    x = np.cumsum(RNG.choice([0.0, 0.25, 0.5, 1.5], size=n))
    y = RNG.integers(0, 5, size=n).astype(float)
    return x, y


def csv_series(om, tmp_path, x, y, name=None):
    """A container over a CSV of (t, name); the series object, unloaded."""
    name = name or f"v{uuid.uuid4().hex[:8]}"
    path = tmp_path / f"{name}.csv"
    pd.DataFrame({"t": x, name: y}).to_csv(path, index=False)
    c = om.Container(path=str(path))
    return c, c[name]


# Time at a level, average --------------------------------------------------

@pytest.mark.parametrize(
    "method, args, expected",
    [
        ("time_gt", (1,), 3.0),
        ("time_bt", (1, 6), 2.0),
        ("time_eq", (0,), 1.0),
        ("time_ne", (0,), 3.0),
        ("time_lt", (5,), 1.0),
        ("time_lt", (0,), 0.0),
        ("time_bt", (0, 5), 0.0),
        ("time_bt", (-1, 5.5), 4.0),
        ("avg", (), 3.75),
    ],
)
def test_fixture_levels(om, method, args, expected):
    ts = series(om, X4, Y4)
    assert getattr(ts, method)(*args) == expected


def np_time(x, y, kind, a, b=None):
    dx = np.diff(x)
    start, end = y[:-1], y[1:]
    cond = {
        "time_gt": lambda: start > a, "time_lt": lambda: start < a, "time_eq": lambda: start == a,
        "time_ne": lambda: start != a, "time_bt": lambda: (a < end) & (end < b),
    }[kind]
    return np.sum(dx[cond()])


@pytest.mark.parametrize(
    "method, args",
    [("time_gt", (2,)), ("time_lt", (2,)), ("time_eq", (3,)), ("time_ne", (3,)), ("time_bt", (0, 3)),
     ("time_bt", (1.5, 4.5)), ("time_gt", (NAN,)), ("time_ne", (NAN,))],
)
def test_levels_like_numpy(om, method, args):
    x, y = stepped()
    y[7] = NAN
    ts = series(om, x, y)
    assert getattr(ts, method)(*args) == pytest.approx(np_time(x, y, method, *args), rel=1e-12, abs=0)


def test_nan_values_count_as_different_only(om):
    ts = series(om, [0, 1, 2, 3], [NAN, NAN, 1, 1])
    assert ts.time_ne(1) == 2.0 and ts.time_eq(NAN) == 0.0 and ts.time_ne(NAN) == 3.0


@pytest.mark.parametrize(
    "method, args",
    [("time_gt", (1, 2)), ("time_gt", ()), ("time_eq", (1, 2)), ("time_lt", ()), ("time_ne", (1, 2, 3)),
     ("time_bt", (1,)), ("time_bt", (1, 2, 3))],
)
def test_level_argument_counts_give_none(om, method, args):
    assert getattr(series(om, X4, Y4), method)(*args) is None


@pytest.mark.parametrize("method, args", [("time_gt", (1,)), ("time_bt", (0, 9))])
def test_levels_of_mismatched_arrays_give_none(om, method, args):
    ts = series(om, X4, Y4)
    ts.xdata = series(om, [0, 1, 2], [0, 0, 0]).xdata
    assert getattr(ts, method)(*args) is None


@pytest.mark.parametrize("method, args", [("time_gt", ("a",)), ("time_bt", (0, None)), ("time_eq", ([1],))])
def test_levels_refuse_non_numbers(om, method, args):
    with pytest.raises(TypeError):
        getattr(series(om, X4, Y4), method)(*args)


@pytest.mark.parametrize("x, y", [([], []), ([3.0], [1.0])])
def test_levels_of_short_series_are_zero(om, x, y):
    ts = series(om, x, y)
    assert ts.time_gt(0) == 0.0 and ts.time_bt(0, 9) == 0.0 and ts.avg() == 0.0


LEVEL_CALLS = [("time_gt", (2,)), ("time_lt", (2,)), ("time_eq", (3,)), ("time_ne", (3,)), ("time_bt", (0, 3))]


def squeezed(om, probe, ts):
    """The series read, then unloaded under a budget of one byte (restored)."""
    ts.load()
    old = probe.set_memory_budget(1)
    try:
        om.create_array_zeros(8)
    finally:
        probe.set_memory_budget(old)
    assert repr(ts) == "ombrix.TimeSeries hasn't been loaded yet"
    return ts


def mat_series(om, tmp_path, x, y):
    """A MAT file's series whose x the user set from the file's time variable, not read yet."""
    scipy_io = pytest.importorskip("scipy.io")
    path = tmp_path / f"levels{uuid.uuid4().hex[:8]}.mat"
    scipy_io.savemat(str(path), {"t": np.asarray(x).reshape(-1, 1), "p": np.asarray(y).reshape(-1, 1)})
    c = om.Container(path=str(path))
    c.t.load()
    c.p.xdata = c.t.ydata
    return c, c.p


@pytest.mark.parametrize("method, args", LEVEL_CALLS)
@pytest.mark.parametrize("source", ["csv_not_read", "mat_user_x_not_read", "unloaded_by_memory_pressure"])
def test_levels_read_the_series_first(om, probe, tmp_path, source, method, args):
    x, y = stepped()
    if source == "mat_user_x_not_read":
        c, ts = mat_series(om, tmp_path, x, y)
    else:
        c, ts = csv_series(om, tmp_path, x, y)
        if source == "unloaded_by_memory_pressure":
            squeezed(om, probe, ts)
    assert getattr(ts, method)(*args) == pytest.approx(np_time(x, y, method, *args), rel=1e-12, abs=0)


@pytest.mark.parametrize("method, args", [("time_gt", (1, 2)), ("time_bt", (1,)), ("time_ne", ())])
def test_level_argument_counts_give_none_without_reading(om, tmp_path, method, args):
    _, ts = csv_series(om, tmp_path, X4, Y4)
    assert getattr(ts, method)(*args) is None
    assert ts.xdata is None


@pytest.mark.parametrize("method, args", LEVEL_CALLS)
def test_levels_of_a_file_that_no_longer_reads_raise_the_load_error(om, tmp_path, method, args):
    _, ts = csv_series(om, tmp_path, X4, Y4)
    for f in tmp_path.glob("*.csv"):
        f.unlink()
    with pytest.raises(Exception) as load_error:
        ts.load()
    with pytest.raises(type(load_error.value)) as level_error:
        getattr(ts, method)(*args)
    assert str(level_error.value) == str(load_error.value)


def test_average_like_numpy(om):
    x, y = stepped()
    expected = np.sum(np.diff(x) * y[:-1]) / (x[-1] - x[0])
    assert series(om, x, y).avg() == pytest.approx(expected, rel=1e-12)


def test_average_without_time_span_is_nan(om):
    assert math.isnan(series(om, [2, 2, 2], [1, 5, 3]).avg())


def test_average_loads_a_file_series(om, tmp_path):
    _, ts = csv_series(om, tmp_path, X4, Y4)
    assert ts.avg() == 3.75


# Extremes and sum ----------------------------------------------------------

@pytest.mark.parametrize(
    "y",
    [
        [3, -1, 7, 7, 2],
        [NAN, 1, 2],  # NaN first, last, in the middle: passed over wherever it sits
        [1, NAN, 2],
        [1, 2, NAN],
        [2, NAN, 0],
        [NAN, 5, NAN, -3, NAN],
        [-INF, 4, INF],
        [NAN, -INF],
        [NAN, INF, NAN],
        [NAN],
        [NAN, NAN],
        [NAN] * 9 + [4.5] + [NAN] * 9,  # past the lanes of the fast pass
        list(np.where(RNG.random(1001) < 0.3, NAN, RNG.normal(size=1001))),
        list(np.r_[RNG.normal(size=500), NAN, RNG.normal(size=500) * 7]),
        [NAN] * 1000,
    ],
    ids=lambda y: f"n{len(y)}-" + "-".join(str(v) for v in y[:5]),
)
def test_extremes_pass_over_nan(om, y):
    ts = series(om, range(len(y)), y)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # all-NaN input
        largest, smallest = np.nanmax(y), np.nanmin(y)
    for got, want in ((ts.max(), largest), (ts.min(), smallest)):
        assert (math.isnan(got) and math.isnan(want)) or got == want


@pytest.mark.parametrize(
    "y, method, negative",
    [([0.0, -0.0], "max", True), ([-0.0, 0.0], "max", False), ([-0.0, 0.0], "min", True), ([0.0, -0.0], "min", False)],
)
def test_extremes_take_first_smallest_and_last_largest(om, y, method, negative):
    assert math.copysign(1.0, getattr(series(om, [0, 1], y), method)()) == (-1.0 if negative else 1.0)


@pytest.mark.parametrize(
    "y, expected",
    [
        ([], 0.0),
        ([1.5], 1.5),
        ([1, 2, 3], 6.0),
        # four partial sums keep what a running sum would round away
        ([1e16, 1.0, -1e16, 1.0, 1.0], 3.0),
    ],
)
def test_sum(om, y, expected):
    assert series(om, range(len(y)), y).sum() == expected


def test_sum_like_numpy(om):
    y = RNG.normal(size=1001)
    assert series(om, range(y.size), y).sum() == pytest.approx(np.sum(y), rel=1e-12)


@pytest.mark.parametrize("method", ["max", "min", "sum"])
def test_extremes_without_data(om, method):
    with pytest.raises(ValueError, match="^No data$"):
        getattr(om.TimeSeries(), method)()


@pytest.mark.parametrize("method", ["max", "min"])
def test_extremes_of_empty_arrays(om, method):
    with pytest.raises(ValueError, match="^No data$"):
        getattr(series(om, [], []), method)()


# Sampling period -----------------------------------------------------------

@pytest.mark.parametrize(
    "x, period",
    [
        ([0, 0, 0.5, 1.0], 0.5),  # equal first times: the last two decide
        ([0, 0.25, 1.0], 0.25),  # short: the first two
        (list(np.arange(12) * 0.01), np.median(np.diff(np.arange(10) * 0.01))),
        ([0, 1, 3, 4, 5, 9, 10, 11, 20, 21, 100], np.median(np.diff([0, 1, 3, 4, 5, 9, 10, 11, 20, 21]))),
        ([0, 1, 2, NAN, 4, 5, 6, 7, 8, 9, 10], 1.0),
    ],
)
def test_sampling_period(om, x, period):
    ts = series(om, x, [0] * len(x))
    assert ts.get_ts() == pytest.approx(period, rel=1e-12)
    assert ts.get_fs() == pytest.approx(1 / period, rel=1e-12)


def test_sampling_frequency_of_the_documented_case(om):
    assert series(om, [0, 0, 0.5, 1.0], [1, 2, 3, 4]).get_fs() == 2.0


@pytest.mark.parametrize(
    "x, error, text",
    [(None, Exception, "ombrix.TimeSeries object is empty"), ([], Exception, "ombrix.TimeSeries object is empty"),
     ([1.0], ValueError, "At least two samples")],
)
@pytest.mark.parametrize("method", ["get_fs", "get_ts"])
def test_sampling_period_needs_two_samples(om, x, error, text, method):
    ts = om.TimeSeries() if x is None else series(om, x, [0] * len(x))
    with pytest.raises(error, match=text):
        getattr(ts, method)()


def test_sampling_period_loads_and_ignores_a_failed_load(om, tmp_path):
    _, ts = csv_series(om, tmp_path, [0.0, 0.1, 0.2], [1.0, 2.0, 3.0])
    assert ts.get_ts() == pytest.approx(0.1)
    _, other = csv_series(om, tmp_path, [0.0, 0.1, 0.2], [1.0, 2.0, 3.0])
    other.flags &= ~0x80
    with pytest.raises(Exception, match="ombrix.TimeSeries object is empty"):
        other.get_fs()


# Gain and offset -----------------------------------------------------------

@pytest.mark.parametrize("method, axis", [("axpb", 0), ("aypb", 1)])
def test_gain_and_offset_of_a_list_series(om, method, axis):
    ts = series(om, [0, 1, 2], [3, 4, 5])
    before = np.array(list(ts))
    getattr(ts, method)(2, 1)
    getattr(ts, method)(0.5, -1.0)  # pairs compose on loaded data
    after = np.array(list(ts))
    expected = before.copy()
    expected[:, axis] = (before[:, axis] * 2 + 1) * 0.5 - 1.0
    np.testing.assert_array_equal(after, expected)


@pytest.mark.parametrize("args", [(), (1,), (1, 2, 3)])
@pytest.mark.parametrize("method", ["axpb", "aypb"])
def test_gain_and_offset_take_two_arguments(om, method, args):
    with pytest.raises(ValueError, match=rf"^Function '{method}' takes 2 arguments \({len(args)} given\)$"):
        getattr(series(om, X4, Y4), method)(*args)


@pytest.mark.parametrize("args", [("a", 0), (1, None)])
def test_gain_and_offset_refuse_non_numbers(om, args):
    ts = series(om, X4, Y4)
    with pytest.raises(TypeError):
        ts.aypb(*args)
    assert [y for _, y in ts] == Y4


def test_gain_on_an_unloaded_file_series_applies_at_load(om, tmp_path):
    x = np.arange(5) * 0.5
    _, ts = csv_series(om, tmp_path, x, np.arange(5.0))
    ts.axpb(2, 1)
    assert ts.xdata is None
    ts.load()
    np.testing.assert_array_equal([t for t, _ in ts], x * 2 + 1)


def test_gains_on_a_loaded_file_series_are_never_undone(om, probe, tmp_path):
    y = np.arange(6.0)
    c, ts = csv_series(om, tmp_path, np.arange(6.0), y)
    ts.load()
    ts.aypb(2, 0)
    ts.aypb(3, 1)
    np.testing.assert_array_equal([v for _, v in ts], (y * 2) * 3 + 1)
    _, other = csv_series(om, tmp_path, np.arange(6.0), y)
    old = probe.set_memory_budget(1)
    try:
        other.load()  # unloads what the sources can give again, and only that
        assert repr(ts) != "ombrix.TimeSeries hasn't been loaded yet"
    finally:
        probe.set_memory_budget(old)
    ts.load()
    np.testing.assert_array_equal([v for _, v in ts], (y * 2) * 3 + 1)


# Tags ----------------------------------------------------------------------

def test_tag_of_a_text_column(om, tmp_path):
    name = f"state{uuid.uuid4().hex[:8]}"
    path = tmp_path / "states.csv"
    pd.DataFrame({"t": [0.0, 1.0, 2.0], name: ["idle", "run", "idle"]}).to_csv(path, index=False)
    c = om.Container(path=str(path))
    ts = c[name]
    ts.load()
    values = [v for _, v in ts]
    assert ts.tag(values[0]) == "idle" and ts.tag(int(values[1])) == "run"
    assert ts.tag(1234.5) == "n/a"


@pytest.mark.parametrize(
    "make, args, error, text",
    [
        ("list", (1,), Exception, "ombrix.TimeSeries does not have a name associated to it"),
        ("none", (1,), Exception, "ombrix.TimeSeries does not have a name associated to it"),
        ("list", (), ValueError, r"Function 'tag' takes 1 arguments \(0 given\)"),
        ("list", (1, 2), ValueError, r"Function 'tag' takes 1 arguments \(2 given\)"),
        ("file", ("a",), ValueError, "Argument must be a numeric value"),
        ("file", (None,), ValueError, "Argument must be a numeric value"),
    ],
)
def test_tag_refusals(om, tmp_path, make, args, error, text):
    held = {"list": lambda: (None, series(om, X4, Y4)), "none": lambda: (None, om.TimeSeries()),
            "file": lambda: csv_series(om, tmp_path, X4, Y4)}[make]()
    ts = held[1]
    with pytest.raises(error, match=text):
        ts.tag(*args)


# Search --------------------------------------------------------------------

@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        ((2.5,), {"op": "GT"}, 2),
        ((2.5, "gt"), {}, 2),
        ((2.5,), {"op": "Ge"}, 2),
        ((3,), {"op": "ge"}, 2),
        ((3,), {"op": "le"}, 0),
        ((1,), {"op": "LT"}, None),
        ((2,), {"op": "lt"}, 0),
        ((1,), {"op": "ne"}, 1),
        ((3,), {}, 2),
        ((3,), {"op": "bogus"}, 2),
        ((2.5,), {"op": "bogus"}, None),
        ((2.5,), {}, None),
    ],
)
def test_index(om, args, kwargs, expected):
    ts = series(om, [0, 1, 2, 3], [1, 2, 3, 4])
    if expected is None:
        with pytest.raises(ValueError, match="^Could not find sample that match the criteria$"):
            ts.index(*args, **kwargs)
    else:
        assert ts.index(*args, **kwargs) == expected


@pytest.mark.parametrize(
    "op, cond",
    [("lt", np.less), ("le", np.less_equal), ("eq", np.equal), ("ne", np.not_equal), ("gt", np.greater),
     ("ge", np.greater_equal)],
)
def test_index_like_numpy(om, op, cond):
    x, y = stepped()
    y[0] = NAN
    ts = series(om, x, y)
    assert ts.index(2.0, op=op) == np.flatnonzero(cond(y, 2.0))[0]


@pytest.mark.parametrize(
    "args, kwargs", [((), {}), (("a",), {}), ((1,), {"op": 3}), ((), {"value": 1}), ((1, "gt", 3), {})]
)
def test_index_argument_errors(om, args, kwargs):
    with pytest.raises(TypeError):
        series(om, X4, Y4).index(*args, **kwargs)


# Inspect -------------------------------------------------------------------

@pytest.mark.parametrize(
    "x, y, lines",
    [
        ([0, 1, 1], [1, INF, NAN], [
            "TimeSeries was not created from file",
            "X-axis values are not strictly increasing",
            "0 out of 3 x-axis values are inf",
            "0 out of 3 x-axis values are NaN",
            "Minimum value in x-axis is 0",
            "Maximum value in x-axis is 1",
            "1 out of 3 y-axis values are inf",
            "1 out of 3 y-axis values are NaN",
        ]),
        ([0.1, 0.30000000000000004, -INF], [1e-07, -2.5, 3], [
            "TimeSeries was not created from file",
            "X-axis values are not strictly increasing",
            "1 out of 3 x-axis values are inf",
            "0 out of 3 x-axis values are NaN",
            "Minimum value in x-axis is -inf",
            "Maximum value in x-axis is 0.30000000000000004",
            "0 out of 3 y-axis values are inf",
            "0 out of 3 y-axis values are NaN",
            "Minimum value in y-axis is -2.5",
            "Maximum value in y-axis is 3",
        ]),
        ([5], [1e-07], [
            "TimeSeries was not created from file",
            "X-axis values are strictly increasing",
            "0 out of 1 x-axis values are inf",
            "0 out of 1 x-axis values are NaN",
            "Minimum value in x-axis is 5",
            "Maximum value in x-axis is 5",
            "0 out of 1 y-axis values are inf",
            "0 out of 1 y-axis values are NaN",
            "Minimum value in y-axis is 1e-07",
            "Maximum value in y-axis is 1e-07",
        ]),
        (None, None, ["TimeSeries was not created from file", "No data for the x-axis", "No data for the y-axis"]),
    ],
)
def test_inspect_lines(om, capsys, x, y, lines):
    ts = om.TimeSeries() if x is None else series(om, x, y)
    capsys.readouterr()
    assert ts.inspect() is None
    assert capsys.readouterr().out.splitlines() == lines


def test_inspect_of_a_file_series_does_not_load(om, capsys, tmp_path):
    _, ts = csv_series(om, tmp_path, [0.0, 1.0], [2.0, 3.0], name="speed_" + uuid.uuid4().hex[:6])
    capsys.readouterr()
    ts.inspect()
    name = ts.get_main_name()
    assert capsys.readouterr().out.splitlines() == [
        "TimeSeries was created from file", f"Full name is {ts.get_full_name()}", f"Main name is {name}",
        "No data for the x-axis", "No data for the y-axis"]
    assert ts.xdata is None
    ts.load()
    ts.inspect()
    assert "X-axis values are strictly increasing" in capsys.readouterr().out.splitlines()


# Pattern -------------------------------------------------------------------

@pytest.mark.parametrize(
    "x, y, limits, code",
    [
        ([0, 1, 2, 3, 4], [0, 1, 1, 0, 1], (0, 0), 2),
        ([0, 1, 2, 3, 4], [0, 1, 1, 0, 5], (0, 0), 2),  # the last sample is left out
        ([0, 1, 2], [7, 7, 7], (0, 0), 4),
        ([0, 1], [0, 2], (-1, 10), 1),
        ([0, 1], [0, 2], (0, 0), 4),
        ([0, 1, 2, 3], [9, 3, 3, 9], (0.5, 2), 4),  # tini < x <= tend
        ([0, 1, 2, 3], [9, 3, 4, 9], (0.5, 2), 2),
        ([0, 1, 2, 3], [9, 3, 4, 9], (0, 2.5), 2),
        ([0, 1, 2, 3], [9, 3, 4, 9], (5, 9), 1),  # nothing examined
        ([0, 1, 2], [1e60, 1e60, 5], (0, 0), 4),  # far beyond any finite start
        ([0, 1, 2], [-1e60, -1e60, 5], (0, 0), 4),
        ([], [], (0, 1), 1),
    ],
)
def test_pattern_codes(om, x, y, limits, code):
    ts = series(om, x, y)
    assert ts.pattern(*limits) == 0x80 | code
    assert ts.flags == 0x80 | code


def test_pattern_replaces_the_earlier_code(om):
    ts = series(om, [0, 1, 2], [7, 7, 8])
    ts.flags |= 0x30
    assert ts.pattern(0, 0) == 0xB4
    assert ts.pattern(-1, 5) == 0xB2


@pytest.mark.parametrize("args", [(), (1,), (1, 2, 3)])
def test_pattern_argument_count(om, capsys, args):
    ts = series(om, [0, 1], [1, 1])
    capsys.readouterr()
    assert ts.pattern(*args) == 1
    assert capsys.readouterr().out == "Invalid argument count\n"
    assert ts.flags == 0x81


def test_pattern_of_mismatched_arrays(om):
    ts = series(om, [0, 1, 2], [1, 1, 1])
    ts.ydata = series(om, [0], [1]).ydata
    assert ts.pattern(0, 0) == 1 and ts.flags == 0x81


def test_pattern_refusals(om):
    with pytest.raises(Exception, match="ombrix.TimeSeries object is empty"):
        om.TimeSeries().pattern(0, 1)
    with pytest.raises(TypeError):
        series(om, [0, 1], [1, 1]).pattern("a", 1)


def test_pattern_loads_a_file_series(om, tmp_path):
    _, ts = csv_series(om, tmp_path, [0.0, 1.0, 2.0], [3.0, 3.0, 3.0])
    assert ts.pattern(-1, 9) & 0x7 == 4 and ts.flags & 0x200


# Slice ---------------------------------------------------------------------

@pytest.mark.parametrize(
    "tini, tend, xs",
    [(1, 1, [1, 2]), (1.5, 2, [2, 3]), (5, 9, [3]), (-9, -5, [0]), (0, 3, [0, 1, 2, 3]), (0.5, 0.5, [1])],
)
def test_slice(om, tini, tend, xs):
    src = series(om, [0, 1, 2, 3], [10, 11, 12, 13])
    got = src.slice(tini, tend)
    assert [t for t, _ in got] == [float(v) for v in xs]
    assert [v for _, v in got] == [float(v) + 10 for v in xs]
    assert got.get_script() != src.get_script() and got.get_script().startswith("ts")
    assert list(src) == [(0.0, 10.0), (1.0, 11.0), (2.0, 12.0), (3.0, 13.0)]


def test_slice_like_searchsorted(om):
    x, y = stepped()
    ts = series(om, x, y)
    n = x.size
    for tini, tend in [(x[5], x[20]), (x[3] + 0.1, x[40] - 0.1), (-1, x[-1] + 1), (x[10], x[10])]:
        i0 = min(np.searchsorted(x, tini, "left"), n - 1)
        i1 = min(np.searchsorted(x, tend, "right"), n - 1)
        got = ts.slice(tini=tini, tend=tend)
        np.testing.assert_array_equal([t for t, _ in got], x[i0:i1 + 1])
        np.testing.assert_array_equal([v for _, v in got], y[i0:i1 + 1])


@pytest.mark.parametrize(
    "x, args, kwargs, error, text",
    [
        ([0, 1, 2, 3], (2.5, 0.5), {}, ValueError, "^Invalid time limits$"),
        ([], (0, 1), {}, ValueError, "^Invalid time limits$"),
        ([0, 1], (0,), {}, TypeError, None),
        ([0, 1], (), {"tini": 0}, TypeError, None),
        ([0, 1], ("a", 1), {}, TypeError, None),
    ],
)
def test_slice_refusals(om, x, args, kwargs, error, text):
    with pytest.raises(error, match=text):
        series(om, x, x).slice(*args, **kwargs)


def test_slice_of_a_file_series(om, tmp_path):
    _, ts = csv_series(om, tmp_path, [0.0, 1.0, 2.0, 3.0], [5.0, 6.0, 7.0, 8.0])
    assert list(ts.slice(1, 1)) == [(1.0, 6.0), (2.0, 7.0)]


# Sort ----------------------------------------------------------------------

@pytest.mark.parametrize(
    "x",
    [
        [3.0, 1.0, 2.0, 0.0],
        [2.0, 1.0, 2.0, 1.0, 0.0, 2.0],  # ties keep their order
        [1.0, NAN, 0.0, NAN, -1.0],  # NaN times go last
        [],
        [4.0],
    ],
)
def test_sort_like_stable_argsort(om, x):
    y = list(range(len(x)))
    ts = series(om, x, y)
    view = om.Array(ts.xdata, None)  # another holder of the same buffer
    assert ts.sort() is None
    order = np.argsort(np.array(x), kind="stable")
    got = np.array(list(ts)).reshape(-1, 2)
    np.testing.assert_array_equal(got[:, 0], np.array(x)[order])
    np.testing.assert_array_equal(got[:, 1], np.array(y, dtype=float)[order])
    np.testing.assert_array_equal(view.to_list(), np.array(x)[order])


def test_sort_many_ties_like_numpy(om):
    x = RNG.integers(0, 20, size=500).astype(float)
    y = np.arange(500.0)
    ts = series(om, x, y)
    ts.sort()
    order = np.argsort(x, kind="stable")
    np.testing.assert_array_equal([v for _, v in ts], y[order])


def test_sort_writes_into_the_file_series_buffers(om, tmp_path):
    c, ts = csv_series(om, tmp_path, [0.0, 1.0, 2.0], [1.0, 2.0, 3.0])
    ts.load()
    ts.axpb(-1, 0)
    ts.sort()
    assert list(ts) == [(-2.0, 3.0), (-1.0, 2.0), (0.0, 1.0)]
    # A second object over the same data-layer series sees the sorted buffers.
    other = om.TimeSeries(ts.id64, -sys.float_info.max, sys.float_info.max)
    other.load()
    assert list(other) == list(ts)


def test_sort_refuses_mismatched_arrays(om):
    ts = series(om, [2, 1, 0], [1, 2, 3])
    ts.xdata = series(om, [1, 0], [0, 0]).xdata
    with pytest.raises(ValueError, match="Inconsistent sizes: xsize 2, ysize 3"):
        ts.sort()
    assert ts.xdata.to_list() == [1.0, 0.0] and ts.ydata.to_list() == [1.0, 2.0, 3.0]


# Loading failures and the real-time refusal --------------------------------

@pytest.mark.parametrize(
    "method, args",
    [("avg", ()), ("max", ()), ("min", ()), ("sum", ()), ("index", (1,)), ("slice", (0, 1)), ("sort", ())],
)
def test_loading_methods_fail_with_the_load_error(om, tmp_path, method, args):
    _, ts = csv_series(om, tmp_path, X4, Y4)
    ts.flags &= ~0x80
    with pytest.raises(Exception, match="ombrix.TimeSeries object is not loadable"):
        getattr(ts, method)(*args)


REFUSED = [
    ("get_fs", (), "get_fs"), ("axpb", (1, 0), "axpb"), ("aypb", (1, 0), "aypb"), ("avg", (), "avg"),
    ("max", (), "max"), ("min", (), "min"), ("sum", (), "sum"), ("tag", (1,), "tag"),
    ("time_bt", (0, 1), "time_bt"), ("time_eq", (0,), "time_impl"), ("time_gt", (0,), "time_impl"),
    ("time_lt", (0,), "time_impl"), ("time_ne", (0,), "time_impl"), ("index", (0,), "index"),
    ("inspect", (), "inspect"), ("pattern", (0, 1), "pattern"), ("slice", (0, 1), "slice"), ("sort", (), "sort"),
]


@pytest.mark.parametrize("method, args, name", REFUSED)
def test_refused_while_online(om, probe, method, args, name):
    ts = series(om, X4, Y4)
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match=rf"^Function '{name}' cannot be used while there's an active real-time"):
            getattr(ts, method)(*args)
        # get_ts is the one method that goes on
        assert ts.get_ts() == 1.0
    finally:
        probe.set_online(False)
    assert list(ts) == list(zip(X4, Y4))
