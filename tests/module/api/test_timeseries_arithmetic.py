"""Operators and comparisons of ombrix.TimeSeries against numpy on the same
data. Two series meet on the union of their time axes, each held at its last
sample (and at its first sample before it starts)."""
import operator

import numpy as np
import pytest

from module_api_support import om, probe, session_home  # noqa: F401


def hold(ax, t):
    return np.clip(np.searchsorted(ax, t, "right") - 1, 0, None)


def on_union(a, b):
    t = np.union1d(a[0], b[0])
    return t, a[1][hold(a[0], t)], b[1][hold(b[0], t)]


def py_mod(x, y):
    # The remainder takes the divisor's sign through fmod(fmod(x, y) + y, y);
    # this differs from numpy.mod at edges (-1e-20 % 3 gives 0, x % inf NaN).
    with np.errstate(all="ignore"):
        return np.fmod(np.fmod(x, y) + y, y)


def flag(f):
    return lambda x, y: f(x, y).astype(float)


def truth(x):
    return x != 0


# operator, element reference, operator text
BINARY = [
    (operator.add, np.add, "+"),
    (operator.sub, np.subtract, "-"),
    (operator.mul, np.multiply, "*"),
    (operator.truediv, np.divide, "/"),
    (operator.mod, py_mod, "%"),
    (operator.pow, np.power, "math.pow"),
    (operator.and_, flag(lambda x, y: truth(x) & truth(y)), "and"),
    (operator.xor, flag(lambda x, y: truth(x) ^ truth(y)), "^"),
    (operator.or_, flag(lambda x, y: truth(x) | truth(y)), "or"),
    (operator.lt, flag(np.less), "<"),
    (operator.le, flag(np.less_equal), "<="),
    (operator.eq, flag(np.equal), "=="),
    (operator.ne, flag(np.not_equal), "!="),
    (operator.gt, flag(np.greater), ">"),
    (operator.ge, flag(np.greater_equal), ">="),
]
INPLACE = [
    (operator.iadd, np.add, "+"),
    (operator.isub, np.subtract, "-"),
    (operator.imul, np.multiply, "*"),
    (operator.itruediv, np.divide, "/"),
    (operator.imod, py_mod, "%"),
    (operator.ipow, np.power, "math.pow"),
    (operator.iand, flag(lambda x, y: truth(x) & truth(y)), "and"),
    (operator.ixor, flag(lambda x, y: truth(x) ^ truth(y)), "^"),
    (operator.ior, flag(lambda x, y: truth(x) | truth(y)), "or"),
]
IDS = [t for _, _, t in BINARY]

A = (np.array([0.0, 2.0, 4.0, 4.5, 7.0]), np.array([1.0, -7.0, 0.0, np.nan, 2.5]))
B = (np.array([1.0, 2.0, 5.0, 6.0]), np.array([10.0, 3.0, -np.inf, 0.0]))


def series(om, data):
    return om.TimeSeries([float(v) for v in data[0]], [float(v) for v in data[1]])


def values(ts):
    return np.array(ts.xdata.to_list()), np.array(ts.ydata.to_list())


def check(got, want_x, want_y):
    x, y = values(got)
    np.testing.assert_array_equal(x, want_x)
    np.testing.assert_array_equal(y, want_y)


def near(got, want_x, want_y):
    """As check, within a rounding of numpy's power against the C library's."""
    x, y = values(got)
    np.testing.assert_array_equal(x, want_x)
    np.testing.assert_allclose(y, want_y, rtol=1e-15, atol=0)


@pytest.mark.parametrize("op, ref, text", BINARY, ids=IDS)
def test_series_with_series(om, op, ref, text):
    a, b = series(om, A), series(om, B)
    r = op(a, b)
    t, ya, yb = on_union(A, B)
    with np.errstate(all="ignore"):
        check(r, t, ref(ya, yb))
    assert r.get_script() == f"({a.get_script()}) {text} ({b.get_script()})"


@pytest.mark.parametrize("op, ref, text", BINARY, ids=IDS)
@pytest.mark.parametrize("v", [2, -3.0, 0, 0.5, float("inf"), float("nan"), True])
def test_series_with_number(om, op, ref, text, v):
    a = series(om, A)
    r = op(a, v)
    with np.errstate(all="ignore"):
        check(r, A[0], ref(A[1], np.full_like(A[1], float(v))))
    assert r.get_script() == f"({a.get_script()}) {text} {float(v):f}"


# Reflected forms: the number is the left operand. Comparisons swap sides in
# Python (2 < a runs a > 2), so they are left out here.
@pytest.mark.parametrize("op, ref, text", BINARY[:9], ids=IDS[:9])
@pytest.mark.parametrize("v", [2, -3.0, 0.0])
def test_number_with_series(om, op, ref, text, v):
    b = series(om, B)
    r = op(v, b)
    with np.errstate(all="ignore"):
        check(r, B[0], ref(np.full_like(B[1], float(v)), B[1]))
    assert r.get_script() == f"{float(v):f} {text} ({b.get_script()})"


def test_reflected_comparison_is_the_swapped_one(om):
    a = om.TimeSeries([0.0, 1.0], [1.0, 3.0])
    r = 2 < a
    check(r, [0, 1], [0, 1])
    assert r.get_script() == f"({a.get_script()}) > 2.000000"


@pytest.mark.parametrize(
    "op, ref, text",
    [(operator.neg, np.negative, "-"), (abs, np.fabs, "math.abs"),
     (operator.invert, lambda y: (y == 0).astype(float), "~")],
)
def test_unary(om, op, ref, text):
    a = om.TimeSeries([0.0, 1.0, 2.0, 3.0, 4.0, 5.0], [0.0, -0.0, -2.5, np.inf, np.nan, 3.0])
    r = op(a)
    check(r, [0, 1, 2, 3, 4, 5], ref(np.array([0.0, -0.0, -2.5, np.inf, np.nan, 3.0])))
    assert r.get_script() == f"{text}({a.get_script()})"


def test_documented_merge(om):
    a = om.TimeSeries([0.0, 2.0, 4.0], [1.0, 2.0, 3.0])
    b = om.TimeSeries([1.0, 2.0, 5.0], [10.0, 20.0, 30.0])
    check(a + b, [0, 1, 2, 4, 5], [11, 11, 22, 23, 33])


def test_equal_axes_merge_once(om):
    a = om.TimeSeries([0.0, 1.0], [1.0, 2.0])
    b = om.TimeSeries([0.0, 1.0], [1.0, 5.0])
    check(a == b, [0, 1], [1, 0])


# Axes that pair sample by sample, and near misses that must still merge.
SAME_AXIS = [
    ("equal", [0.0, 1.0, 2.5, 4.0], [0.0, 1.0, 2.5, 4.0]),
    ("signed_zero", [-0.0, 1.0, 2.0], [0.0, 1.0, 2.0]),
    ("repeated_time", [0.0, 1.0, 1.0, 2.0], [0.0, 1.0, 1.0, 2.0]),
    ("descending_step", [0.0, 2.0, 1.0, 3.0], [0.0, 2.0, 1.0, 3.0]),
    ("last_differs", [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 2.0, 3.5]),
    ("middle_differs", [0.0, 1.0, 2.0, 3.0], [0.0, 1.5, 2.0, 3.0]),
    ("longer_right", [0.0, 1.0, 2.0], [0.0, 1.0, 2.0, 3.0]),
    ("long_equal", list(np.arange(10000) * 0.5), list(np.arange(10000) * 0.5)),
    ("long_late_miss", list(np.arange(10000) * 0.5), list(np.arange(9999) * 0.5) + [5000.25]),
]


@pytest.mark.parametrize("op, ref, text", BINARY[:4], ids=IDS[:4])
@pytest.mark.parametrize("name, xa, xb", SAME_AXIS, ids=[c[0] for c in SAME_AXIS])
def test_same_axis_matches_the_merge(om, op, ref, text, name, xa, xb):
    ya = np.sin(np.arange(len(xa)) + 1.0)
    yb = np.cos(np.arange(len(xb)) * 0.5) + 2.0
    a = om.TimeSeries(list(xa), list(ya))
    b = om.TimeSeries(list(xb), list(yb))
    r = op(a, b)
    t, pa, pb = on_union((np.array(xa), ya), (np.array(xb), yb))
    if name == "descending_step":
        # The merged axis keeps only times above the last one kept; the walk
        # holds each operand at its last sample not after the time.
        k = [0, 2, 3]
        t, pa, pb = np.array([0.0, 2.0, 3.0]), ya[k], yb[k]
    with np.errstate(all="ignore"):
        check(r, t, ref(pa, pb))
    assert r.get_script() == f"({a.get_script()}) {text} ({b.get_script()})"


# The same-axis pass splits long axes into shares of this many samples, each
# walked by its own thread: cases around and across the share bounds.
SHARE = 1 << 18
LONG = 2 * SHARE + 100


def long_axis(change=None):
    x = np.arange(LONG) * 0.25
    if change is not None:
        at, value = change
        x[at] = value
    return x


LONG_AXES = [
    ("equal", long_axis(), long_axis()),
    ("miss_in_last_share", long_axis(), long_axis((2 * SHARE + 50, (2 * SHARE + 50) * 0.25 + 0.1))),
    ("miss_first_of_a_share", long_axis(), long_axis((SHARE, SHARE * 0.25 + 0.1))),
    ("flat_at_a_share_bound", long_axis((SHARE, (SHARE - 1) * 0.25)), long_axis((SHARE, (SHARE - 1) * 0.25))),
]


@pytest.mark.parametrize("name, xa, xb", LONG_AXES, ids=[c[0] for c in LONG_AXES])
def test_long_same_axis_matches_the_merge(om, name, xa, xb):
    rng = np.random.default_rng(3)
    ya, yb = rng.normal(size=LONG), rng.normal(size=LONG)
    a = om.TimeSeries(xa.tolist(), ya.tolist())
    b = om.TimeSeries(xb.tolist(), yb.tolist())
    t, pa, pb = on_union((xa, ya), (xb, yb))
    check(a - b, t, pa - pb)


def test_long_series_with_itself(om):
    x = long_axis()
    y = np.random.default_rng(4).normal(size=LONG)
    a = om.TimeSeries(x.tolist(), y.tolist())
    r = a * a
    check(r, x, y * y)
    r.xdata[SHARE] = -1.0
    check(a, x, y)


def test_series_with_itself_owns_its_axis(om):
    a = om.TimeSeries([0.0, 1.0, 2.0], [1.0, 2.0, 4.0])
    r = a * a
    check(r, [0, 1, 2], [1, 4, 16])
    r.xdata[1] = 7.0
    r.ydata[0] = -1.0
    check(a, [0, 1, 2], [1, 2, 4])


@pytest.mark.parametrize("x, y, expected", [(-7.0, 3.0, 2.0), (7.0, -3.0, -2.0), (7.5, 2.0, 1.5),
                                            (-1e-20, 3.0, 0.0), (5.0, float("inf"), float("nan")),
                                            (5.0, 0.0, float("nan"))])
def test_remainder_edges(om, x, y, expected):
    # -1e-20 % 3 is 3.0 and 5 % inf is 5.0 in Python and numpy; here the
    # remainder is computed as fmod(fmod(x, y) + y, y).
    a = om.TimeSeries([0.0], [x])
    np.testing.assert_array_equal(values(a % y)[1], [expected])


def test_names_nest(om):
    a, b = om.TimeSeries([0.0], [1.0]), om.TimeSeries([0.0], [2.0])
    r = (a + b) * 2
    assert r.get_script() == f"(({a.get_script()}) + ({b.get_script()})) * 2.000000"
    assert (2 - a).get_script() == f"2.000000 - ({a.get_script()})"


def test_pow_ignores_the_modulus(om):
    a = om.TimeSeries([0.0, 1.0], [3.0, 4.0])
    r = pow(a, 2, 5)
    check(r, [0, 1], [9, 16])
    assert r.get_script() == f"({a.get_script()}) math.pow 2.000000"


@pytest.mark.parametrize("op, ref, text", INPLACE, ids=IDS[:9])
def test_inplace_with_number_writes_the_shared_buffer(om, op, ref, text):
    a = series(om, A)
    old_name = a.get_script()
    b = a
    a = op(a, 3)
    with np.errstate(all="ignore"):
        want = ref(A[1], np.full_like(A[1], 3.0))
    assert a is not b
    assert a.get_script() == f"{old_name} {text} 3.000000"
    check(a, A[0], want)
    check(b, A[0], want)  # the old object sees the new values
    assert a.ydata is not b.ydata


@pytest.mark.parametrize("op, ref, text", INPLACE, ids=IDS[:9])
def test_inplace_with_series_pairs_by_index(om, op, ref, text):
    a = series(om, A)
    c = om.TimeSeries([0.0, 1.0, 2.0, 3.0, 9.0], [2.0, 0.0, -1.0, np.inf, 4.0])
    old_name, c_name = a.get_script(), c.get_script()
    a = op(a, c)
    with np.errstate(all="ignore"):
        check(a, A[0], ref(A[1], np.array([2.0, 0.0, -1.0, np.inf, 4.0])))
    assert a.get_script() == f"{old_name} {text} ({c_name})"


def test_inplace_refuses_a_shorter_series(om):
    a = om.TimeSeries([0.0, 1.0, 2.0], [1.0, 2.0, 3.0])
    c = om.TimeSeries([0.0], [1.0])
    with pytest.raises(ValueError, match=r"fewer samples \(1\) than the series it changes \(3\)"):
        a += c
    assert a.ydata.to_list() == [1.0, 2.0, 3.0]  # nothing written


@pytest.mark.parametrize("other", ["x", None, [1.0], (1.0,)])
@pytest.mark.parametrize("op", [operator.add, operator.mul, operator.lt, operator.iadd])
def test_other_operands_raise_type_error(om, op, other):
    a = om.TimeSeries([0.0], [1.0])
    with pytest.raises(TypeError):
        op(a, other)


def test_array_operand_is_refused(om):
    a = om.TimeSeries([0.0], [1.0])
    with pytest.raises(TypeError):
        a + om.Array([1.0])
    with pytest.raises(TypeError):
        om.Array([1.0]) + a


@pytest.mark.parametrize("v", [2**70, -(2**64) - 1, 2**1023, 3**200])
def test_int_outside_64_bits_is_its_double(om, v):
    a = om.TimeSeries([0.0, 1.0], [1.0, -2.0])
    check(a + v, [0, 1], [1.0 + float(v), -2.0 + float(v)])
    check(v * a, [0, 1], [float(v), -2.0 * float(v)])


def test_int_beyond_the_double_range(om):
    a = om.TimeSeries([0.0], [1.0])
    with pytest.raises(OverflowError):
        a + 2**1100
    with pytest.raises(OverflowError):
        a += 2**1100
    assert a.ydata.to_list() == [1.0]


# numpy's numbers (what every numpy reduction gives) are scalar operands on
# either side, and give what the same Python number gives.
NUMPY_NUMBERS = [np.int64(3), np.int64(-1000), np.int32(-2), np.int8(5), np.uint8(7), np.uint64(2**64 - 1),
                 np.float32(0.5), np.float32(-1.1), np.float64(2.5), np.float64("nan"), np.float16(1.5),
                 np.longdouble(0.25), np.bool_(True), np.bool_(False), True]


@pytest.mark.parametrize("op, ref, text", BINARY, ids=IDS)
@pytest.mark.parametrize("v", NUMPY_NUMBERS, ids=lambda v: f"{type(v).__name__}({v})")
def test_numpy_numbers_are_scalars(om, op, ref, text, v):
    a = series(om, A)
    number = float(v)
    r = op(a, v)
    with np.errstate(all="ignore"):
        near(r, A[0], ref(A[1], np.full_like(A[1], number)))
    assert r.get_script() == f"({a.get_script()}) {text} {number:f}"
    check(r, *values(op(a, v.item() if isinstance(v, np.generic) else v)))
    # On the left: numpy hands the operation to the series.
    left = op(v, a)
    python_left = op(number, a)
    assert type(left) is type(a)
    check(left, *values(python_left))
    assert left.get_script() == python_left.get_script()


@pytest.mark.parametrize("op, ref, text", INPLACE, ids=IDS[:9])
@pytest.mark.parametrize("v", [np.int64(3), np.int32(-2), np.float32(0.5), np.float64(2.5), np.bool_(True)],
                         ids=lambda v: type(v).__name__)
def test_inplace_with_numpy_numbers(om, op, ref, text, v):
    a = series(om, A)
    old_name = a.get_script()
    b = op(series(om, A), float(v))
    a = op(a, v)
    with np.errstate(all="ignore"):
        near(a, A[0], ref(A[1], np.full_like(A[1], float(v))))
    check(a, *values(b))
    assert a.get_script() == f"{old_name} {text} {float(v):f}"


@pytest.mark.parametrize("other", [np.complex128(1 + 2j), 1j, np.array([1.0, 2.0]), np.str_("1")],
                         ids=["complex128", "complex", "ndarray", "str_"])
def test_numbers_that_are_not_real_are_not_scalars(om, other):
    a = series(om, A)
    with pytest.raises(TypeError):
        a + other


def test_empty_operand_is_refused(om):
    a = om.TimeSeries([0.0], [1.0])
    with pytest.raises(ValueError, match="has no samples"):
        a + om.TimeSeries([], [])


def test_unhashable(om):
    a = om.TimeSeries([0.0], [1.0])
    with pytest.raises(TypeError):
        {a}
    with pytest.raises(TypeError):
        hash(a)


@pytest.mark.parametrize(
    "run, name",
    [(lambda a: a + 1, "binary_op"), (lambda a: a < 1, "tp_richcompare"), (lambda a: -a, "unary_op"),
     (lambda a: a.__iadd__(1), "binary_inplace_op")],
)
def test_realtime_refusal(om, probe, run, name):
    a = om.TimeSeries([0.0], [1.0])
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match=f"Function '{name}' cannot be used while there's an active"):
            run(a)
    finally:
        probe.set_online(False)


def test_long_interleaved_axes(om):
    rng = np.random.default_rng(11)
    ax = np.cumsum(rng.uniform(0.1, 1.0, 2000))
    bx = np.cumsum(rng.uniform(0.1, 1.0, 1500))
    bx[::7] = ax[: len(bx[::7])]  # shared instants appear once
    bx = np.unique(bx)
    A2 = (ax, rng.normal(size=len(ax)))
    B2 = (bx, rng.normal(size=len(bx)))
    t, ya, yb = on_union(A2, B2)
    check(series(om, A2) - series(om, B2), t, ya - yb)


def test_result_axis_follows_the_y_count(om):
    # y longer than x: the result takes x padded with zeros, one time per value.
    a = om.TimeSeries([1.0, 2.0], [1.0, 2.0])
    a.ydata = om.Array([1.0, 2.0, 3.0])
    check(a + 1, [1, 2, 0], [2, 3, 4])
    a.ydata = om.Array([5.0])
    check(-a, [1], [-5])


@pytest.mark.parametrize("run", [lambda a, b: a + b, lambda a, b: a * 2, lambda a, b: a < b, lambda a, b: -a,
                                 lambda a, b: a + 2**70, lambda a, b: a + "x", lambda a, b: a + om_empty()])
def test_refcounts_come_back(om, run):
    import sys

    a = om.TimeSeries([0.0, 1.0], [1.0, 2.0])
    b = om.TimeSeries([0.5], [3.0])
    before = sys.getrefcount(a), sys.getrefcount(b), sys.getrefcount(a.ydata), sys.getrefcount(b.xdata)
    for _ in range(3):
        try:
            run(a, b)
        except (OverflowError, TypeError, ValueError):
            pass
    assert (sys.getrefcount(a), sys.getrefcount(b), sys.getrefcount(a.ydata), sys.getrefcount(b.xdata)) == before


def om_empty():
    import ombrix

    return ombrix.TimeSeries([], [])
