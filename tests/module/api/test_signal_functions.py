"""The signal functions against numpy/scipy on the same data, against plain
loops for the stateful ones, and on their documented edge values."""
import math

import numpy as np
import pytest
from scipy.integrate import cumulative_trapezoid
from scipy.signal import lfilter

from module_api_support import om, probe, session_home  # noqa: F401

NAN = math.nan
INF = math.inf

RNG = np.random.default_rng(11)
# Irregular ascending times, values of both signs.
X = np.cumsum(RNG.uniform(0.05, 0.2, 400))
Y = RNG.standard_normal(400) * 10.0


def series(om, x, y):
    return om.TimeSeries([float(v) for v in x], [float(v) for v in y])


def xs(ts):
    return np.array(ts.xdata.to_list())


def ys(ts):
    return np.array(ts.ydata.to_list())


def same(got, want):
    np.testing.assert_array_equal(np.asarray(got, dtype=float), np.asarray(want, dtype=float))


def first_then(first, rest):
    return np.concatenate([[first], rest])


def period_of(x):
    return float(np.median(np.diff(x[:10]))) if len(x) >= 10 else float(x[1] - x[0])


def lowpass_ref(x, y, tau):
    a = period_of(x) / (period_of(x) + tau)
    return lfilter([a], [1.0, a - 1.0], y, zi=[(1.0 - a) * y[0]])[0]


def highpass_ref(x, y, tau):
    a = tau / (period_of(x) + tau)
    # out[0] = a * y[0] + zi must equal y[0].
    return lfilter([a, -a], [1.0, -a], y, zi=[(1.0 - a) * y[0]])[0]


def integral_ref(x, y):
    r = cumulative_trapezoid(y, x, initial=0)
    r[0] = r[1]
    return r


# case, function, keywords, reference, exact
ORACLES = [
    ("derivative", "derivative", {}, lambda x, y: first_then(0.0, np.diff(y) / np.diff(x)), True),
    ("diff", "diff", {}, lambda x, y: np.diff(y, prepend=0.0), True),
    ("accumulate", "accumulate", {}, lambda x, y: np.cumsum(y), False),
    ("integral", "integral", {}, integral_ref, False),
    ("frequency", "estimate_sampling_frequency", {}, lambda x, y: first_then(0.0, 1.0 / np.diff(x)), True),
    ("period", "estimate_sampling_period", {}, lambda x, y: first_then(0.0, np.diff(x)), True),
    ("lowpass", "lowpass", {"tau": 0.7}, lambda x, y: lowpass_ref(x, y, 0.7), False),
    ("highpass", "highpass", {"tau": 0.7}, lambda x, y: highpass_ref(x, y, 0.7), False),
    ("lowpass_tau0", "lowpass", {"tau": 0.0}, lambda x, y: y, False),
    ("clamp", "clamp", {"lower": -3.0, "upper": 4.5}, lambda x, y: np.clip(y, -3.0, 4.5), True),
    ("clamp_upper_only", "clamp", {"upper": 1.0}, lambda x, y: np.minimum(y, 1.0), True),
]


@pytest.mark.parametrize("n", [400, 9, 2])
@pytest.mark.parametrize("case, name, kwargs, ref, exact", ORACLES, ids=[o[0] for o in ORACLES])
def test_against_numpy(om, case, name, kwargs, ref, exact, n):
    x, y = X[:n], Y[:n]
    ts = series(om, x, y)
    r = getattr(om, name)(ts, **kwargs)
    assert type(r) is om.TimeSeries
    same(xs(r), x)
    if exact:
        same(ys(r), ref(x, y))
    else:
        np.testing.assert_allclose(ys(r), ref(x, y), rtol=1e-12, atol=1e-12 * np.abs(y).max())
    same(ys(ts), y)  # the input is untouched


def test_filters_use_the_median_period_of_the_first_ten_stamps(om):
    # One long gap among the first ten and a different pace later on.
    x = np.array([0.0, 1.0, 2.0, 3.0, 50.0, 51.0, 52.0, 53.0, 54.0, 55.0, 55.5, 56.0, 56.5])
    y = np.arange(len(x), dtype=float) ** 2
    np.testing.assert_allclose(ys(om.lowpass(series(om, x, y), tau=2.0)), lowpass_ref(x, y, 2.0), rtol=1e-13)
    np.testing.assert_allclose(ys(om.highpass(series(om, x, y), tau=2.0)), highpass_ref(x, y, 2.0), rtol=1e-13)


def test_lerp_is_exact_at_the_ends_and_linear_between(om):
    t = np.array([0.0, 1.0, 0.25, 0.5, -1.0, 2.0, 0.1])
    for a, b in [(0.1, 0.7), (-3.0, 5.0), (2.0, -8.0), (1e16, 1.0)]:
        r = ys(om.lerp(series(om, range(len(t)), t), a=a, b=b))
        assert r[0] == a and r[1] == b
        np.testing.assert_allclose(r, a + t * (b - a), rtol=1e-15, atol=1e-15 * abs(b - a))
    assert om.lerp(series(om, [0.0], [0.5]), a=1.0, b=3.0).get_script().endswith(", a=1, b=3)")


def test_lerp_is_monotonic(om):
    t = np.linspace(-0.5, 1.5, 2001)
    r = ys(om.lerp(series(om, range(len(t)), t), a=0.3, b=0.30000000000000004))
    assert np.all(np.diff(r) >= 0)


# function, keywords, x, y, expected y
EDGES = [
    ("derivative", {}, [0, 1, 2], [5, 6, 8], [0, 1, 2]),
    ("diff", {}, [0, 1, 2], [5, 6, 8], [5, 1, 2]),
    ("accumulate", {}, [0, 1, 2], [5, 6, 8], [5, 11, 19]),
    ("integral", {}, [0, 1, 2], [1, 1, 1], [1, 1, 2]),
    ("integral", {}, [3], [7], [0]),
    ("lowpass", {"tau": 1.0}, [0, 1], [4, 0], [4, 2]),
    ("highpass", {"tau": 1.0}, [0, 1], [4, 0], [4, 0]),
    ("lowpass", {"tau": 1.0}, [0], [4], [4]),
    ("estimate_sampling_period", {}, [0, 1, 1, 0.5], [0, 0, 0, 0], [0, 1, 0, -0.5]),
    ("estimate_sampling_frequency", {}, [0, 2, 2], [0, 0, 0], [0, 0.5, INF]),
    ("derivative", {}, [0, 1, 1, 1], [0, 1, 2, 2], [0, 1, INF, NAN]),
    ("clamp", {}, [0, 1, 2, 3], [-INF, 5, NAN, INF], [-INF, 5, NAN, INF]),
    ("clamp", {"lower": 0.0, "upper": 1.0}, [0, 1, 2, 3], [-2, 0.5, NAN, 7], [0, 0.5, NAN, 1]),
    # lower above upper: the upper test comes first
    ("clamp", {"lower": 5.0, "upper": 1.0}, [0, 1, 2], [0, 3, 9], [5, 1, 1]),
    ("hysteresis", {"lower": 0.0, "upper": 1.0}, [0, 1, 2, 3, 4], [0.5, 2, 0.5, -1, 0.5], [0, 1, 1, 0, 0]),
    ("hysteresis", {"lower": 0.0, "upper": 1.0}, [0, 1, 2, 3], [2, NAN, 1, 0], [1, 1, 1, 1]),
    ("hysteresis", {"lower": 5.0, "upper": 1.0}, [0, 1], [3, 7], [0, 1]),
    ("debounce", {}, [0, 1, 2, 3], [0, 1, 1, 0], [0, 1, 1, 0]),
    ("debounce", {}, [0, 1, 2], [1, 1, NAN], [0, 1, 1]),
    ("debounce", {"on": 2.0}, list(range(8, 15)), [0, 0, 1, 1, 1, 1, 1], [0, 0, 0, 0, 1, 1, 1]),
    ("debounce", {"off": 2.0}, list(range(6)), [0, 1, 0, 0, 0, 0], [0, 1, 1, 1, 0, 0]),
    ("debounce", {"on": 1.0}, [0, 1, 2], [1, 1, 1], [0, 1, 1]),  # on at the start counts from x[0]
    ("in_range", {"pers": 1.0}, [0, 0.5, 0.9, 1, 2.5], [9, 9, 9, 9, 9], [0, 0, 0, 1, 1]),
    ("in_range", {"lower": 0.0, "upper": 2.0, "pers": 1.0},
     [0, 1, 2, 3, 4, 5], [1, 5, 1, 1, NAN, 1], [0, 0, 0, 1, 1, 1]),
    ("in_range", {"lower": 0.0, "upper": 2.0, "pers": 0.5}, [10, 11, 11.5], [3, 1, 1], [0, 1, 1]),
    ("stale", {"pers": 0.0}, [0, 1, 2, 3], [1, 2, NAN, 4], [1, 1, 1, 1]),
    ("stale", {"pers": 2.0}, [0, 1, 2, 3, 4, 5], [1, 1, 1, 2, 2, 2], [0, 0, 1, 0, 1, 1]),
    ("stale", {"pers": 2.0}, [0, 1, 2, 3, 4], [1, 1, NAN, NAN, 1], [0, 0, 0, 0, 0]),
    ("lerp", {"a": 1.0, "b": 3.0}, [0, 1, 2], [0, 0.5, 1], [1, 2, 3]),
]


@pytest.mark.parametrize("name, kwargs, x, y, expected", EDGES)
def test_edge_values(om, name, kwargs, x, y, expected):
    same(ys(getattr(om, name)(series(om, x, y), **kwargs)), expected)


def stale_walk(x, y, p):
    n = len(y)
    out = [0.0] * n
    i = 0
    while i < n and p > x[i]:
        i += 1
    for i in range(i, n):
        if p <= 0:
            out[i] = 1.0
            continue
        same_value = y[i] == y[i]
        j = i - 1
        while same_value and j >= 0 and x[i] - x[j] < p:
            same_value = y[j] == y[i]
            j -= 1
        out[i] = 1.0 if same_value else 0.0
    return out


def in_range_loop(x, y, p, lower, upper):
    out, t_out, warm = [], -INF, True
    for xi, yi in zip(x, y):
        warm = warm and p > xi
        if yi < lower or yi > upper:
            t_out = xi
        out.append(0.0 if warm or not xi - t_out > p else 1.0)
    return out


def debounce_loop(x, y, on, off):
    out, t_on, t_off = [0.0], x[0], x[0]
    for i in range(1, len(y)):
        if y[i] != 0:
            t_on = x[i] if y[i - 1] == 0 else t_on
            out.append(1.0 if x[i] - t_on >= on else 0.0)
        elif y[i - 1] != 0:
            t_off = x[i]
            out.append(1.0 if off > 0 else 0.0)
        else:
            out.append(1.0 if off > x[i] - t_off else 0.0)
    return out


def hysteresis_loop(y, lower, upper):
    out, s = [], 0.0
    for v in y:
        s = 1.0 if v > upper else s
        s = 0.0 if v < lower else s
        out.append(s)
    return out


def runs(rng, n, values):
    v = rng.choice(values, size=n)
    return np.repeat(v, rng.integers(1, 8, size=n))[:n]


def stamps(kind, rng, n):
    x = np.cumsum(rng.choice([0.0, 0.25, 0.5, 1.0], size=n))
    if kind == "falling":
        x[n // 3:n // 3 + 5] -= 4.0
    if kind == "nan":
        x[rng.choice(n, 6, replace=False)] = NAN
    if kind == "inf":
        x[-4:] = INF
        x[n // 2] = -INF
    return x


@pytest.mark.parametrize("kind", ["ascending", "falling", "nan", "inf"])
@pytest.mark.parametrize("pers", [0.0, -1.0, 0.3, 1.0, 3.0, 7.5, 1e9, INF, NAN])
def test_stateful_kernels_against_loops(om, kind, pers):
    rng = np.random.default_rng(int(pers * 10) % 97 if math.isfinite(pers) else 5)
    n = 300
    x = stamps(kind, rng, n)
    y = runs(rng, n, [0.0, 1.0, 2.0, -0.0, NAN])
    ts = series(om, x, y)
    x, y = x.tolist(), y.tolist()
    same(ys(om.stale(ts, pers=pers)), stale_walk(x, y, pers))
    same(ys(om.in_range(ts, lower=0.5, upper=1.5, pers=pers)), in_range_loop(x, y, pers, 0.5, 1.5))
    same(ys(om.debounce(ts, on=pers, off=pers / 2)), debounce_loop(x, y, pers, pers / 2))
    same(ys(om.hysteresis(ts, lower=0.5, upper=pers)), hysteresis_loop(y, 0.5, pers))


def test_stale_with_a_long_persistence_matches_the_walk(om):
    rng = np.random.default_rng(2)
    x = np.arange(20000) * 0.001
    y = runs(rng, 20000, [1.0, 2.0, 3.0])
    y[5000:9000] = 4.0
    r = ys(om.stale(series(om, x, y), pers=2.5))
    same(r, stale_walk(x.tolist(), y.tolist(), 2.5))
    assert r[7490] == 0.0 and r[7510] == 1.0


OPS = {"eq": np.equal, "ne": np.not_equal, "lt": np.less, "le": np.less_equal, "gt": np.greater,
       "ge": np.greater_equal}


@pytest.mark.parametrize("op1, op2, lim1, lim2", [
    ("le", "ge", -INF, INF),
    ("GT", "ge", 5.0, INF),
    ("lt", "Gt", -1.0, 1.0),
    ("eq", "ne", 2.0, 2.0),
    ("ne", "lt", NAN, 0.0),
    ("what", "LE", 2.0, -3.0),  # an unknown name compares as "eq"
    ("ge", "le", 0.0, 0.0),
])
def test_drop_against_masks(om, op1, op2, lim1, lim2):
    x = np.arange(40, dtype=float)
    y = RNG.choice([-INF, -3.0, -1.0, 0.0, 2.0, 5.0, 7.0, NAN, INF], size=40)
    r = om.drop(series(om, x, y), lim1=lim1, lim2=lim2, op1=op1, op2=op2)
    f1 = OPS.get(op1.lower(), np.equal)
    f2 = OPS.get(op2.lower(), np.equal)
    keep = ~(f1(y, lim1) | f2(y, lim2))
    same(xs(r), x[keep])
    same(ys(r), y[keep])
    assert r.get_script().endswith(f", lim1={lim1:g}, lim2={lim2:g}, op1='{op1}', op2='{op2}')")


def test_drop_defaults_remove_only_infinities(om):
    ts = series(om, [0, 1, 2, 3, 4], [1, INF, NAN, -INF, 2])
    r = om.drop(ts)
    same(xs(r), [0, 2, 4])
    same(ys(r), [1, NAN, 2])
    assert len(r) == 3
    assert len(ts) == 5


def unpack_ref(values, msb, lsb, base, res, off, kind):
    v = np.array(values, dtype=np.int64).view(np.uint64)
    m, l = np.uint64(msb - base), np.uint64(lsb - base)
    one = np.uint64(1)

    def mask(k):
        return np.uint64(0xFFFFFFFFFFFFFFFF) if int(k) >= 64 else (one << np.uint64(k)) - one

    if kind == "SGN":
        mag = ((v & mask(m)) >> l).astype(float)
        return (mag * res + off) * np.where((v >> m) & one, -1.0, 1.0)
    if kind == "2C":
        s = (((v & mask(m)) >> l) - ((v & (one << m)) >> l)).view(np.int64)
        return s.astype(float) * res + off
    u = (v & mask(m + one)) >> l
    if kind == "BCD":
        total = np.zeros(len(v))
        for k in range(16):
            total += ((u >> np.uint64(4 * k)) & np.uint64(0xF)).astype(float) * 10.0**k
        return total * res + off
    return u.astype(float) * res + off


UNPACK_VALUES = [int(v) for v in RNG.integers(-2**40, 2**40, size=200)] + [0, -1, 255, 128, 4660, 2**52, -2**52]


@pytest.mark.parametrize("kind", ["USGN", "SGN", "2C", "BCD", "odd"])
@pytest.mark.parametrize("msb, lsb, base", [(7, 0, 0), (15, 4, 0), (8, 1, 1), (40, 33, 3), (63, 0, 0), (70, 10, 7),
                                            (5, 5, 0)])
def test_unpack_against_numpy(om, kind, msb, lsb, base):
    ts = series(om, range(len(UNPACK_VALUES)), UNPACK_VALUES)
    r = om.unpack(ts, msb=msb, lsb=lsb, base=base, resolution=0.5, offset=-3.0, type=kind)
    want = unpack_ref(UNPACK_VALUES, msb, lsb, base, 0.5, -3.0, kind if kind != "odd" else "USGN")
    same(ys(r), want)
    assert r.get_script() == (f"ombrix.unpack({ts.get_script()}, msb={msb}, lsb={lsb}, base={base}, gain=0.5, "
                              f"bias=-3, type='{kind}')")


@pytest.mark.parametrize("kwargs, values, expected", [
    ({"type": "usgn", "msb": 3}, [0xAB], [0xB]),
    ({"type": "2C", "msb": 7}, [255, 128, 127], [-1, -128, 127]),
    ({"type": "BCD", "msb": 15}, [4660, 0xA0], [1234, 100]),
    ({"type": "SGN", "msb": 7}, [129, 1], [-1, 1]),
    ({"type": "sgn", "msb": 7, "offset": 2.0}, [129], [-3]),  # the offset is added before the sign
    ({"msb": 7, "resolution": 3.0, "gain": 2.0}, [5], [10]),
    ({"msb": 7, "gain": 2.0, "resolution": 3.0}, [5], [10]),  # keyword order, not call order, decides
    ({"msb": 7, "offset": 1.0, "bias": 4.0}, [5], [9]),
    ({"msb": 8, "lsb": 1, "base": 1}, [0x1FF], [0xFF]),
    ({"msb": 3}, [-1.9, 7.9, -0.5], [15, 7, 0]),  # truncation toward zero, then the bit pattern
    ({"msb": 63}, [2.0**63, 2.0**64 - 2048, 2.0**64, -2.0**63, -2.0**63 - 4096],
     [2.0**63, 2.0**64 - 2048, NAN, 2.0**63, NAN]),
    ({"msb": 7}, [NAN, INF, -INF], [NAN, NAN, NAN]),
])
def test_unpack_values(om, kwargs, values, expected):
    same(ys(om.unpack(series(om, range(len(values)), values), **kwargs)), expected)


def test_unpack_name_shows_the_raw_positions(om):
    ts = series(om, [0], [3])
    r = om.unpack(ts, msb=8, lsb=1, base=1, gain=2, bias=1, type="bcd")
    assert r.get_script() == f"ombrix.unpack({ts.get_script()}, msb=8, lsb=1, base=1, gain=2, bias=1, type='bcd')"


@pytest.mark.parametrize("kwargs, error, text", [
    ({"msb": 3, "lsb": 4}, ValueError, "LSB must be smaller than MSB"),
    ({"msb": 4, "lsb": 2, "base": 3}, ValueError, "Inconsistent BASE value"),
    ({"msb": 64}, ValueError, "MSB must be at most 63 bits above BASE"),
    ({"msb": 2**64 + 3}, OverflowError, None),
    ({"msb": -1}, OverflowError, None),
    ({"base": -1}, OverflowError, None),
    ({"msb": 1.5}, TypeError, None),
    ({"type": 3}, TypeError, None),
])
def test_unpack_refusals(om, kwargs, error, text):
    with pytest.raises(error, match=text):
        om.unpack(series(om, [0], [1]), **kwargs)


@pytest.mark.parametrize("a, b, kwargs, expected, unit", [
    ([350, 10, 0, 180], [10, 350, 180, 0], {}, [-20, 20, -180, -180], "deg"),
    ([350, 10], [10, 350], {"type": "RAD"}, [-20, 20], "deg"),
    ([350, 10], [10, 350], {"type": "degrees"}, [-20, 20], "deg"),
    ([6.0, 0.5], [0.5, 6.0], {"type": "rad"}, None, "rad"),
])
def test_angular_distance(om, a, b, kwargs, expected, unit):
    sa, sb = series(om, range(len(a)), a), series(om, range(len(b)), b)
    r = om.angular_distance(sa, sb, **kwargs)
    period = 360.0 if unit == "deg" else 2 * math.pi
    want = np.fmod(np.array(a) - np.array(b) + period / 2, period) - period / 2
    want = np.where(want < -period / 2, want + period, want)
    same(ys(r), want)
    if expected is not None:
        same(ys(r), expected)
        same(ys(r), ((np.array(a) - np.array(b) + 180) % 360) - 180)
    assert r.get_script() == f"ombrix.angular_distance({sa.get_script()}, {sb.get_script()}, type='{unit}')"


def test_angular_distance_holds_each_series_on_the_merged_axis(om):
    sa = series(om, [0, 2, 4], [350, 90, 180])
    sb = series(om, [1, 4], [10, 270])
    r = om.angular_distance(sa, sb)
    same(xs(r), [0, 1, 2, 4])
    same(ys(r), [-20, -20, 80, -90])


@pytest.mark.parametrize("args", [(1.0, 2.0), ("ts", None)])
def test_angular_distance_refuses_other_objects(om, args):
    with pytest.raises(TypeError, match="Arguments must be a ombrix.TimeSeries object"):
        om.angular_distance(series(om, [0], [1]), *args[:1])
    with pytest.raises(TypeError, match="Arguments must be a ombrix.TimeSeries object"):
        om.angular_distance(args[0], series(om, [0], [1]))


# name, keywords (beyond the series), extra text of the name
GENERIC = [
    ("derivative", {}, ""),
    ("integral", {}, ""),
    ("diff", {}, ""),
    ("accumulate", {}, ""),
    ("estimate_sampling_frequency", {}, ""),
    ("estimate_sampling_period", {}, ""),
    ("unpack", {}, ", msb=0, lsb=0, base=0, gain=1, bias=0, type='USGN'"),
    ("debounce", {}, ", on=0, off=0"),
    ("hysteresis", {}, ", lower=0, upper=0"),
    ("clamp", {}, ", lower=-inf, upper=inf"),
    ("drop", {}, ", lim1=-inf, lim2=inf, op1='le', op2='ge'"),
    ("in_range", {}, ", lower=-inf, upper=inf, pers=0"),
    ("stale", {"pers": 1.5}, ", pers=1.5"),
    ("lowpass", {"tau": 0.5}, ", tau=0.5"),
    ("highpass", {"tau": 2e-7}, ", tau=2e-07"),
    ("lerp", {"a": 1.0, "b": -2.5}, ", a=1, b=-2.5"),
]
GENERIC_IDS = [g[0] for g in GENERIC]
POSITIONAL = GENERIC_IDS[:6]


@pytest.mark.parametrize("name, kwargs, extra", GENERIC, ids=GENERIC_IDS)
def test_result_names(om, name, kwargs, extra):
    ts = series(om, [0, 1, 2], [1, 2, 3])
    r = getattr(om, name)(ts, **kwargs)
    assert r.get_script() == f"ombrix.{name}({ts.get_script()}{extra})"
    assert r is not ts and r.get_script() != ts.get_script()


@pytest.mark.parametrize("name, kwargs, extra", GENERIC, ids=GENERIC_IDS)
def test_series_without_samples_gives_an_empty_result(om, name, kwargs, extra):
    r = getattr(om, name)(om.TimeSeries("speed"), **kwargs)
    assert len(r) == 0
    assert r.xdata.to_list() == [] and r.ydata.to_list() == []


@pytest.mark.parametrize("name", POSITIONAL)
def test_positional_function_uses_the_first_series(om, name):
    a = series(om, [0, 1, 2], [1, 4, 9])
    b = series(om, [0, 1, 2], [0, 0, 0])
    same(ys(getattr(om, name)(a, b)), ys(getattr(om, name)(a)))


@pytest.mark.parametrize("name", POSITIONAL)
def test_positional_refusals(om, name):
    f = getattr(om, name)
    with pytest.raises(ValueError, match="Function takes at least one argument"):
        f()
    with pytest.raises(TypeError, match="Argument must be a ombrix.TimeSeries object"):
        f(om.Array([1.0]))
    with pytest.raises(TypeError):
        f(series(om, [0], [1]), extra=1)


@pytest.mark.parametrize("name, kwargs, extra", GENERIC[6:], ids=GENERIC_IDS[6:])
def test_keyword_refusals(om, name, kwargs, extra):
    f = getattr(om, name)
    with pytest.raises(TypeError, match="Argument must be a ombrix.TimeSeries object"):
        f(3.0, **kwargs)
    with pytest.raises(TypeError):
        f(series=series(om, [0], [1]), **kwargs)  # the series is positional only
    with pytest.raises(TypeError):
        f(series(om, [0], [1]), nothing=1.0, **kwargs)


@pytest.mark.parametrize("name", ["stale", "lowpass", "highpass", "lerp"])
def test_required_parameters(om, name):
    with pytest.raises(TypeError):
        getattr(om, name)(series(om, [0], [1]))


@pytest.mark.parametrize("name", ["lowpass", "highpass"])
@pytest.mark.parametrize("tau", [-0.5, -INF, NAN])
def test_filters_refuse_a_negative_time_constant(om, name, tau):
    with pytest.raises(ValueError, match=r"Time constant \(tau\) must be zero or positive"):
        getattr(om, name)(series(om, [0, 1], [1, 2]), tau=tau)


def test_short_x_is_padded_and_never_read_past_its_end(om):
    ts = series(om, [0, 1, 2, 3], [1, 2, 3, 4])
    ts.xdata = om.Array([0.0, 1.0])
    r = om.estimate_sampling_period(ts)
    same(xs(r), [0, 1, 0, 0])
    same(ys(r), [0, 1, -1, 0])


@pytest.mark.parametrize("name, kwargs, extra", GENERIC, ids=GENERIC_IDS)
def test_realtime_refusal(om, probe, name, kwargs, extra):
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match="Function 'builtin_generic' cannot be used while there's an active "
                                               "real-time data connection"):
            getattr(om, name)(series(om, [0], [1]), **kwargs)
        if name not in POSITIONAL:
            # Arguments are parsed before the connection is looked at.
            with pytest.raises(TypeError):
                getattr(om, name)(series(om, [0], [1]), nothing=1, **kwargs)
    finally:
        probe.set_online(False)


def test_angular_distance_realtime_refusal(om, probe):
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match="Function 'binary_op' cannot be used"):
            om.angular_distance(series(om, [0], [1]), series(om, [0], [2]))
    finally:
        probe.set_online(False)
