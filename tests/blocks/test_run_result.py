"""The block library driven from Python: a run's ombrix.Result, from_workspace
blocks naming workspace series, and the stateful blocks against the module's
functions on the same series."""
import __main__
import math

import numpy as np
import pytest


@pytest.fixture(scope="module")
def om(tmp_path_factory):
    import ombrix

    return ombrix


@pytest.fixture(scope="module")
def probe(om):
    import _blocks_probe

    return _blocks_probe


@pytest.fixture
def workspace():
    """Names bound in __main__ for one test, removed afterwards."""
    bound = {}
    yield bound
    for name in bound:
        vars(__main__).pop(name, None)


def bind(workspace, **names):
    for name, value in names.items():
        setattr(__main__, name, value)
        workspace[name] = value


def series(om, x, y):
    return om.TimeSeries([float(v) for v in x], [float(v) for v in y])


def ys(ts):
    return np.array(ts.ydata.to_list())


def xs(ts):
    return np.array(ts.xdata.to_list())


def source(block_id, expression):
    return ("from_workspace", block_id, 0, {"expression": expression})


def sink(block_id, name=None):
    return ("to_workspace", block_id, 0, {"name": name} if name else {})


def test_result_holds_one_series_per_sink_and_main_is_unchanged(om, probe):
    before = dict(vars(__main__))
    blocks = [("time", 1, 0, {}), ("poly1st", 2, 0, {"coeffA": 2.0, "coeffB": "1"}),
              sink(3, "speed out"), sink(4, "speed-out"), sink(5, "class"), sink(6, "__dict__"), sink(7, "a.b")]
    links = [(1, 2, 0, 0), (2, 3, 0, 0), (1, 4, 0, 0), (1, 5, 0, 0), (2, 6, 0, 0), (1, 7, 0, 0)]
    code, result = probe.run(blocks, links, 0.0, 1.0, 0.25)
    assert code == 0
    assert type(result) is om.Result and repr(result) == "" and result.flags == 9
    names = list(vars(result))
    assert len(names) == 5 and len(set(names)) == 5
    assert names[:2] == ["speed_out", "speed_out_1"]
    assert "class" not in names and all(n.isidentifier() for n in names)
    assert not any(n.startswith("__") and n.endswith("__") for n in names)
    assert "a_b" in names
    t = [0.0, 0.25, 0.5, 0.75, 1.0]
    for name in names:
        assert type(getattr(result, name)) is om.TimeSeries
        np.testing.assert_array_equal(xs(getattr(result, name)), t)
    np.testing.assert_array_equal(ys(result.speed_out), [2 * v + 1 for v in t])
    np.testing.assert_array_equal(ys(result.speed_out_1), t)
    assert dict(vars(__main__)) == before


def test_failed_build_gives_no_result(probe):
    code, result = probe.run([source(1, "blk_nowhere + 1"), sink(2)], [(1, 2, 0, 0)], 0.0, 1.0, 1.0)
    assert code == 13 and result is None


@pytest.mark.parametrize("expression, want", [
    ("blk_held", [1.0, 1.0, 2.0, 2.0]),          # first sample before the start, then the last at or before t
    ("blk_box.inner", [1.0, 1.0, 2.0, 2.0]),     # an attribute path
    ("2.5", [2.5] * 4),
    ("blk_gain * 2", [6.0] * 4),
])
def test_from_workspace_reads_the_workspace(om, probe, workspace, expression, want):
    class Box:
        pass

    box = Box()
    box.inner = series(om, [0.5, 2.0], [1.0, 2.0])
    bind(workspace, blk_held=box.inner, blk_box=box, blk_gain=3)
    code, result = probe.run([source(1, expression), sink(2, "out")], [(1, 2, 0, 0)], 0.0, 3.0, 1.0)
    assert code == 0
    np.testing.assert_array_equal(ys(result.out), want)


@pytest.mark.parametrize("expression, code", [("blk_missing", 13), ("'text'", 12), ("[1, 2]", 12),
                                              ("blk_list", 12)])
def test_from_workspace_refuses(om, probe, workspace, expression, code):
    bind(workspace, blk_list=[1.0, 2.0])
    got, result = probe.run([source(1, expression), sink(2)], [(1, 2, 0, 0)], 0.0, 1.0, 1.0)
    assert (got, result) == (code, None)


# ------------------------------------------------------------- oracles

N = 80
RNG = np.random.default_rng(56)
BP1 = [-1.0, 0.0, 2.0, 5.0]
BP2 = [0.0, 0.5, 3.0]
VAL = [[1.0, 2.0, -3.0], [0.0, 4.0, 8.0], [2.5, -1.0, 6.0], [10.0, 0.0, 1.0]]


def bits():
    return RNG.integers(0, 2, N).astype(float)


def levels():
    return RNG.integers(-4, 5, N) * 0.5


def words():
    return RNG.integers(-2**40, 2**40, N).astype(float)


def wide():
    return RNG.uniform(-3.0, 7.0, N)


def text(values):
    return repr([list(map(float, row)) if isinstance(row, list) else float(row) for row in values])


# kind, properties, extra blocks fed into ports 1.., the module's call
ORACLES = [
    ("debounce", {"rise": 3.0, "fall": "2"}, bits, lambda om, a, b: om.debounce(a, on=3.0, off=2.0)),
    ("debounce", {"rise": 0.0, "fall": 0.0}, bits, lambda om, a, b: om.debounce(a, on=0.0, off=0.0)),
    ("hysteresis", {"valueOn": 1.0, "valueOff": -0.5}, levels,
     lambda om, a, b: om.hysteresis(a, lower=-0.5, upper=1.0)),
    ("delta", {}, levels, lambda om, a, b: om.diff(a)),
    ("acc", {}, levels, lambda om, a, b: om.accumulate(a)),
    ("lut1d", {"bp1": text(BP1), "out": text([3.0, -1.0, 0.5, 4.0])}, wide,
     lambda om, a, b: om.lut1d(a, BP1, [3.0, -1.0, 0.5, 4.0])),
    ("lut2d", {"bp1": text(BP1), "bp2": text(BP2), "out": text(VAL)}, wide,
     lambda om, a, b: om.lut2d(a, b, BP1, BP2, VAL)),
    ("unpack", {"msb": 13.0, "lsb": 5.0, "coeffA": 0.5, "coeffB": -3.0}, words,
     lambda om, a, b: om.unpack(a, msb=13, lsb=5, gain=0.5, bias=-3.0, type="USGN")),
]


@pytest.mark.parametrize("kind, props, draw, call", ORACLES, ids=[f"{o[0]}{i}" for i, o in enumerate(ORACLES)])
def test_block_matches_the_module_function(om, probe, workspace, kind, props, draw, call):
    x = np.arange(N, dtype=float)
    a = series(om, x, draw())
    b = series(om, x, RNG.uniform(-0.5, 3.5, N))
    bind(workspace, blk_a=a, blk_b=b)
    blocks = [source(1, "blk_a"), source(2, "blk_b"), ("constant", 3, 0, {"expression": 0.0}),
              (kind, 10, 0, props), sink(30, "out")]
    links = [(1, 10, 0, 0), (10, 30, 0, 0)]
    if kind == "lut2d":
        links.append((2, 10, 0, 1))
    if kind == "acc":
        links += [(3, 10, 0, 1), (3, 10, 0, 2)]
    code, result = probe.run(blocks, links, 0.0, float(N - 1), 1.0)
    assert code == 0
    want = call(om, a, b)
    np.testing.assert_array_equal(xs(result.out), xs(want))
    np.testing.assert_array_equal(ys(result.out), ys(want))
    assert not math.isnan(ys(result.out).sum())


def test_runs_from_other_threads(om, probe, workspace):
    import threading

    bind(workspace, blk_t=series(om, [0.0, 1.0, 2.0], [5.0, 6.0, 7.0]))
    got = {}

    def work(k):
        got[k] = probe.run([source(1, "blk_t"), ("poly1st", 2, 0, {"coeffA": float(k), "coeffB": 0.0}),
                            sink(3, "out")], [(1, 2, 0, 0), (2, 3, 0, 0)], 0.0, 2.0, 1.0)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    for k in range(4):
        code, result = got[k]
        assert code == 0
        np.testing.assert_array_equal(ys(result.out), [5.0 * k, 6.0 * k, 7.0 * k])
