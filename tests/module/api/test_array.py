"""ombrix.Array and ombrix.Mesh against numpy (element-wise arithmetic and
comparisons with exact equality) and the rules of their own."""
import ctypes
import decimal
import math
import operator
import os
import subprocess
import sys
from fractions import Fraction

import numpy as np
import pytest

from module_api_support import om, session_home  # noqa: F401 (fixtures)

RNG = np.random.default_rng(7)


def values(n=257):
    v = RNG.normal(scale=100.0, size=n)
    v[::17] = 0.0
    v[5], v[6], v[7], v[8] = np.nan, np.inf, -np.inf, -0.0
    v[::23] = np.round(v[::23])
    return v


def arr(om, v):
    return om.Array([float(x) for x in v])


def same(a, expected):
    got = np.array(a.to_list())
    np.testing.assert_array_equal(got, np.asarray(expected, dtype=float))
    # signs of zeros too
    want = np.asarray(expected, dtype=float)
    numbers = ~np.isnan(want)
    assert np.array_equal(np.signbit(got[numbers]), np.signbit(want[numbers]))


def py_mod(x, y):
    return np.fmod(np.fmod(x, y) + y, y)


_libm = ctypes.CDLL("libm.so.6")
_libm.pow.restype = ctypes.c_double
_libm.pow.argtypes = [ctypes.c_double, ctypes.c_double]


def c_pow(x, y):
    """The C library's pow, element by element (numpy's own pow may differ in
    the last bit)."""
    return np.array([_libm.pow(a, b) for a, b in np.broadcast(x, y)])


def logical(f):
    return lambda x, y: f(x != 0, y != 0).astype(float)


BINARY = [
    (operator.add, np.add), (operator.sub, np.subtract), (operator.mul, np.multiply),
    (operator.truediv, np.divide), (operator.mod, py_mod), (operator.pow, c_pow),
    (operator.and_, logical(np.logical_and)), (operator.or_, logical(np.logical_or)),
    (operator.xor, logical(np.logical_xor)),
    (operator.lt, np.less), (operator.le, np.less_equal), (operator.eq, np.equal),
    (operator.ne, np.not_equal), (operator.gt, np.greater), (operator.ge, np.greater_equal),
]
IDS = [b[0].__name__ for b in BINARY]


@pytest.fixture(autouse=True)
def quiet_numpy():
    with np.errstate(all="ignore"):
        yield


@pytest.mark.parametrize("op,oracle", BINARY, ids=IDS)
def test_arrays_like_numpy(om, op, oracle):
    x, y = values(), values()[::-1].copy()
    same(op(arr(om, x), arr(om, y)), oracle(x, y))


@pytest.mark.parametrize("op,oracle", BINARY, ids=IDS)
@pytest.mark.parametrize("s", [2.5, -3, 0, float("nan"), np.float64(1.5), np.int64(-2), True, Fraction(1, 4),
                               2**70, np.int32(-2), np.float32(0.5), np.bool_(True)],
                         ids=repr)
def test_scalars_on_both_sides(om, op, oracle, s):
    x = values()
    s_value = float(s)
    same(op(arr(om, x), s), oracle(x, np.full_like(x, s_value)))
    same(op(s, arr(om, x)), oracle(np.full_like(x, s_value), x))


@pytest.mark.parametrize("op,oracle", BINARY, ids=IDS)
def test_in_place_writes_the_shared_buffer(om, op, oracle):
    x, y = values(), values()[::-1].copy()
    if op.__name__ in ("lt", "le", "eq", "ne", "gt", "ge"):
        pytest.skip("comparisons have no in-place form")
    a = arr(om, x)
    alias = a
    view = om.Array(a)
    iop = getattr(operator, "i" + op.__name__.strip("_") if op.__name__ != "and_" else "iand")
    a = iop(a, arr(om, y))
    same(a, oracle(x, y))
    same(view, oracle(x, y))
    assert a is not alias
    same(alias, oracle(x, y))


@pytest.mark.parametrize("left,right,op,expected", [
    ([1, 2, 3], [10], operator.add, [11, 2, 3]),
    ([1, 2, 3], [10], operator.sub, [-9, 2, 3]),
    ([10], [1, 2, 3], operator.sub, [9, -2, -3]),
    ([1, 2, 3], [0], operator.gt, [1, 1, 1]),
    ([1, 2], [], operator.mul, [0, 0]),
    ([], [], operator.add, []),
])
def test_shorter_operand_counts_as_zero(om, left, right, op, expected):
    same(op(om.Array(left) if left else om.Array(), om.Array(right) if right else om.Array()), expected)


@pytest.mark.parametrize("expr,expected", [
    (lambda om: 10 - om.Array([1, 2]), [9, 8]),
    (lambda om: om.Array([1, 2]) % -3, [-2, -1]),
    (lambda om: om.Array([1, 2, 3]) == 2, [0, 1, 0]),
    (lambda om: om.Array([1.0, float("nan")]) != float("nan"), [1, 1]),
    (lambda om: om.Array([1.0, float("nan")]) == float("nan"), [0, 0]),
    (lambda om: om.Array([5.0]) % 0, [float("nan")]),
    (lambda om: pow(om.Array([2, 3]), 2, 5), [4, 9]),
])
def test_documented_results(om, expr, expected):
    same(expr(om), expected)


def test_in_place_shorter_other_leaves_the_rest(om):
    a = om.Array([1, 2, 3])
    b = a
    a += om.Array([10])
    same(a, [11, 2, 3])
    same(b, [11, 2, 3])
    assert a is not b


@pytest.mark.parametrize("op,oracle", [(operator.neg, np.negative), (abs, np.abs),
                                       (operator.invert, lambda x: (x == 0).astype(float))])
def test_unary_like_numpy(om, op, oracle):
    x = values()
    same(op(arr(om, x)), oracle(x))
    same(arr(om, x).logical_not(), (x == 0).astype(float))


@pytest.mark.parametrize("method,oracle", [
    ("logical_and", logical(np.logical_and)), ("logical_or", logical(np.logical_or)),
    ("logical_xor", logical(np.logical_xor))])
def test_logical_methods(om, method, oracle):
    x, y = values(), values()[::-1].copy()
    same(getattr(arr(om, x), method)(arr(om, y)), oracle(x, y))
    assert getattr(om.Array([1]), method)("text") is NotImplemented
    with pytest.raises(ValueError, match=f"Function '{method}' takes 1 arguments \\(2 given\\)"):
        getattr(om.Array([1]), method)(1, 2)


@pytest.mark.parametrize("other", ["x", [1.0], None, 1j, {1: 2}])
def test_unsupported_operands(om, other):
    with pytest.raises(TypeError):
        om.Array([1.0, 2.0]) + other


def test_failed_number_conversion_passes_through(om):
    class Bad:
        def __float__(self):
            raise ArithmeticError("no float")

    with pytest.raises(ArithmeticError, match="no float"):
        om.Array([1.0]) * Bad()
    with pytest.raises(OverflowError):
        om.Array([1.0]) + 2**1100


@pytest.mark.parametrize("args,expected", [
    ((), []),
    (([1, 2.5, np.float32(3), np.int64(4), Fraction(1, 2)],), [1, 2.5, 3, 4, 0.5]),
    ((3,), [0, 0, 0]),
    ((True,), [0]),
    ((np.array([1.0, 2.0]).tolist(), "ignored"), [1, 2]),
])
def test_constructor(om, args, expected):
    same(om.Array(*args), expected)


@pytest.mark.parametrize("args,error,text", [
    ((0,), ValueError, "Argument must be a positive integer"),
    ((-3,), ValueError, "Argument must be a positive integer"),
    ((2**64,), ValueError, "Argument must be a positive integer"),
    (((1, 2),), ValueError, "Constructor has invalid argument type"),
    ((np.int64(3),), ValueError, "Constructor has invalid argument type"),
    ((1, 2, 3), ValueError, "Constructor does not take more than two arguments"),
    ((["a"],), TypeError, "must be real number"),
    ((10**15,), MemoryError, None),
])
def test_constructor_refuses(om, args, error, text):
    with pytest.raises(error, match=text):
        om.Array(*args)


SIZE_CHILD = """
import resource, sys
import ombrix
# Room for 1 GiB more than the process maps now: an uncapped request fails here
# instead of taking the machine's memory.
with open("/proc/self/status") as f:
    mapped = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (mapped + (1 << 30), mapped + (1 << 30)))
for make in (ombrix.Array, ombrix.create_array_zeros):
    try:
        make(int(sys.argv[1]))
        print("made")
    except Exception as e:
        print(type(e).__name__, e)
"""


@pytest.mark.parametrize("count", [2**28 + 1, 2**31, 10**12])
def test_constructor_has_the_creators_cap_and_message(om, session_home, count):
    env = dict(os.environ, HOME=str(session_home))
    out = subprocess.run([sys.executable, "-c", SIZE_CHILD, str(count)], env=env, capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    want = f"MemoryError Too many samples: {count} requested, at most 268435456"
    assert out.stdout.splitlines() == [want, want]


def test_sharing_and_clone(om):
    a = om.Array([1, 2, 3])
    shared = om.Array(a, None)
    own = a.clone()
    shared[0] = 100
    assert a[0] == 100.0 and own[0] == 1.0
    own[1] = 7
    assert a[1] == 2.0


def test_indexing_like_numpy(om):
    x = values(40)
    a = arr(om, x)
    for i in range(-40, 40):
        assert a[i] == x[i] or (math.isnan(a[i]) and math.isnan(x[i]))
    assert a[np.int64(3)] == x[3]
    assert len(a) == 40 and bool(a) and not bool(om.Array())


@pytest.mark.parametrize("index", [40, -41, 2**40])
def test_index_out_of_bounds(om, index):
    a = om.Array(40)
    with pytest.raises(IndexError):
        a[index]
    with pytest.raises(IndexError):
        a[index] = 1.0


def test_empty_array_access(om):
    with pytest.raises(Exception, match="Data is empty"):
        om.Array()[0]
    with pytest.raises(Exception, match="Data is empty"):
        om.Array()[0] = 1.0
    # Iteration ends at once: an empty Array is an empty column to pandas.
    assert list(om.Array()) == []


def test_no_slices(om):
    with pytest.raises(TypeError):
        om.Array([1, 2, 3])[0:2]


@pytest.mark.parametrize("value,expected", [
    (2.5, 2.5), (3, 3.0), (True, 1.0), (np.int64(-4), -4.0), (np.float32(0.5), 0.5), (2**53 + 1, 2.0**53),
    # ints beyond 64 bits are stored as their double, as a TimeSeries item write does
    (2**70, float(2**70)), (-(2**64) - 1, float(-(2**64) - 1)), (3**500, float(3**500)),
    (np.uint64(2**64 - 1), float(2**64 - 1)), (np.bool_(True), 1.0),
])
def test_element_write(om, value, expected):
    a = om.Array(2)
    a[1] = value
    assert a[1] == expected and a[0] == 0.0


@pytest.mark.parametrize("value,error", [("x", TypeError), (None, TypeError), ([1], TypeError),
                                         (2**1100, OverflowError), (np.complex128(1), TypeError)])
def test_element_write_refuses(om, value, error):
    a = om.Array(2)
    with pytest.raises(error):
        a[0] = value
    with pytest.raises(TypeError):
        del a[0]
    assert a.to_list() == [0.0, 0.0]


@pytest.mark.parametrize("items,text", [
    ([], "[]"),
    ([1.5, 2], "[1.5,2]"),
    ([1e20, float("inf"), float("nan"), -0.0, 1 / 3], "[1e+20,inf,nan,-0,0.333333]"),
    (list(range(32)), "[" + ",".join(map(str, range(32))) + "]"),
    (list(range(40)), "[" + ",".join(map(str, range(16))) + ",<8 items>," + ",".join(map(str, range(24, 40))) + "]"),
])
def test_repr(om, items, text):
    assert repr(om.Array(items) if items else om.Array()) == text


def four_lanes(v):
    n = len(v)
    whole = n - n % 4
    total = 0.0
    if n >= 4:
        p = [0.0] * 4
        for j in range(0, whole, 4):
            for k in range(4):
                p[k] += v[j + k]
        total += (p[0] + p[2]) + (p[1] + p[3])
    for i in range(whole if n >= 4 else 0, n):
        total += v[i]
    return total


@pytest.mark.parametrize("items", [[], [1.0], [1e308, 1e308, -1e308, -1e308], list(values(1001)),
                                   [0.1] * 7, [1e16, 1.0, -1e16, 1.0, 3.0]])
def test_sum_and_avg(om, items):
    a = om.Array(items) if items else om.Array()
    expected = four_lanes(items)
    assert a.sum() == expected or (math.isnan(a.sum()) and math.isnan(expected))
    avg = 0.0
    for v in items:
        avg += v / len(items)
    assert a.avg() == avg or (math.isnan(a.avg()) and math.isnan(avg))


def test_counts_like_numpy(om):
    x = values()
    a = arr(om, x)
    assert a.count_bt(-50, 50.5) == np.count_nonzero((x > -50) & (x < 50.5))
    assert a.count_eq(0) == np.count_nonzero(x == 0)
    assert a.count_gt(np.int64(1)) == np.count_nonzero(x > 1)
    assert a.count_lt(-1.5) == np.count_nonzero(x < -1.5)
    assert a.count_ne(0) == np.count_nonzero(x != 0)  # NaN counts


@pytest.mark.parametrize("method,args,text", [
    ("count_eq", (1, 2), "Function 'count_impl' takes 1 arguments (2 given)"),
    ("count_lt", (), "Function 'count_impl' takes 1 arguments (0 given)"),
    ("count_bt", (1,), "Function 'count_bt' takes 2 arguments (1 given)"),
])
def test_count_argument_errors(om, method, args, text):
    with pytest.raises(ValueError, match=text.replace("(", r"\(").replace(")", r"\)")):
        getattr(om.Array([1]), method)(*args)


def half_up(x, digits):
    if not math.isfinite(x):
        return x
    if digits == 0:
        q = float(decimal.Decimal(x).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP))
        return math.copysign(q, x)
    p = math.pow(10, digits)
    y = x * p
    r = float(decimal.Decimal(y).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP)) if math.isfinite(y) else y
    return math.copysign(r, y) / p


@pytest.mark.parametrize("digits", [None, 0, 2, -1, 3])
def test_round(om, digits):
    x = list(values()) + [1.005, 2.5, -2.5, 0.5, 0.49999999999999994, 1234.5678]
    a = om.Array(x)
    r = round(a) if digits is None else round(a, digits)
    assert isinstance(r, om.Array)
    expected = [half_up(v, digits or 0) for v in x]
    same(r, expected)


def test_round_examples(om):
    assert round(om.Array([1.005]), 2).to_list() == [1.0]
    assert round(om.Array([2.5])).to_list() == [3.0]
    with pytest.raises(Exception, match="Precision must be an integer"):
        om.Array([1.0]).__round__(1.5)
    with pytest.raises(Exception, match="Wrong number of arguments"):
        om.Array([1.0]).__round__(1, 2)


def test_refcounts_come_back(om):
    a, b = om.Array([1.0, 2.0]), om.Array([3.0])
    s = 2.5
    before = [sys.getrefcount(o) for o in (a, b, s)]
    for _ in range(100):
        a + b, a * s, s - a, a < b, a.logical_and(b), a.clone(), a.to_list(), round(a)
        with pytest.raises(TypeError):
            a + "x"
        with pytest.raises(IndexError):
            a[5]
    assert [sys.getrefcount(o) for o in (a, b, s)] == before


def test_not_subclassable(om):
    with pytest.raises(TypeError):
        type("Sub", (om.Array,), {})


def test_foreign_class_named_array_is_not_taken(om):
    fake = type("Array", (), {})()
    with pytest.raises(TypeError):
        om.Array([1.0]) + fake
    with pytest.raises(ValueError, match="invalid argument type"):
        om.Array(fake)


# Mesh
def test_mesh_defaults(om):
    m = om.Mesh()
    assert repr(m) == "Empty mesh"
    assert (m.xdata, m.ydata, m.zdata) == (None, None, None)
    assert m.flags == 1 and m.id64 != 0 and om.Mesh().id64 != m.id64
    with pytest.raises(AttributeError):
        m.id64 = 5
    m.flags = 7
    assert m.flags == 7


def test_mesh_repr_and_members(om):
    m = om.Mesh()
    m.xdata, m.zdata = om.Array(3), om.Array(2)
    assert repr(m) == "Empty mesh"
    m.ydata = om.Array(6)
    assert repr(m) == "3,2,6"
    del m.xdata
    assert m.xdata is None and repr(m) == "0,2,6"
    m.ydata = None
    assert repr(m) == "Empty mesh"


@pytest.mark.parametrize("value,error", [(1.5, TypeError), (-1, OverflowError), ("1", TypeError),
                                         (2**64, OverflowError)])
def test_mesh_flags_refused_values_change_nothing(om, value, error):
    m = om.Mesh()
    with pytest.raises(error):
        m.flags = value
    with pytest.raises(TypeError):
        del m.flags
    assert m.flags == 1
    m.flags = np.uint64(2**64 - 1)
    assert m.flags == 2**64 - 1


@pytest.mark.parametrize("value", [[1.0], 3, "x", np.array([1.0])])
def test_mesh_members_take_only_arrays(om, value):
    m = om.Mesh()
    with pytest.raises(TypeError):
        m.ydata = value
    assert m.ydata is None


def test_mesh_constructor_refuses_arguments(om):
    with pytest.raises(Exception, match="Constructor does not accept arguments"):
        om.Mesh(1)
    om.Mesh(x=1)  # keywords are ignored


@pytest.mark.parametrize("text,expected", [
    (b"", b"_"), (b"\r\n\"", b"_"), (b"9", b"_9"), (b"2nd", b"_2nd"), (b"_x", b"_x"), (b"a.b", b"a_b"),
    (b"speed (km/h)", b"speed__km_h_"), ("é".encode(), b"__"), (b"-x", b"_x"), (b"a\r\nb\"c", b"abc"),
])
def test_python_identifier(text, expected):
    import _ombrix_probe

    assert _ombrix_probe.python_identifier(text) == expected
