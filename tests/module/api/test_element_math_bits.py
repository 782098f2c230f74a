"""The element math that runs in blocks, lanes or threads gives, bit for bit,
what one plain loop over the C library gives: pow, exp, log and the other
library functions, sqrt, avg (v[i] / n summed in index order) and the counts.
The arrays are long enough to be split into several shares, with odd lengths
so that the last share and the last lane are partial."""
import ctypes
import operator

import numpy as np
import pytest

from module_api_support import om, session_home  # noqa: F401 (fixtures)

SHARE = 1 << 18
N = 2 * SHARE + 3

_libm = ctypes.CDLL("libm.so.6")
for _name in ("pow",):
    getattr(_libm, _name).restype = ctypes.c_double
    getattr(_libm, _name).argtypes = [ctypes.c_double, ctypes.c_double]
for _name in ("exp", "log", "log10", "sqrt", "sin", "atan"):
    getattr(_libm, _name).restype = ctypes.c_double
    getattr(_libm, _name).argtypes = [ctypes.c_double]


@pytest.fixture(autouse=True)
def quiet_numpy():
    with np.errstate(all="ignore"):
        yield


def sample(n=N, seed=5):
    rng = np.random.default_rng(seed)
    v = rng.normal(scale=3.0, size=n)
    v[::7] = rng.uniform(0.0, 700.0, v[::7].size)
    v[::11] = rng.uniform(1e-300, 1e-200, v[::11].size)
    v[3::97] = np.round(v[3::97])
    specials = [np.nan, np.inf, -np.inf, -0.0, 0.0, 5e-324, 1e308, -1.0, 1.0, 2.0, 0.5]
    v[1:1 + len(specials)] = specials
    v[-len(specials):] = specials
    return v


def bits(values):
    return np.asarray(values, dtype=float).view(np.uint64)


def assert_same_bits(got, want):
    got, want = bits(got), bits(want)
    assert got.size == want.size
    differ = np.flatnonzero(got != want)
    assert differ.size == 0, f"{differ.size} elements differ, first at {differ[:5]}"


def unary_reference(name, v):
    f = getattr(_libm, name)
    return np.array([f(x) for x in v.tolist()])


@pytest.mark.parametrize("name", ["exp", "log", "log10", "sqrt", "sin", "atan"])
def test_library_functions_match_one_plain_loop(om, name):
    v = sample()
    want = unary_reference(name, v)
    assert_same_bits(getattr(om, name)(om.Array(v.tolist())).to_list(), want)
    ts = om.TimeSeries(list(range(v.size)), v.tolist())
    assert_same_bits(getattr(om, name)(ts).ydata.to_list(), want)


def pow_reference(x, y):
    return np.array([_libm.pow(a, b) for a, b in np.broadcast(x, y)])


@pytest.mark.parametrize("case", ["array-2.0", "array-0.5", "2.0-array", "arrays", "series-2.0", "in-place"])
def test_pow_matches_one_plain_loop(om, case):
    v = sample()
    w = sample(seed=9)[::-1].copy()
    a = om.Array(v.tolist())
    if case == "array-2.0":
        got, want = a ** 2.0, pow_reference(v, 2.0)
    elif case == "array-0.5":
        got, want = a ** 0.5, pow_reference(v, 0.5)
    elif case == "2.0-array":
        got, want = 2.0 ** om.Array(w.tolist()), pow_reference(2.0, w)
    elif case == "arrays":
        got, want = a ** om.Array((w / 50).tolist()), pow_reference(v, w / 50)
    elif case == "series-2.0":
        got = (om.TimeSeries(list(range(v.size)), v.tolist()) ** 2.0).ydata
        want = pow_reference(v, 2.0)
    else:
        a **= 3.0
        got, want = a, pow_reference(v, 3.0)
    assert_same_bits(got.to_list(), want)


@pytest.mark.parametrize("n", [0, 1, 2, 3, 5, 1000, 1001, N])
@pytest.mark.parametrize("kind", ["normal", "wide", "specials"])
def test_avg_sums_the_quotients_in_index_order(om, n, kind):
    v = sample(n=max(n, 16))[:n]
    if kind == "wide":
        # The order of the additions shows in the result.
        v = np.where(np.arange(n) % 3 == 0, v * 1e16, v)
    elif kind == "normal":
        v = np.nan_to_num(v, nan=1.0, posinf=2.0, neginf=-2.0)
    want = 0.0
    for x in v.tolist():
        want += x / n
    got = (om.Array(v.tolist()) if n else om.Array()).avg()
    assert_same_bits([got], [want])


COUNTS = [
    ("count_gt", (0.5,), operator.gt), ("count_lt", (-0.25,), operator.lt), ("count_eq", (0.0,), operator.eq),
    ("count_ne", (0.0,), operator.ne), ("count_ne", (float("nan"),), operator.ne),
    ("count_eq", (float("inf"),), operator.eq), ("count_gt", (float("nan"),), operator.gt),
    ("count_bt", (-1.0, 2.0), None), ("count_bt", (2.0, -1.0), None),
    ("count_bt", (float("-inf"), float("inf")), None),
]


@pytest.mark.parametrize("n", [0, 1, 2, 3, 4097, N])
@pytest.mark.parametrize("method,args,test", COUNTS, ids=[f"{m}{a}" for m, a, _ in COUNTS])
def test_counts_match_numpy(om, n, method, args, test):
    v = sample(n=max(n, 16))[:n]
    if test is None:
        lo, hi = args
        want = int(np.count_nonzero((lo < v) & (v < hi)))
    else:
        want = int(np.count_nonzero(test(v, args[0])))
    a = om.Array(v.tolist()) if n else om.Array()
    assert getattr(a, method)(*args) == want
