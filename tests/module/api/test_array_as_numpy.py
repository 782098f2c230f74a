"""An ombrix.Array is a one-dimensional float64 array to numpy and pandas:
numpy reads it through a read-only view that keeps its buffer, pandas takes
it as a column, numpy's in-place operators write into the caller's ndarray,
numpy's reductions and np.sum's keywords work on it, and numpy integers index
a series. Generated cases (seeded), numpy and pandas as the oracles."""
import collections.abc
import gc
import math
import operator
import sys

import numpy as np
import pandas as pd
import pytest

from module_api_support import om, probe, session_home  # noqa: F401 (fixtures)

LENGTHS = [1, 2, 3, 4, 5, 7, 8, 17, 64, 1000, 4099]
SEEDS = range(22)


def generated(seed):
    """Values of one case: a length from LENGTHS, a scale from 1e-3 to 1e3,
    and now and then a -0.0, an infinity or a NaN."""
    rng = np.random.default_rng(seed)
    n = LENGTHS[seed % len(LENGTHS)]
    values = rng.standard_normal(n) * 10.0 ** int(rng.integers(-3, 4))
    if seed % 3 == 0:
        values[rng.integers(0, n)] = -0.0
    if seed % 7 == 5:
        values[rng.integers(0, n)] = np.inf
    if seed % 5 == 4:
        values[rng.integers(0, n)] = np.nan
    return values


def finite(seed):
    values = generated(seed)
    return np.where(np.isfinite(values), values, 1.5)


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64).tolist()


@pytest.fixture(autouse=True)
def quiet_numpy():
    with np.errstate(all="ignore"):
        yield


# In-place operators ---------------------------------------------------------

IN_PLACE = [operator.iadd, operator.isub, operator.imul, operator.itruediv, operator.ipow, operator.imod,
            operator.ifloordiv]


@pytest.mark.parametrize("op", IN_PLACE, ids=[op.__name__ for op in IN_PLACE])
@pytest.mark.parametrize("seed", SEEDS)
def test_in_place_operators_write_into_the_callers_ndarray(om, seed, op):
    values = generated(seed)
    a = om.Array(values.tolist())
    start = np.random.default_rng(1000 + seed).uniform(-4.0, 4.0, len(values))
    nd = start.copy()
    alias, part = nd, nd[1:]
    expected = start.copy()
    op(expected, np.array(a.to_list()))
    nd = op(nd, a)
    assert nd is alias
    assert bits(nd) == bits(expected)
    assert bits(part) == bits(expected[1:])
    assert bits(a.to_list()) == bits(values)


@pytest.mark.parametrize("op", IN_PLACE + [operator.iand, operator.ior, operator.ixor],
                         ids=lambda op: op.__name__)
@pytest.mark.parametrize("dtype,extra", [(np.float32, 0), (np.int64, 0), (np.float64, 1), (bool, 0)],
                         ids=["float32", "int64", "longer", "bool"])
def test_in_place_operators_follow_numpys_casting_and_shapes(om, op, dtype, extra):
    values = finite(3)
    a = om.Array(values.tolist())
    start = np.arange(1, len(values) + 1 + extra).astype(dtype)
    expected, nd = start.copy(), start.copy()
    try:
        op(expected, np.array(a.to_list()))
    except Exception as refused:  # numpy refuses: so must the Array operand
        with pytest.raises(type(refused)):
            op(nd, a)
        assert bits(nd.astype(np.float64)) == bits(start.astype(np.float64))
        return
    result = op(nd, a)
    assert result.dtype == expected.dtype
    np.testing.assert_array_equal(result, expected)


def test_operators_without_out_keep_the_array_results(om):
    values = finite(4)
    a, nd = om.Array(values.tolist()), np.linspace(-1.0, 1.0, len(values))
    for got, want in [(nd + a, om.Array(nd.tolist()) + a), (np.float64(2.0) * a, 2.0 * a),
                      (nd < a, om.Array(nd.tolist()) < a), (np.add(nd, a), om.Array(nd.tolist()) + a)]:
        assert type(got).__name__ == "Array"
        assert bits(got.to_list()) == bits(want.to_list())
    out = np.empty(len(values))
    assert np.add(nd, a, out=out) is out
    np.testing.assert_array_equal(out, nd + values)
    assert type(np.sqrt(a)) is np.ndarray


# pandas ---------------------------------------------------------------------

@pytest.mark.parametrize("seed", SEEDS)
def test_pandas_takes_an_array_as_a_column(om, seed):
    values = generated(seed)
    n = len(values)
    a, b = om.Array(values.tolist()), om.Array((values * 2.0).tolist())
    index = pd.date_range("2024-01-01", periods=n, freq="s")
    for series, want_index in [(pd.Series(a), pd.RangeIndex(n)), (pd.Series(a, index=index), index)]:
        assert series.dtype == np.float64 and len(series) == n
        assert series.index.equals(want_index)
        assert bits(series.to_numpy()) == bits(values)
    assert pd.Series(a).describe()["count"] == np.count_nonzero(~np.isnan(values))
    frame = pd.DataFrame({"alt": a, "spd": b})
    assert frame.shape == (n, 2) and frame.dtypes.tolist() == [np.float64, np.float64]
    assert bits(frame["spd"].to_numpy()) == bits(values * 2.0)
    other = pd.Series(values[::-1].copy())
    total = other + a
    assert total.dtype == np.float64 and len(total) == n
    assert bits(total.to_numpy()) == bits(other.to_numpy() + values)


@pytest.mark.parametrize("seed", SEEDS)
def test_iteration_gives_the_values(om, seed):
    values = generated(seed)
    a = om.Array(values.tolist())
    # What pandas asks before it takes an object as a column.
    assert isinstance(a, collections.abc.Iterable)
    assert bits(list(a)) == bits(values)
    assert bits([v for v in a]) == bits(a.to_list())
    assert all(type(v) is float for v in a)


# numpy's functions ----------------------------------------------------------

def same(x, y):
    return bits(x) == bits(y) or (np.isnan(x) and np.isnan(y))


@pytest.mark.parametrize("seed", SEEDS)
def test_numpy_reductions_equal_numpys(om, seed):
    values = generated(seed)
    a = om.Array(values.tolist())
    plain = np.array(a.to_list())
    ours = np.sum(a)
    assert same(ours, a.sum())
    want = np.sum(plain)
    if np.isfinite(want):
        assert abs(ours - want) <= 1e-12 * max(abs(want), np.sum(np.abs(plain)))
    else:
        assert same(ours, want)
    for f in (np.mean, np.max, np.min, np.std, np.cumsum, np.median, np.argmax):
        np.testing.assert_array_equal(f(a), f(plain))


def test_an_empty_array_is_an_empty_float64_array(om):
    empty = om.Array()
    for made in (np.asarray(empty), np.array(empty), np.asarray(empty, dtype=np.float32)):
        assert made.shape == (0,)
    assert np.asarray(empty).dtype == np.float64
    assert np.sum(empty) == 0.0 and np.cumsum(empty).shape == (0,)
    # pandas types an empty column that is not an ndarray as it types [].
    assert len(pd.Series(empty)) == 0 and pd.Series(empty).dtype == pd.Series([]).dtype
    assert pd.DataFrame({"alt": empty}).shape == (0, 1)
    assert list(empty) == []


SUM_TAKES = [dict(axis=0), dict(axis=-1), dict(axis=None), dict(axis=(0,)), dict(axis=np.int64(0)),
             dict(dtype=float), dict(dtype="float64"), dict(dtype=np.float64), dict(keepdims=False),
             dict(out=None), dict(where=True), dict(where=np.True_), dict(initial=2.5), dict(initial=np.int64(-3))]


@pytest.mark.parametrize("keywords", SUM_TAKES, ids=repr)
def test_np_sum_takes_numpys_keywords(om, keywords):
    values = finite(9)
    a = om.Array(values.tolist())
    got = np.sum(a, **keywords)
    assert type(got) is float
    want = np.sum(values, **keywords)
    assert math.isclose(got, want, rel_tol=1e-12, abs_tol=1e-12 * np.sum(np.abs(values)))
    assert got == a.sum(**keywords)


# Each refusal as numpy would word it, or naming the keyword.
SUM_REFUSES = [
    (dict(axis=1), np.exceptions.AxisError, "axis 1 is out of bounds for array of dimension 1"),
    (dict(axis=-2), np.exceptions.AxisError, "axis -2 is out of bounds"),
    (dict(axis=(0, 1)), ValueError, "axis="), (dict(axis="0"), TypeError, "'str' object cannot be interpreted"),
    (dict(axis=1.0), TypeError, "'float' object cannot be interpreted"), (dict(dtype=np.float32), TypeError, "dtype="),
    (dict(dtype="int64"), TypeError, "dtype="), (dict(dtype="bogus"), TypeError, "data type 'bogus' not understood"),
    (dict(out=np.empty(())), TypeError, "out="), (dict(keepdims=True), ValueError, "keepdims="),
    (dict(where=np.array([True, False] * 5)), ValueError, "where="), (dict(initial=1j), TypeError, "initial="),
]


@pytest.mark.parametrize("keywords,error,text", SUM_REFUSES, ids=[repr(k) for k, _, _ in SUM_REFUSES])
def test_np_sum_refuses_what_it_cannot_honour(om, keywords, error, text):
    a = om.Array(finite(9).tolist())
    with pytest.raises(error, match=text):
        np.sum(a, **keywords)
    with pytest.raises(error, match=text):
        a.sum(**keywords)


def test_sum_ignores_other_arguments(om):
    a = om.Array([1.0, 2.0, 3.0])
    assert a.sum(1, 2, colour="red") == 6.0


# Integer keys of a series ---------------------------------------------------

INTEGERS = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint64, np.intp]


@pytest.mark.parametrize("kind", INTEGERS, ids=lambda k: k.__name__)
def test_numpy_integers_index_a_series(om, kind):
    values = finite(2)
    n = len(values)
    ts = om.TimeSeries([float(t) for t in range(n)], values.tolist())
    first = -n if np.issubdtype(kind, np.signedinteger) else 0
    for i in range(first, n):
        assert ts[kind(i)] == ts[i]
    for i in range(0, n, 2):
        ts[kind(i)] = 10.0 * i
        assert ts[i] == (float(i), 10.0 * i)
    ts[kind(1)] = (np.float32(0.5), np.int64(4))
    assert ts[1] == (0.5, 4.0)
    with pytest.raises(IndexError, match="Index out of bounds"):
        ts[kind(n)]
    with pytest.raises(IndexError, match="Index out of bounds"):
        ts[kind(n)] = 1.0
    assert ts[np.argmax(ts.ydata)] == (float(np.argmax(ts.ydata)), max(ts.ydata))
    # Other keys stay refused: a float or numpy's bool is no index.
    for key in (np.float64(1.0), np.True_, None):
        with pytest.raises(TypeError, match="Key must be a string"):
            ts[key]
        with pytest.raises(NotImplementedError, match="This operation is not allowed"):
            ts[key] = 1.0


# Views: what they hold, what they see ---------------------------------------

@pytest.fixture
def table(tmp_path):
    """A file whose series share one time column; u is increasing."""
    rng = np.random.default_rng(110)
    n = 300
    frame = pd.DataFrame({"t": np.arange(n) * 0.5, "a": rng.standard_normal(n), "b": rng.standard_normal(n),
                          "u": np.arange(n) * 2.0 + 1.0})
    path = tmp_path / "views.csv"
    frame.to_csv(path, index=False)
    return path, frame


def test_a_view_outlives_its_array_series_and_container(om, table):
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    vy, vx = np.asarray(c.a.ydata), np.asarray(c.a.xdata)
    assert np.shares_memory(vy, np.asarray(c.a.ydata)) and np.shares_memory(vx, np.asarray(c.a.xdata))
    values = generated(8)
    plain = np.asarray(om.Array(values.tolist()))
    del c
    gc.collect()
    churn = [om.create_array_zeros(100_000) for _ in range(4)]
    churn += [om.Array((-values).tolist()) for _ in range(4)]
    assert bits(vy) == bits(frame["a"]) and bits(vx) == bits(frame["t"])
    assert bits(plain) == bits(values)


WRITES = {
    "item": lambda v: v.__setitem__(0, 1.0),
    "in-place": lambda v: operator.iadd(v, 1.0),
    "copyto": lambda v: np.copyto(v, 0.0),
    "writeable": lambda v: v.setflags(write=True),
    "out": lambda v: np.add(v, 1.0, out=v),
}


@pytest.mark.parametrize("write", WRITES.values(), ids=WRITES.keys())
def test_a_write_through_a_view_is_refused(om, write):
    values = generated(5)
    a = om.Array(values.tolist())
    view = np.asarray(a)
    assert view.dtype == np.float64 and view.shape == (len(values),) and not view.flags.writeable
    with pytest.raises(ValueError):
        write(view)
    with pytest.raises(TypeError):
        memoryview(a)[0] = 1.0
    assert bits(view) == bits(a.to_list()) == bits(values)
    mine = np.array(a)
    mine[0] = 42.0
    assert mine.flags.writeable and a[0] == values[0]


def test_asarray_follows_numpys_dtype_and_copy_rules(om):
    values = finite(6)
    a = om.Array(values.tolist())
    assert np.shares_memory(np.asarray(a), np.asarray(a, copy=False))
    copied = np.asarray(a, copy=True)
    assert copied.flags.writeable and not np.shares_memory(copied, np.asarray(a))
    np.testing.assert_array_equal(np.asarray(a, dtype=np.float32), values.astype(np.float32))
    with pytest.raises(ValueError):
        np.asarray(a, dtype=np.float32, copy=False)
    for made in (a.__array__(), a.__array__(copy=False), a.__array__(np.float64)):
        assert np.shares_memory(made, np.asarray(a)) and not made.flags.writeable
    assert a.__array__(copy=True).flags.writeable
    np.testing.assert_array_equal(a.__array__(dtype=np.int64), values.astype(np.int64))


def test_a_view_sees_writes_into_the_shared_buffer(om, table):
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    view = np.asarray(c.a.ydata)
    c.a[2] = 5.0
    c.a.ydata[3] = 6.0
    y = c.a.ydata
    y += 1.0
    want = frame["a"].to_numpy() + 1.0
    want[2], want[3] = 6.0, 7.0
    assert bits(view) == bits(want)
    a = om.Array([1.0, 2.0, 3.0])
    plain = np.asarray(a)
    om.Array(a)[0] = 9.0
    a += 1.0
    a.clone()[1] = -1.0
    assert plain.tolist() == [10.0, 3.0, 4.0]


# A pandas Series of a series' Arrays: how it is made, whether it shares the
# values, whether it shares the index.
PANDAS_SERIES = {
    "as_given": (lambda ts: pd.Series(ts.ydata, index=ts.xdata), True, True),
    "copy_true": (lambda ts: pd.Series(ts.ydata, index=ts.xdata, copy=True), False, True),
    "numpy_copies": (lambda ts: pd.Series(np.array(ts.ydata), index=np.array(ts.xdata)), False, False),
}


@pytest.mark.parametrize("name", PANDAS_SERIES)
def test_a_pandas_series_shares_what_pandas_does_not_copy(om, table, name):
    make, shares_values, shares_index = PANDAS_SERIES[name]
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    s = make(c.a)
    if shares_values:
        with pytest.raises(ValueError, match="assignment destination is read-only"):
            s.iloc[0] = 5.0
        with pytest.raises(ValueError, match="putmask: output array is read-only"):
            s[s > 0] = np.nan
    else:
        s.iloc[0] = 5.0
        assert c.a.ydata[0] == frame["a"][0]
    c.a.ydata[1] = 42.0
    c.a.xdata[1] = -7.0
    assert (s.iloc[1] == 42.0) == shares_values
    assert (s.index[1] == -7.0) == shares_index
    assert bits(s.iloc[2:].to_numpy()) == bits(frame["a"][2:])


def test_a_view_keeps_a_buffer_that_is_copied_or_replaced(om, table):
    path, frame = table
    c = om.Container(path=str(path))
    for s in (c.a, c.b, c.u):
        s.load()
    times_a, times_b = np.asarray(c.a.xdata), np.asarray(c.b.xdata)
    x = c.a.xdata
    x += 1.0  # a and b share the time column: a copies it first
    assert c.a.xdata.to_list() == (frame["t"] + 1.0).tolist()
    assert bits(times_a) == bits(frame["t"]) and bits(c.b.xdata.to_list()) == bits(frame["t"])
    # New times are written into the buffer b shares with u: seen by all.
    c.replace_xdata(c.u)
    assert bits(times_b) == bits(c.b.xdata.to_list()) == bits(frame["u"])
    values = np.asarray(c.b.ydata)
    c.b.ydata = om.Array([0.0] * len(frame))
    c.b[0] = 7.0
    assert bits(values) == bits(frame["b"])


def test_a_view_keeps_its_samples_under_memory_pressure(om, probe, table):
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    view = np.asarray(c.a.ydata)
    assert np.shares_memory(view, np.asarray(c.a.ydata))
    old = probe.set_memory_budget(1)
    try:
        c.b.load()
        om.create_array_zeros(8)
    finally:
        probe.set_memory_budget(old)
    assert bits(view) == bits(frame["a"])
    assert bits(c.a.ydata.to_list()) == bits(frame["a"])


def test_views_give_their_buffer_and_references_back(om, probe):
    n = 1 << 20
    before = probe.memory_used()
    a = om.Array(n)
    views = [np.asarray(a), memoryview(a), a.__array__(), pd.Series(a, copy=False).to_numpy()]
    del a
    gc.collect()
    assert probe.memory_used() >= before + 8 * n  # the views hold the buffer
    assert all(np.shares_memory(views[0], v) for v in views[2:])
    del views
    gc.collect()
    assert probe.memory_used() == before
    a, nd, nd_complex = om.Array([1.0, 2.0, 3.0]), np.ones(3), np.array([1j, 2.0, 3.0])
    counts = sys.getrefcount(a), sys.getrefcount(nd)
    for _ in range(50):
        np.asarray(a)
        memoryview(a).release()
        next(iter(a))
        list(a)
        nd += a
        np.add(nd, a)
        np.sin(a)
        np.maximum.accumulate(a)
        for refused in (lambda: np.sum(a, dtype=np.float32), lambda: np.add(nd_complex, a),
                        lambda: np.add(nd, a, out=a), lambda: np.ones(4).__iadd__(a)):
            with pytest.raises((TypeError, ValueError)):
                refused()
    gc.collect()
    assert (sys.getrefcount(a), sys.getrefcount(nd)) == counts


def test_a_view_of_a_sample_index(om, tmp_path):
    h5py = pytest.importorskip("h5py")
    path = tmp_path / "index.h5"
    rng = np.random.default_rng(11)
    with h5py.File(path, "w") as f:
        f["a"] = rng.standard_normal(500)
        f["b"] = rng.standard_normal(500)
    c = om.Container(path=str(path))
    c.a.load()
    c.b.load()
    view = np.asarray(c.a.xdata)
    assert bits(view) == bits(np.arange(500.0)) and not view.flags.writeable
    assert np.shares_memory(view, np.asarray(c.a.xdata))
    # b has read the index too, so they share it: a copies it before the write.
    assert np.shares_memory(view, np.asarray(c.b.xdata))
    c.a.xdata[0] = 5.0
    assert c.a[0][0] == 5.0 and c.b[0][0] == 0.0 and view[0] == 0.0
