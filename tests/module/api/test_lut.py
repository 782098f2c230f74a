"""ombrix.lut1d, ombrix.lut2d and ombrix.insight. Table lookups are checked
against numpy.interp (clip), the linear end-segment formula (extend) and
scipy's RegularGridInterpolator; insight against a plain Python loop over the
same samples."""
import math
import sys

import numpy as np
import pandas as pd
import pytest
from scipy.interpolate import RegularGridInterpolator

from module_api_support import om, probe, session_home  # noqa: F401

# ---------------------------------------------------------------- helpers


def series(om, x, y):
    return om.TimeSeries([float(v) for v in x], [float(v) for v in y])


def values(ts):
    return np.array(ts.xdata.to_list()), np.array(ts.ydata.to_list())


def extend_1d(bp, val, x):
    """The table's end segments continued linearly on both sides."""
    bp, val, x = np.asarray(bp, float), np.asarray(val, float), np.asarray(x, float)
    j = np.clip(np.searchsorted(bp, x, "right") - 1, 0, len(bp) - 2)
    return val[j] + (val[j + 1] - val[j]) * (x - bp[j]) / (bp[j + 1] - bp[j])


def at(x, y, t):
    """Value of the first sample at or after t, else of the last one."""
    return np.asarray(y)[np.searchsorted(x, t, "left").clip(max=len(x) - 1)]


def g_list(vs):
    return "[" + ",".join(f"{float(v):g}" for v in vs) + "]"


# ---------------------------------------------------------------- lut1d

TABLES_1D = [
    ([0, 1], [0, 10]),
    ([-2.0, 0.5, 1.0, 7.25], [3.0, -1.0, 4.0, 4.0]),
    ([1e-3, 2e-3, 1.0, 1e3], [1e6, -1e6, 0.0, 5.5]),
    ([0, 1, 2, 3, 4], [0, 1, 4, 9, 16]),
]
INPUT_Y = [-10.0, -2.0, -1.0, 0.0, 0.0005, 0.25, 0.5, 0.999, 1.0, 1.5, 2.0, 3.99, 4.0, 7.25, 9.0, 1e4, math.nan]


@pytest.mark.parametrize("bp, val", TABLES_1D)
@pytest.mark.parametrize("clip", [True, False])
def test_lut1d_against_references(om, bp, val, clip):
    x = np.arange(len(INPUT_Y)) * 0.1
    src = series(om, x, INPUT_Y)
    r = om.lut1d(src, bp=bp, val=val, clip=clip)
    rx, ry = values(r)
    want = np.interp(INPUT_Y, bp, val) if clip else extend_1d(bp, val, INPUT_Y)
    np.testing.assert_array_equal(rx, x)
    np.testing.assert_allclose(ry, want, rtol=1e-12, atol=1e-9)
    assert np.isnan(ry[-1])
    # The source is left as it was.
    np.testing.assert_array_equal(values(src)[1], INPUT_Y)


@pytest.mark.parametrize("y, clip, want", [(0.5, True, 5), (0.5, False, 5), (2, True, 10), (2, False, 20),
                                           (-1, True, 0), (-1, False, -10)])
def test_lut1d_two_point_table(om, y, clip, want):
    r = om.lut1d(series(om, [0.0], [y]), [0, 1], [0, 10], clip)
    assert values(r)[1].tolist() == [want]


@pytest.mark.parametrize(
    "bp, val, want_bp",
    [
        ([0, 1], [0, 10], [0.0, 1.0]),
        ([False, True], [np.int64(3), np.float32(0.5)], [0.0, 1.0]),
        ([np.float64(0.25), 2**40], [np.int32(-7), 1e200], [0.25, 2.0**40]),
    ],
    ids=["int", "bool-and-numpy", "numpy-and-large"],
)
def test_lut1d_elements_by_number_value(om, bp, val, want_bp):
    src = series(om, [0, 1, 2], [want_bp[0], (want_bp[0] + want_bp[1]) / 2, want_bp[1]])
    r = om.lut1d(src, bp, val)
    want = np.interp(values(src)[1], want_bp, [float(v) for v in val])
    np.testing.assert_allclose(values(r)[1], want, rtol=1e-12)


def test_lut1d_name(om):
    src = series(om, [0, 1], [0, 1])
    bp, val = [0, 1e-7, 2.5, 123456789], [-0.0, 1, 1e20, 3.25]
    r = om.lut1d(src, bp, val, clip=False)
    want = f"ombrix.lut1d({src.get_script()}, bp={g_list(bp)}, val={g_list(val)}, clip=False)"
    assert r.get_script() == want
    assert want.endswith("bp=[0,1e-07,2.5,1.23457e+08], val=[-0,1,1e+20,3.25], clip=False)")
    r = om.lut1d(src, [0, 1], [0, 10])
    assert r.get_script() == f"ombrix.lut1d({src.get_script()}, bp=[0,1], val=[0,10], clip=True)"


def test_lut1d_of_a_series_without_data(om):
    src = om.TimeSeries("speed")
    r = om.lut1d(src, [0, 1], [0, 10])
    assert len(r) == 0


# ---------------------------------------------------------------- lut2d

BP1 = [-1.0, 0.0, 2.0, 5.0]
BP2 = [0.0, 0.5, 3.0]
VAL = [[1.0, 2.0, -3.0], [0.0, 4.0, 8.0], [2.5, -1.0, 6.0], [10.0, 0.0, 1.0]]


def lut2d_reference(x1, y1, x2, y2, bp1, bp2, val, clip):
    t = np.union1d(x1, x2)
    u, v = at(x1, y1, t), at(x2, y2, t)
    if clip:
        u, v = np.clip(u, bp1[0], bp1[-1]), np.clip(v, bp2[0], bp2[-1])
    grid = RegularGridInterpolator((bp1, bp2), np.array(val), method="linear", bounds_error=False, fill_value=None)
    return t, grid(np.column_stack([u, v]))


@pytest.mark.parametrize("clip", [True, False])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_lut2d_against_regular_grid(om, clip, seed):
    rng = np.random.default_rng(seed)
    x1 = np.sort(rng.choice(np.arange(0, 60) * 0.25, 30, replace=False))
    x2 = np.sort(rng.choice(np.arange(0, 60) * 0.25, 25, replace=False))
    y1 = rng.uniform(-3, 7, x1.size)
    y2 = rng.uniform(-1, 4, x2.size)
    y1[:3] = BP1[:3]  # exact breakpoints too
    r = om.lut2d(series(om, x1, y1), series(om, x2, y2), BP1, BP2, VAL, clip)
    t, want = lut2d_reference(x1, y1, x2, y2, BP1, BP2, VAL, clip)
    rx, ry = values(r)
    np.testing.assert_array_equal(rx, t)
    np.testing.assert_allclose(ry, want, rtol=1e-12, atol=1e-12)


def test_lut2d_uses_the_next_later_or_last_sample(om):
    # f(u, v) = 10 u + v is reproduced exactly, so the output shows which
    # sample of each input was taken at each time.
    in1 = series(om, [0, 2], [1, 3])
    in2 = series(om, [1, 3, 4], [0.5, 0.25, 0.125])
    r = om.lut2d(in1=in1, in2=in2, bp1=[0, 100], bp2=[0, 100], val=[[0, 100], [1000, 1100]], clip=False)
    x, y = values(r)
    assert x.tolist() == [0, 1, 2, 3, 4]
    np.testing.assert_allclose(y, [10.5, 30.5, 30.25, 30.25, 30.125], rtol=1e-12)


def test_lut2d_name(om):
    in1, in2 = series(om, [0], [0]), series(om, [0], [0])
    r = om.lut2d(in1, in2, [1, 2.5], [0, 1, 2], [[1, 2, 3], [4, 5e-9, 6]], clip=False)
    assert r.get_script() == (f"ombrix.lut2d(in1={in1.get_script()}, in2={in2.get_script()}, bp1=[1,2.5], "
                              f"bp2=[0,1,2], val=[[1,2,3],[4,5e-09,6]], clip=False)")
    r = om.lut2d(in1, in2, [0, 1], [0, 1], [[1, 2], [3, 4]])
    assert r.get_script().endswith("val=[[1,2],[3,4]], clip=True)")


# ---------------------------------------------------------------- errors

LISTS = "Breakpoints and output values must be lists"
SAME = "Breakpoints and output values must have the same length"
ROWS = r"Breakpoints 1 \(rows\) and output values must have the same length"
COLS = r"Breakpoints 2 \(columns\) and output values must have the same length"
OF_LISTS = "Output values must be a list of lists"
NUMBERS = "Breakpoints and output values must hold numbers, not 'str'"
TWO = "must hold at least 2 values"
ASCENDING = "must be finite and strictly ascending"

ERRORS_1D = [
    ((0, 1), [0, 1], TypeError, LISTS),
    ([0, 1], np.array([0.0, 1.0]), TypeError, LISTS),
    ([0, 1, 2], [0, 1], ValueError, SAME),
    ([], [], ValueError, "Breakpoints " + TWO),
    ([0], [5], ValueError, "Breakpoints " + TWO),
    ([1, 0], [0, 1], ValueError, "Breakpoints " + ASCENDING),
    ([0, 1, 1], [0, 1, 2], ValueError, ASCENDING),
    ([0, math.nan], [0, 1], ValueError, ASCENDING),
    ([-math.inf, 0], [0, 1], ValueError, ASCENDING),
    ([0, "1"], [0, 1], TypeError, NUMBERS),
    ([0, 1], [0, "x"], TypeError, NUMBERS),
    ([0, 1], [None, 1], TypeError, "must hold numbers, not 'NoneType'"),
    ([0, 1], [0, 10**400], OverflowError, "too large"),
]


@pytest.mark.parametrize("bp, val, exc, text", ERRORS_1D)
def test_lut1d_errors(om, bp, val, exc, text):
    src = series(om, [0, 1], [0, 1])
    with pytest.raises(exc, match=text):
        om.lut1d(src, bp, val)
    # The table is read before the series is looked at.
    with pytest.raises(exc, match=text):
        om.lut1d("not a series", bp, val)


ERRORS_2D = [
    ((0, 1), [0, 1], [[0, 1], [0, 1]], TypeError, LISTS),
    ([0, 1], [0, 1], ([0, 1], [0, 1]), TypeError, LISTS),
    ([0, 1, 2], [0, 1, 2], [[1, 2, 3], [4, 5, 6]], ValueError, ROWS),
    ([0, 1], [0, 1, 2], [[1, 2, 3], (4, 5, 6)], TypeError, OF_LISTS),
    ([0, 1], [0, 1, 2], [[1, 2, 3], [4, 5]], ValueError, COLS),
    ([0, 1], [0, 1, 2], [[1, 2, 3], [4, "5", 6]], TypeError, NUMBERS),
    ([0], [0, 1], [[1, 2]], ValueError, r"Breakpoints 1 \(rows\) " + TWO),
    ([0, 1], [0], [[1], [2]], ValueError, r"Breakpoints 2 \(columns\) " + TWO),
    ([], [], [], ValueError, TWO),
    ([0, 1], [2, 1], [[1, 2], [3, 4]], ValueError, r"Breakpoints 2 \(columns\) " + ASCENDING),
    ([0, math.inf], [0, 1], [[1, 2], [3, 4]], ValueError, r"Breakpoints 1 \(rows\) " + ASCENDING),
]


@pytest.mark.parametrize("bp1, bp2, val, exc, text", ERRORS_2D)
def test_lut2d_errors(om, bp1, bp2, val, exc, text):
    a = series(om, [0, 1], [0, 1])
    with pytest.raises(exc, match=text):
        om.lut2d(a, a, bp1, bp2, val)
    with pytest.raises(exc, match=text):
        om.lut2d(None, 1, bp1, bp2, val)


@pytest.mark.parametrize(
    "first, second, exc, text",
    [
        ("a", None, TypeError, "Argument must be a ombrix.TimeSeries object"),
        (None, "a", TypeError, "Argument must be a ombrix.TimeSeries object"),
        ("not loadable", None, TypeError, "Argument must be a ombrix.TimeSeries object"),
        (None, "not loadable", Exception, "ombrix.TimeSeries object is not loadable"),
        ("not loadable", "ok", Exception, "ombrix.TimeSeries object is not loadable"),
        ("empty", "ok", ValueError, "ombrix.TimeSeries object has no samples"),
    ],
)
def test_lut2d_series_checks(om, tmp_path, first, second, exc, text):
    path = tmp_path / "one.csv"
    pd.DataFrame({"t": [0.0, 1.0], "v": [1.0, 2.0]}).to_csv(path, index=False)
    c = om.Container(path=str(path))
    c.v.flags &= ~0x80
    kinds = {"ok": series(om, [0], [0]), "not loadable": c.v, "empty": om.TimeSeries("speed"), "a": "a",
             None: None}
    # in2 is checked even when in1 failed; the later error is the one raised.
    with pytest.raises(exc, match=text):
        om.lut2d(kinds[first], kinds[second], [0, 1], [0, 1], [[0, 1], [2, 3]])


def test_series_check_of_lut1d(om):
    with pytest.raises(TypeError, match="Argument must be a ombrix.TimeSeries object"):
        om.lut1d(om.Array([1.0]), [0, 1], [0, 1])
    with pytest.raises(TypeError):
        om.lut1d(series(om, [0], [0]), [0, 1])  # val missing: the parser's own error


def test_references_come_back(om):
    src = series(om, [0, 1, 2], [0, 1, 2])
    bp, val = [0.0, 1.0], [0.0, 10.0]
    before = [sys.getrefcount(o) for o in (src, bp, val, bp[0], val[1])]
    for _ in range(20):
        om.lut1d(src, bp, val)
        om.lut2d(src, src, bp, bp, [val, val])
        with pytest.raises(ValueError):
            om.lut1d(src, bp, [1.0])
        with pytest.raises(TypeError):
            om.lut2d(src, src, bp, bp, [val, (1, 2)])
    assert [sys.getrefcount(o) for o in (src, bp, val, bp[0], val[1])] == before


@pytest.mark.parametrize(
    "name, call",
    [
        ("lut1d", lambda om, s: om.lut1d(s, [0, 1], [0, 1])),
        ("lut2d", lambda om, s: om.lut2d(s, s, [0, 1], [0, 1], [[0, 1], [0, 1]])),
        ("insight", lambda om, s: om.insight(s, None)),
    ],
)
def test_realtime_refusal(om, probe, name, call):
    s = series(om, [0, 1], [0, 1])
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match=f"Function '{name}' cannot be used while there's an active "
                                               "real-time data connection"):
            call(om, s)
    finally:
        probe.set_online(False)


# ---------------------------------------------------------------- insight


def edges_of(x, y):
    return [x[i] for i in range(1, len(y)) if y[i - 1] == 0.0 and y[i] != 0.0]


def insight_reference(name, x, y, edges, window):
    """The scan written out plainly: offsets from the first edge, a crossing
    that must repeat at the same offset before every later edge."""
    x, y, n, out = list(x), list(y), len(x), []

    def index(t):
        i = int(np.searchsorted(x, t, "left"))
        return min(i, n - 1)

    i0 = index(edges[0])
    for k in range(1, i0 + 1):
        j = i0 - k
        d = edges[0] - x[j]
        if not d < window:
            return out
        a, b = y[j], y[j + 1]
        if a > b:
            down = True
        elif b > a:
            down = False
        else:
            continue
        held = True
        for e in edges[1:]:
            i = index(e - d)
            if not e - x[i] < window:
                return out
            if i + 1 >= n:
                held = False
            elif down:
                held = y[i] >= a and y[i + 1] < a
            else:
                held = y[i] <= a and y[i + 1] > a
            if not held:
                break
        if held:
            way = "decreased to below" if down else "increased to above"
            out.append(f"{name}, {d:g} seconds before every occurrence, {way} {a:g}.")
    return out


STEP = 0.5
T = np.arange(0, 30, STEP)
EDGES = [5.0, 12.0, 19.0]


def pulses(width):
    """1.0 on [e, e + width) for every edge, and on the tail of the one before
    the data starts, so the event starts non-zero."""
    y = np.zeros_like(T)
    for e in [EDGES[0] - 7.0] + EDGES:
        y[(T >= e) & (T < e + width)] = 1.0
    return y


def dips(level, low, before, edges=EDGES):
    """level everywhere, low on (e - before, e] for every edge."""
    y = np.full_like(T, level)
    for e in edges:
        y[(T > e - before) & (T <= e)] = low
    return y


POOL = {
    "event": pulses(3.0),
    "temp": dips(10.0, 2.0, 2.0),
    "pressure": dips(1.0, 4.0, 1.0),
    "missing": dips(10.0, 2.0, 2.0, EDGES[:2]),
    "flat": np.full_like(T, 3.0),
}


# What the event reports when scanned against itself: its own edge one step
# before, and the fall of the pulse that ends before the first edge.
SELF = [
    "event, 0.5 seconds before every occurrence, increased to above 0.",
    "event, 4.5 seconds before every occurrence, decreased to below 1.",
]


def write_pool(tmp_path, columns, t=T, name="pool.csv"):
    path = tmp_path / name
    pd.DataFrame({"time": t, **columns}).to_csv(path, index=False)
    return om_container(path)


def om_container(path):
    import ombrix

    return ombrix.Container(path=str(path))


def printed(capsys):
    return [line for line in capsys.readouterr().out.splitlines() if line]


def test_insight_finds_repeated_crossings(om, tmp_path, capsys):
    c = write_pool(tmp_path, POOL)
    capsys.readouterr()
    assert om.insight(c.event, c) is None
    lines = printed(capsys)
    assert sorted(lines) == [
        "pressure, 1 seconds before every occurrence, increased to above 1.",
        "temp, 2 seconds before every occurrence, decreased to below 10.",
    ]
    edges = edges_of(T, POOL["event"])
    assert edges == EDGES  # the non-zero first sample is no edge
    want = [line for name, y in POOL.items() if name != "event"
            for line in insight_reference(name, T, y, edges, 10.0)]
    assert sorted(lines) == sorted(want)
    # The event is not scanned against itself, though it would report.
    assert insight_reference("event", T, POOL["event"], edges, 10.0) == SELF


@pytest.mark.parametrize("window, want", [
    (10.0, {"temp": 1, "pressure": 1}),
    (2.0, {"pressure": 1}),  # d must stay below the window
    (1.0, {}),
    (0.0, {}),
    (-5.0, {}),
])
def test_insight_window(om, tmp_path, capsys, window, want):
    c = write_pool(tmp_path, POOL)
    capsys.readouterr()
    om.insight(event=c.event, pool=c, window=window)
    got = {}
    for line in printed(capsys):
        name = line.split(",")[0]
        got[name] = got.get(name, 0) + 1
    assert got == want


@pytest.mark.parametrize("seed", [3, 4, 5, 6])
def test_insight_against_reference_loop(om, tmp_path, capsys, seed):
    rng = np.random.default_rng(seed)
    t = np.arange(0, 40, 0.25)
    event = np.zeros_like(t)
    for e in (8.0, 17.0, 26.0, 35.0):
        event[(t >= e) & (t < e + 1.0)] = 1.0
    columns = {"event": event}
    for k in range(4):
        # Few levels on a slow random walk, so crossings often repeat.
        columns[f"s{k}"] = np.repeat(rng.integers(0, 3, t.size // 4), 4).astype(float)
    c = write_pool(tmp_path, columns, t=t)
    capsys.readouterr()
    om.insight(c.event, c, 6.0)
    edges = edges_of(t, event)
    want = [line for name, y in columns.items() if name != "event"
            for line in insight_reference(name, t, y, edges, 6.0)]
    assert sorted(printed(capsys)) == sorted(want)


def test_insight_last_sample_has_no_successor(om, tmp_path, capsys):
    # The series ends exactly where the last edge's offset points: that
    # sample has nothing after it, so the crossing is not confirmed there.
    t = np.arange(0, 20, 1.0)
    event = np.zeros_like(t)
    event[[4, 10]] = 1.0
    ending = np.full_like(t, 5.0)
    ending[[3, 9]] = 1.0  # 5 -> 1 between 2 and 3 s before the first edge
    ending = ending[:9]  # ends at 8 s = 10 - 2: its last sample
    p1 = tmp_path / "event.csv"
    pd.DataFrame({"time": t, "event": event}).to_csv(p1, index=False)
    p2 = tmp_path / "ending.csv"
    pd.DataFrame({"time": t[:9], "ending": ending}).to_csv(p2, index=False)
    ev = om_container(p1)
    pool = om_container(p2)
    edges = edges_of(t, event)
    assert edges == [4.0, 10.0]
    assert insight_reference("ending", t[:9], ending, edges, 10.0) == []
    capsys.readouterr()
    assert om.insight(ev.event, pool) is None
    assert printed(capsys) == []
    # With one more sample the same crossing is found.
    longer = np.append(ending, 1.0)
    p3 = tmp_path / "longer.csv"
    pd.DataFrame({"time": t[:10], "ending": longer}).to_csv(p3, index=False)
    om.insight(ev.event, om_container(p3))
    assert printed(capsys) == ["ending, 2 seconds before every occurrence, decreased to below 5."]


def test_insight_passes_over_unloadable_series(om, tmp_path, capsys):
    c = write_pool(tmp_path, POOL)
    c.temp.flags &= ~0x80
    capsys.readouterr()
    assert om.insight(c.event, c) is None
    assert printed(capsys) == ["pressure, 1 seconds before every occurrence, increased to above 1."]


def test_insight_event_from_elsewhere(om, tmp_path, capsys):
    c = write_pool(tmp_path, POOL)
    ev = series(om, T, POOL["event"])
    capsys.readouterr()
    om.insight(ev, c)
    lines = printed(capsys)
    assert sorted(lines) == sorted(SELF + [
        "pressure, 1 seconds before every occurrence, increased to above 1.",
        "temp, 2 seconds before every occurrence, decreased to below 10.",
    ])


@pytest.mark.parametrize("y", [
    [0, 0, 0],
    [1, 0, 1],  # starts non-zero: one edge only
    [0, 2, 3, 4],
    [0, 1, 1, 0, 0],
])
def test_insight_needs_two_edges(om, tmp_path, capsys, y):
    c = write_pool(tmp_path, POOL)
    ev = series(om, range(len(y)), y)
    with pytest.raises(Exception, match="There must be at least two rising edge moments in the 'Event' object"):
        om.insight(ev, c)


def test_insight_nan_after_zero_is_an_edge(om, tmp_path, capsys):
    c = write_pool(tmp_path, {"flat": np.full_like(T, 1.0)})
    assert om.insight(series(om, [0, 1, 2, 3], [0, math.nan, 0, 1]), c) is None


@pytest.mark.parametrize("event, pool, text", [
    ("array", "container", "'Event' must be a ombrix.TimeSeries object"),
    ("none", "container", "'Event' must be a ombrix.TimeSeries object"),
    ("series", "series", "'Pool' must be a ombrix.Container object"),
    ("series", "dict", "'Pool' must be a ombrix.Container object"),
])
def test_insight_argument_types(om, tmp_path, event, pool, text):
    c = write_pool(tmp_path, POOL)
    kinds = {"array": om.Array([0.0, 1.0]), "none": None, "series": c.temp, "container": c, "dict": {}}
    with pytest.raises(TypeError, match=text):
        om.insight(kinds[event], kinds[pool])


def test_insight_event_that_cannot_load(om, tmp_path):
    c = write_pool(tmp_path, POOL)
    c.event.flags &= ~0x80
    with pytest.raises(Exception, match="ombrix.TimeSeries object is not loadable"):
        om.insight(c.event, c)
