"""The element math functions on arrays and series, against the C library
through Python's math module (the same libm, so results are bit-exact)."""
import decimal
import math

import numpy as np
import pytest

from module_api_support import om, probe, session_home  # noqa: F401

NAMES = ["cos", "sin", "tan", "cosd", "sind", "tand", "acos", "asin", "atan", "acosd", "asind", "atand",
         "ceil", "floor", "round", "trunc", "exp", "sqrt", "log", "log10"]


def half_up(x):
    # Doubles from 2**52 on are whole numbers already.
    if not math.isfinite(x) or abs(x) >= 2.0**52:
        return x
    r = float(decimal.Decimal(x).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP))
    return math.copysign(r, x)


def guarded(f):
    def g(x):
        try:
            return f(x)
        except ValueError:
            return math.nan
        except OverflowError:
            return math.inf
    return g


def log_ref(f):
    # libm: log of 0 is -inf, of a negative number NaN.
    def g(x):
        if x == 0.0:
            return -math.inf
        if x < 0.0 or math.isnan(x):
            return math.nan
        return f(x)
    return g


def rounding(f):
    # numpy's rounding functions are exact and keep the sign of a zero result.
    return lambda x: float(f(np.float64(x)))


# Degree forms multiply first and divide second (not numpy's deg2rad).
REFERENCE = {
    "cos": guarded(math.cos), "sin": guarded(math.sin), "tan": guarded(math.tan),
    "cosd": guarded(lambda x: math.cos(x * math.pi / 180)),
    "sind": guarded(lambda x: math.sin(x * math.pi / 180)),
    "tand": guarded(lambda x: math.tan(x * math.pi / 180)),
    "acos": guarded(math.acos), "asin": guarded(math.asin), "atan": guarded(math.atan),
    "acosd": guarded(lambda x: math.acos(x) * 180 / math.pi),
    "asind": guarded(lambda x: math.asin(x) * 180 / math.pi),
    "atand": guarded(lambda x: math.atan(x) * 180 / math.pi),
    "ceil": rounding(np.ceil), "floor": rounding(np.floor), "round": half_up, "trunc": rounding(np.trunc),
    "exp": guarded(math.exp), "sqrt": guarded(math.sqrt),
    "log": log_ref(math.log), "log10": log_ref(math.log10),
}

INPUTS = [0.0, -0.0, 0.5, -0.5, 1.5, -2.5, 1.0, -1.0, 0.3, -0.7, 2.0, 45.0, 90.0, 180.0, -1.7, 1e-300,
          710.0, -800.0, 1e300, math.inf, -math.inf, math.nan]


def same(got, want):
    got = np.asarray(got, dtype=float)
    want = np.asarray(want, dtype=float)
    np.testing.assert_array_equal(got, want)
    # -0.0 versus 0.0 matters for trunc, ceil and round (a NaN's sign does not).
    numbers = ~np.isnan(want)
    np.testing.assert_array_equal(np.signbit(got[numbers]), np.signbit(want[numbers]))


@pytest.mark.parametrize("name", NAMES)
def test_each_function_on_an_array(om, name):
    want = [REFERENCE[name](x) for x in INPUTS]
    got = getattr(om, name)(om.Array(INPUTS)).to_list()
    same(got, want)  # the same libm calls in the same order


@pytest.mark.parametrize("name", NAMES)
def test_each_function_on_a_series(om, name):
    x = [float(i) for i in range(len(INPUTS))]
    ts = om.TimeSeries(x, INPUTS)
    r = getattr(om, name)(ts)
    assert type(r) is om.TimeSeries
    assert r.xdata.to_list() == x
    same(r.ydata.to_list(), [REFERENCE[name](v) for v in INPUTS])
    assert r.get_script() == f"ombrix.{name}({ts.get_script()})"
    assert ts.ydata.to_list()[:3] == INPUTS[:3]  # the operand is untouched


@pytest.mark.parametrize(
    "name, values, expected",
    [
        ("cosd", [0, 90, 180], [1, 6.123233995736766e-17, -1]),
        ("acosd", [1, 0, -1], [0, 90, 180]),
        # Halfway cases go away from zero (numpy rounds them to even).
        ("round", [0.5, -0.5, 1.5, 2.5], [1, -1, 2, 3]),
        ("trunc", [-1.7], [-1]),
        ("sqrt", [-1.0, 4.0], [math.nan, 2.0]),
        ("log", [0.0], [-math.inf]),
        ("acos", [2.0], [math.nan]),
    ],
)
def test_documented_values(om, name, values, expected):
    same(getattr(om, name)(om.Array([float(v) for v in values])).to_list(), expected)


def test_numpy_agrees_within_an_ulp(om):
    v = np.random.default_rng(3).uniform(-10, 10, 1000)
    a = om.Array([float(t) for t in v])
    for name, ref in [("sin", np.sin), ("cos", np.cos), ("exp", np.exp), ("atan", np.arctan)]:
        np.testing.assert_array_max_ulp(np.array(getattr(om, name)(a).to_list()), ref(v), maxulp=2)


def test_nested_names(om):
    ts = om.TimeSeries([0.0, 1.0], [1.0, 4.0])
    r = om.sqrt(om.log(ts))
    assert r.get_script() == f"ombrix.sqrt(ombrix.log({ts.get_script()}))"


@pytest.mark.parametrize(
    "args, error, text",
    [
        ((4,), TypeError, "Argument must be either ombrix.Array or ombrix.TimeSeries"),
        (("x",), TypeError, "Argument must be either ombrix.Array or ombrix.TimeSeries"),
        ((None,), TypeError, "Argument must be either ombrix.Array or ombrix.TimeSeries"),
        ((), ValueError, r"Function 'common_unary' takes 1 arguments \(0 given\)"),
        ((1.0, 2.0), ValueError, r"Function 'common_unary' takes 1 arguments \(2 given\)"),
    ],
)
def test_refusals(om, args, error, text):
    with pytest.raises(error, match=text):
        om.sqrt(*args)


def test_keywords_are_refused(om):
    with pytest.raises(TypeError):
        om.cos(om.Array([1.0]), x=1)


def test_series_without_data_gives_an_empty_series(om):
    ts = om.TimeSeries("speed")
    r = om.cos(ts)
    assert len(r) == 0
    assert r.get_script() == f"ombrix.cos({ts.get_script()})"


@pytest.mark.parametrize("name", NAMES)
def test_realtime_refusal(om, probe, name):
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match="Function 'common_unary' cannot be used while there's an active "
                                               "real-time data connection"):
            getattr(om, name)(om.Array([1.0]))
    finally:
        probe.set_online(False)
