"""ombrix.Array and ombrix.TimeSeries beside numpy: numpy's functions refuse
a series (they would read its (time, value) pairs), numpy numbers and arrays
are operands like Python's on either side of an Array or a series, complex
ones are refused, and numpy's ufuncs on an Array still give ndarrays."""
import operator

import numpy as np
import pytest

from module_api_support import om, session_home  # noqa: F401 (fixtures)

TIMES, VALUES = [100.0, 101.0, 102.0], [1.0, 2.0, 3.0]


def alt(om):
    return om.TimeSeries(list(TIMES), list(VALUES))


@pytest.fixture(autouse=True)
def quiet_numpy():
    with np.errstate(all="ignore"):
        yield


NUMPY_FUNCTIONS = {
    "mean": np.mean, "median": np.median, "std": np.std, "percentile": lambda t: np.percentile(t, 50),
    "average": np.average, "where": lambda t: np.where(t > 5), "sum": np.sum, "max": np.max,
    "min": np.min, "var": np.var, "cumsum": np.cumsum, "argmax": np.argmax, "diff": np.diff,
    "concatenate": lambda t: np.concatenate([t, t]), "quantile": lambda t: np.quantile(t, 0.5),
}


@pytest.mark.parametrize("name", NUMPY_FUNCTIONS)
def test_numpy_functions_refuse_a_series(om, name):
    with pytest.raises(TypeError, match=r"\.ydata") as raised:
        NUMPY_FUNCTIONS[name](alt(om))
    assert ".xdata" in str(raised.value)


def test_numpy_functions_take_the_values(om):
    ts = alt(om)
    assert np.mean(ts.ydata) == 2.0
    assert np.median(ts.xdata) == 101.0


def test_pairs_stay_pairs(om):
    ts = alt(om)
    np.testing.assert_array_equal(np.array(ts), np.column_stack([TIMES, VALUES]))
    np.testing.assert_array_equal(np.asarray(ts), np.column_stack([TIMES, VALUES]))
    assert list(ts) == list(zip(TIMES, VALUES))
    assert ts[1] == (101.0, 2.0) and ts[-1] == (102.0, 3.0)


def test_ufuncs_stay_with_the_series(om):
    ts = alt(om)
    doubled = np.float64(2) * ts
    assert type(doubled).__name__ == "TimeSeries"
    assert doubled.ydata.to_list() == [2.0, 4.0, 6.0]
    with pytest.raises(TypeError):
        np.sin(ts)


OPERATORS = [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod, operator.pow,
             operator.and_, operator.or_, operator.xor, operator.lt, operator.le, operator.eq,
             operator.ne, operator.gt, operator.ge]
OP_IDS = [op.__name__ for op in OPERATORS]

# numpy scalars and the Python number each stands for.
SCALARS = [
    (np.float64(2.5), 2.5), (np.float32(0.5), 0.5), (np.float32(0.1), float(np.float32(0.1))),
    (np.int64(-3), -3), (np.int64(2**53 + 1), 2**53 + 1), (np.bool_(True), True), (np.bool_(False), False),
    (np.uint8(7), 7), (np.float16(1.5), 1.5),
]
SCALAR_IDS = [f"{type(n).__name__}({n})" for n, _ in SCALARS]

X = [1.5, -2.0, 0.0, 3.0, float("nan"), 4.0]


def bits(values):
    return np.asarray(values, dtype=float).view(np.uint64).tolist()


def array_values(a):
    return bits(a.to_list())


@pytest.mark.parametrize("op", OPERATORS, ids=OP_IDS)
@pytest.mark.parametrize("number,python", SCALARS, ids=SCALAR_IDS)
def test_array_with_numpy_scalars_on_either_side(om, op, number, python):
    a = om.Array(X)
    for got, want in [(op(a, number), op(a, python)), (op(number, a), op(python, a))]:
        assert type(got).__name__ == "Array"
        assert array_values(got) == array_values(want)


# ndarrays and the Python list each stands for (an Array of it).
NDARRAYS = [
    np.array([2.0, 0.5, -1.0, 4.0, 1.0, 0.0]), np.array([2.0, 0.5, -1.0, 4.0, 1.0, 0.0], dtype=np.float32),
    np.array([2, 0, -1, 4, 1, 3], dtype=np.int64), np.array([True, False, True, True, False, True]),
    np.array([3.0, 1.0]), np.arange(12.0)[::2], np.array(2.5), np.array(7, dtype=np.int64),
]
NDARRAY_IDS = ["float64", "float32", "int64", "bool", "shorter", "strided", "0-d-float", "0-d-int"]


def stands_for(om, nd):
    return nd.item() if nd.ndim == 0 else om.Array([float(v) for v in nd.tolist()])


@pytest.mark.parametrize("op", OPERATORS, ids=OP_IDS)
@pytest.mark.parametrize("nd", NDARRAYS, ids=NDARRAY_IDS)
def test_array_with_ndarrays_on_either_side(om, op, nd):
    a = om.Array(X)
    python = stands_for(om, nd)
    for got, want in [(op(a, nd), op(a, python)), (op(nd, a), op(python, a))]:
        assert type(got).__name__ == "Array"
        assert array_values(got) == array_values(want)


@pytest.mark.parametrize("other", [np.float64(2.0), np.int64(2), np.array([1.0, 2.0, 3.0]),
                                   np.array([1, 2], dtype=np.int32)], ids=repr)
def test_array_in_place_with_numpy_operands(om, other):
    a = om.Array(X)
    view = om.Array(a)
    expected = a + other
    a += other
    assert array_values(a) == array_values(expected) == array_values(view)


@pytest.mark.parametrize("op", OPERATORS, ids=OP_IDS)
@pytest.mark.parametrize("number", [np.complex128(1 + 2j), np.complex64(1), 1j, np.array([1j, 2, 3]),
                                    np.array(1j)], ids=repr)
def test_array_refuses_complex_on_either_side(om, op, number):
    a = om.Array([1.0, 2.0, 3.0])
    with pytest.raises(TypeError, match="complex"):
        op(a, number)
    with pytest.raises(TypeError):
        op(number, a)


@pytest.mark.parametrize("other", [np.array(["a", "b"]), np.array([[1.0, 2.0]]), np.array([None, 1.0])],
                         ids=["text", "2-d", "object"])
def test_array_refuses_other_ndarrays(om, other):
    with pytest.raises(TypeError):
        om.Array([1.0, 2.0]) + other


@pytest.mark.parametrize("ufunc", [np.sin, np.sqrt, np.exp, np.negative])
def test_numpy_ufuncs_on_an_array_give_ndarrays(om, ufunc):
    values = np.array([0.25, 1.0, 2.0, 9.0])
    got = ufunc(om.Array(values.tolist()))
    assert type(got) is np.ndarray
    np.testing.assert_array_equal(got, ufunc(values))


@pytest.mark.parametrize("op", OPERATORS, ids=OP_IDS)
@pytest.mark.parametrize("number,python", SCALARS, ids=SCALAR_IDS)
def test_series_with_numpy_scalars_on_either_side(om, op, number, python):
    ts = alt(om)
    for got, want in [(op(ts, number), op(ts, python)), (op(number, ts), op(python, ts))]:
        assert type(got).__name__ == "TimeSeries"
        assert array_values(got.ydata) == array_values(want.ydata)
        assert got.xdata.to_list() == TIMES
        assert got.get_script() == want.get_script()


@pytest.mark.parametrize("op", OPERATORS, ids=OP_IDS)
@pytest.mark.parametrize("number", [np.complex128(1), np.complex64(2j), 1j], ids=repr)
def test_series_refuses_complex_on_either_side(om, op, number):
    ts = alt(om)
    with pytest.raises(TypeError, match="complex"):
        op(ts, number)
    with pytest.raises(TypeError, match="complex"):
        op(number, ts)


@pytest.mark.parametrize("op", OPERATORS, ids=OP_IDS)
@pytest.mark.parametrize("other", [np.array([1.0, 2.0, 3.0]), [1.0, 2.0, 3.0]], ids=["ndarray", "list"])
def test_series_takes_an_ndarray_as_a_list(om, op, other):
    # Neither is an operand of a series: == and != fall back to identity.
    ts = alt(om)
    for call in (lambda: op(ts, other), lambda: op(other, ts)):
        if op in (operator.eq, operator.ne):
            assert call() is (op is operator.ne)
        else:
            with pytest.raises(TypeError):
                call()


@pytest.mark.parametrize("value,expected", [
    (np.float32(1.5), (100.0, 1.5)), (np.float64(-2.25), (100.0, -2.25)), (np.int64(7), (100.0, 7.0)),
    (np.bool_(True), (100.0, 1.0)), (np.uint16(9), (100.0, 9.0)), (np.float16(0.5), (100.0, 0.5)),
    ((np.float32(5.0), np.int64(3)), (5.0, 3.0)), ((np.bool_(True), np.float64(0.25)), (1.0, 0.25)),
    ((7, "x"), (7.0, 0.0)),
], ids=repr)
def test_series_item_writes_take_numpy_scalars(om, value, expected):
    ts = alt(om)
    ts[0] = value
    assert ts[0] == expected
    a = om.Array([0.0])
    if not isinstance(value, tuple):
        a[0] = value
        assert ts[0][1] == a[0]


@pytest.mark.parametrize("value", [np.complex128(1), 1j, "1.0", [1.0], np.array([1.0])], ids=repr)
def test_series_item_writes_refuse_what_arrays_refuse(om, value):
    ts = alt(om)
    with pytest.raises(TypeError, match="Unsupported type"):
        ts[0] = value
    with pytest.raises(TypeError, match="Unsupported type"):
        om.Array([0.0])[0] = value
    assert ts[0] == (100.0, 1.0)
