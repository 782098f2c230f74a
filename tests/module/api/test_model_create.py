"""Model.create: every block kind with its properties, port counts and data,
the refusals, and models made only from Python run against the module's own
functions."""
import re

import numpy as np
import pytest

from model_files import block, link, write_model
from module_api_support import djb2, om, session_home  # noqa: F401 (fixtures)

TEXT, U32, DOUBLE = 14, 8, 12


@pytest.fixture(scope="module")
def probe(om):
    import _blocks_probe

    return _blocks_probe


def series(om, x, y):
    return om.TimeSeries([float(v) for v in x], [float(v) for v in y])


def ys(ts):
    return np.array(ts.ydata.to_list())


# (kind, keywords) -> (inports, outports, properties as {key: (var kind, value)})
KIND_CASES = [
    *[(k, {}, 1, 1, {}) for k in ("abs", "acos", "asin", "atan", "cos", "delta", "log", "max", "memory", "min", "not",
                                  "sin", "sqrt", "tan")],
    ("lut1d", {"bp1": [0, 1], "out": [0, 2]}, 1, 1, {}),
    ("lut2d", {"bp1": [0, 1], "bp2": [0, 1, 2], "out": [[0, 1, 2], [3, 4, 5]]}, 2, 1, {}),
    *[(k, {}, 3, 1, {}) for k in ("acc", "clamp", "if")],
    *[(k, {}, 2, 1, {}) for k in ("add", "multiply", "subtract", "divide", "mod", "pow")],
    ("switch", {}, 3, 1, {}),
    ("cast", {"type": "int8"}, 1, 1, {"type": (TEXT, "int8")}),
    ("constant", {"expression": 2.5}, 0, 1, {"expression": (DOUBLE, 2.5)}),
    ("debounce", {"rise": 1.0}, 1, 1, {"fall": (DOUBLE, 0.0), "rise": (DOUBLE, 1.0)}),
    ("display", {}, 1, 0, {}),
    ("enable", {}, 0, 0, {}),
    ("subsys", {}, 0, 0, {}),
    ("from", {"target": "a"}, 0, 1, {"target": (TEXT, "a")}),
    ("goto", {"target": "é ü"}, 1, 0, {"target": (TEXT, "é ü")}),
    ("hysteresis", {"valueOn": 2.0, "valueOff": -1.0}, 1, 1, {"valueOff": (DOUBLE, -1.0), "valueOn": (DOUBLE, 2.0)}),
    ("inport", {"portNumber": 3}, 0, 1, {"portNumber": (U32, 3)}),
    ("outport", {}, 1, 0, {"portNumber": (U32, 0)}),
    ("lerp", {"coeffA": 1.0, "coeffB": 2.0}, 1, 1, {"coeffA": (DOUBLE, 1.0), "coeffB": (DOUBLE, 2.0)}),
    ("poly1st", {"coeffB": -3.0}, 1, 1, {"coeffA": (DOUBLE, 0.0), "coeffB": (DOUBLE, -3.0)}),
    ("logical", {"operator": "and", "inportCount": 4}, 4, 1, {"operator": (TEXT, "and")}),
    ("relational", {"operator": "lt"}, 2, 1, {"operator": (TEXT, "lt")}),
    ("random", {"max": 2.0, "seed": 4294967295}, 0, 1,
     {"max": (DOUBLE, 2.0), "min": (DOUBLE, 0.0), "seed": (U32, 4294967295)}),
    ("sinewave", {}, 0, 1, {"frequency": (DOUBLE, 0.0), "phase": (DOUBLE, 0.0)}),
    (
        "squarewave",
        {"timeOn": 1.0, "timeOff": 2.0, "valueOn": 3.0, "valueOff": 4.0},
        0,
        1,
        {"timeOff": (DOUBLE, 2.0), "timeOn": (DOUBLE, 1.0), "valueOff": (DOUBLE, 4.0), "valueOn": (DOUBLE, 3.0)},
    ),
    ("step", {"stepTime": 0.5, "finalValue": 1.0}, 0, 1,
     {"initialValue": (DOUBLE, 0.0), "finalValue": (DOUBLE, 1.0), "stepTime": (DOUBLE, 0.5)}),
    ("time", {}, 0, 1, {}),
    ("to_workspace", {}, 1, 0, {}),
    ("unpack", {"msb": 7, "lsb": 2}, 1, 1,
     {"lsb": (U32, 2), "msb": (U32, 7), "coeffA": (DOUBLE, 0.0), "coeffB": (DOUBLE, 0.0)}),
    # Port counts asked for.
    ("add", {"inportCount": 5}, 5, 1, {}),
    ("add", {"inportCount": 8}, 8, 1, {}),
    ("add", {"inportCount": 1}, 2, 1, {}),
    ("if", {"inportCount": 1}, 3, 1, {}),
    ("switch", {"inportCount": 2}, 3, 1, {}),
    ("switch", {"inportCount": 6}, 6, 1, {}),
    ("abs", {"inportCount": 0}, 1, 1, {}),
    # outportCount and the keywords of other kinds change nothing.
    ("abs", {"outportCount": 5, "frequency": 3.0, "target": "x", "bp1": 7}, 1, 1, {}),
    ("time", {"outportCount": 0}, 0, 1, {}),
    ("to_workspace", {"outportCount": 3}, 1, 0, {}),
    ("cast", {"type": ""}, 1, 1, {"type": (TEXT, "")}),
]

KIND_NAMES = sorted({c[0] for c in KIND_CASES} | {"from_workspace", "refsys"})


def test_the_table_covers_every_kind():
    assert len(KIND_NAMES) == 50


@pytest.mark.parametrize("kind,keywords,n_in,n_out,properties", KIND_CASES)
def test_kind_table(om, probe, kind, keywords, n_in, n_out, properties):
    m = om.Model()
    block_id = m.create(kind, **keywords)
    assert type(block_id) is int and block_id > 0
    assert repr(m) == "2 blocks"
    d = probe.describe(m, block_id)
    assert d["type"] == kind and d["parent"] == 0
    assert (d["n_in"], d["n_out"]) == (n_in, n_out)
    assert d["properties"] == properties
    assert re.fullmatch(re.escape(kind) + r"\d+", d["name"])
    if kind not in ("subsys", "enable"):
        assert (m.get("inportCount", block_id), m.get("outportCount", block_id)) == (n_in, n_out)


def test_names_parents_and_counters(om, probe):
    m = om.Model()
    named = m.create("time", name="clock", parent=77)
    d = probe.describe(m, named)
    assert d["name"] == "clock" and d["parent"] == 77
    assert probe.describe(m, m.create("time", name=""))["name"] == ""
    first = probe.describe(m, m.create("sinewave"))["name"]
    k = int(first[len("sinewave"):])
    other = om.Model()
    assert probe.describe(other, other.create("time"))["name"] == f"time{k + 1}"
    with pytest.raises(ValueError, match="^Unknown type 'nonsense'$"):
        m.create("nonsense")
    with pytest.raises(ValueError):
        m.create("nonsense", name="named")  # named: no counter drawn
    assert probe.describe(m, m.create("time"))["name"] == f"time{k + 3}"


def test_ids_are_fresh(om):
    m = om.Model()
    ids = {m.create("time") for _ in range(50)}
    assert len(ids) == 50 and 0 not in ids
    assert repr(m) == "51 blocks"


REFUSALS = [
    # (kind, keywords, exception, text)
    ("add", {"inportCount": 9}, ValueError, "Block cannot have more than 8 inports"),
    ("switch", {"inportCount": 9}, ValueError, "Block cannot have more than 8 inports"),
    ("to_workspace", {"inportCount": 2}, ValueError, "Block cannot have more than 1 inports"),
    ("divide", {"inportCount": 3}, ValueError, "Block cannot have more than 2 inports"),
    ("clamp", {"inportCount": 4}, ValueError, "Block cannot have more than 3 inports"),
    ("constant", {"inportCount": 1}, ValueError, "Block cannot have more than 0 inports"),
    ("subsys", {"inportCount": 1}, ValueError, "Block cannot have more than 0 inports"),
    ("add", {"inportCount": -1}, ValueError, "Argument 'inportCount' must be between 0 and 4294967295"),
    ("add", {"inportCount": 2**32}, ValueError, "Argument 'inportCount' must be between 0 and 4294967295"),
    ("add", {"inportCount": 2**70}, ValueError, "Argument 'inportCount' must be between 0 and 4294967295"),
    ("unpack", {"msb": -1}, ValueError, "Argument 'msb' must be between 0 and 4294967295"),
    ("unpack", {"lsb": -5}, ValueError, "Argument 'lsb' must be between 0 and 4294967295"),
    ("random", {"seed": -1}, ValueError, "Argument 'seed' must be between 0 and 4294967295"),
    ("inport", {"portNumber": -1}, ValueError, "Argument 'portNumber' must be between 0 and 4294967295"),
    ("add", {"inportCount": 2.0}, TypeError, None),
    ("add", {"inportCount": "2"}, TypeError, None),
    ("cast", {}, ValueError, "Argument 'type' cannot be empty"),
    ("from", {}, ValueError, "Argument 'target' cannot be empty"),
    ("goto", {}, ValueError, "Argument 'target' cannot be empty"),
    ("logical", {}, ValueError, "Argument 'operator' cannot be empty"),
    ("relational", {}, ValueError, "Argument 'operator' cannot be empty"),
    ("refsys", {}, ValueError, "Argument 'path' cannot be empty"),
    ("", {}, ValueError, "Unknown type ''"),
    ("Abs", {}, ValueError, "Unknown type 'Abs'"),
    ("subsystem", {}, ValueError, "Unknown type 'subsystem'"),
    ("3sQebec", {}, ValueError, "Unknown type '3sQebec'"),  # the name hash of "abs"
    ("lut1d", {}, TypeError, "Breakpoints and output values must be lists"),
    ("lut1d", {"bp1": [0, 1], "out": [1, 2, 3]}, ValueError, "Breakpoints and output values must have the same length"),
    ("lut1d", {"bp1": (0, 1), "out": [1, 2]}, TypeError, "Breakpoints and output values must be lists"),
    ("lut2d", {"bp1": [0, 1], "bp2": [0, 1], "out": [1, 2]}, TypeError, "Output values must be a list of lists"),
    ("lut2d", {"bp1": [0, 1], "out": [[1, 2], [3, 4]]}, TypeError, "Breakpoints and output values must be lists"),
    ("from_workspace", {}, ValueError, "Missing ombrix.TimeSeries object"),
    ("from_workspace", {"obj": [1.0, 2.0]}, TypeError, "Argument must be a ombrix.TimeSeries object"),
    ("time", {"name": 5}, TypeError, None),
    ("time", {"name": "a\0b"}, ValueError, None),
    ("time", {"parent": "0"}, TypeError, None),
    ("time", {"frequency": "1"}, TypeError, None),
    ("time", {"nonsense": 1}, TypeError, None),
]


@pytest.mark.parametrize("kind,keywords,exc,text", REFUSALS)
def test_refusals_insert_nothing(om, kind, keywords, exc, text):
    m = om.Model()
    with pytest.raises(exc) as caught:
        m.create(kind, **keywords)
    assert type(caught.value) is exc
    if text is not None:
        assert str(caught.value) == text
    assert repr(m) == "1 blocks"


def test_kind_is_positional_only(om):
    with pytest.raises(TypeError):
        om.Model().create(kind="time")
    with pytest.raises(TypeError):
        om.Model().create()


def test_from_workspace_with_a_container(om, tmp_path):
    path = tmp_path / "data.csv"
    path.write_text("t,a\n0,1\n1,2\n")
    with pytest.raises(TypeError, match="^Argument must be a ombrix.TimeSeries object$"):
        om.Model().create("from_workspace", obj=om.Container(path=str(path)))


def test_kind_names_have_distinct_hashes():
    assert len({djb2(k) for k in KIND_NAMES}) == 50
    assert djb2("3sQebec") == djb2("abs")


# --- the kinds' data ----------------------------------------------------------


def test_tables_are_handed_to_the_block(om, probe):
    m = om.Model()
    d = probe.describe(m, m.create("lut1d", bp1=[0, 1, 2], out=[5, 6, 8]))
    assert d["table"] == ([0.0, 1.0, 2.0], [], [5.0, 6.0, 8.0])
    d = probe.describe(m, m.create("lut2d", bp1=[0, 1], bp2=[10, 20, 30], out=[[1, 2, 3], [4, 5, 6]]))
    assert d["table"] == ([0.0, 1.0], [10.0, 20.0, 30.0], [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])


def test_from_workspace_shares_the_series_buffers(om, probe):
    s = series(om, [0, 1, 2], [10, 20, 30])
    m = om.Model()
    block_id = m.create("from_workspace", obj=s)
    assert probe.describe(m, block_id)["series"] == ([0.0, 1.0, 2.0], [10.0, 20.0, 30.0])
    s.ydata[1] = 99.0
    assert probe.describe(m, block_id)["series"][1] == [10.0, 99.0, 30.0]
    del s
    assert probe.describe(m, block_id)["series"][1] == [10.0, 99.0, 30.0]


def test_refsys_reads_its_model_under_new_ids(om, probe, tmp_path):
    inner = write_model(
        tmp_path / "inner.json",
        [block("inport", 1, portNumber=0), block("poly1st", 2, coeffA=2.0, coeffB=1.0),
         block("outport", 3, portNumber=0)],
        [link(1, 2), link(2, 3)],
    )
    m = om.Model()
    ref = m.create("refsys", path=inner)
    assert repr(m) == "5 blocks, 2 tiers"
    assert probe.describe(m, ref)["properties"] == {"path": (TEXT, inner)}
    assert probe.describe(m, 1) is None  # the file's ids are renewed
    again = m.create("refsys", path=inner)
    assert again != ref and repr(m) == "9 blocks, 2 tiers"


@pytest.mark.parametrize(
    "label,content",
    [("missing", None), ("not JSON", "{"), ("self reference", "self")],
)
def test_refsys_with_a_bad_file(om, tmp_path, label, content):
    path = tmp_path / "ref.json"
    if content == "self":
        write_model(path, [block("refsys", 2, path=str(path))])
    elif content is not None:
        path.write_text(content)
    m = om.Model()
    with pytest.raises(Exception) as caught:
        m.create("refsys", path=str(path))
    assert type(caught.value) is Exception and str(caught.value) == f"Error loading file '{path}'"
    assert repr(m) == "1 blocks"


# --- models made only from Python ---------------------------------------------


def test_python_made_model_runs_like_the_module_functions(om, tmp_path):
    t = np.arange(11) * 0.1
    s = series(om, t, np.cos(3 * t) * 2.0)
    inner = write_model(
        tmp_path / "gain.json",
        [block("inport", 1, portNumber=0), block("poly1st", 2, coeffA=3.0, coeffB=-1.0),
         block("outport", 3, portNumber=0)],
        [link(1, 2), link(2, 3)],
    )
    m = om.Model()
    m.set(ti=0.0, tf=1.0, ts=0.1)
    src = m.create("from_workspace", obj=s)
    lerp = m.create("lerp", coeffA=-1.0, coeffB=4.0)
    lut = m.create("lut1d", bp1=[-2.0, 0.0, 2.0], out=[10.0, 0.0, 5.0])
    sub = m.create("subsys", name="inner")
    sub_in = m.create("inport", parent=sub, portNumber=0)
    sub_abs = m.create("abs", parent=sub)
    sub_out = m.create("outport", parent=sub, portNumber=0)
    ref = m.create("refsys", path=inner)
    sine = m.create("sinewave", frequency=2.0, phase=90.0)
    sinks = {name: m.create("to_workspace", name=name) for name in ("lerped", "looked", "absolute", "gained", "wave")}
    wires = [(src, lerp), (lerp, sinks["lerped"]), (src, lut), (lut, sinks["looked"]), (src, sub), (sub_in, sub_abs),
             (sub_abs, sub_out), (sub, sinks["absolute"]), (src, ref), (ref, sinks["gained"]), (sine, sinks["wave"])]
    for a, b in wires:
        m.link(a, b, 0, 0)
    assert m.validate() is None
    assert repr(m) == "18 blocks, 2 tiers"
    r = m.run()
    assert sorted(vars(r)) == ["absolute", "gained", "lerped", "looked", "wave"]
    np.testing.assert_allclose(np.array(r.lerped.xdata.to_list()), t)
    np.testing.assert_allclose(ys(r.lerped), ys(om.lerp(s, -1.0, 4.0)), rtol=1e-12, atol=1e-12)
    looked = om.lut1d(s, bp=[-2.0, 0.0, 2.0], val=[10.0, 0.0, 5.0])
    np.testing.assert_allclose(ys(r.looked), ys(looked), rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(ys(r.absolute), np.abs(ys(s)), rtol=0, atol=0)
    np.testing.assert_allclose(ys(r.gained), 3.0 * ys(s) - 1.0, rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(ys(r.wave), np.cos(2 * np.pi * 2.0 * t), atol=1e-12)


def test_python_made_lut2d_runs_like_the_module_function(om):
    t = np.arange(6) * 0.2
    a = series(om, t, [0.0, 0.3, 0.6, 1.0, 1.5, 2.0])
    b = series(om, t, [5.0, 12.0, 20.0, 25.0, 30.0, 40.0])
    bp1, bp2, out = [0.0, 1.0, 2.0], [10.0, 20.0, 30.0], [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 9.0, 8.0]]
    m = om.Model()
    m.set(ti=0.0, tf=1.0, ts=0.2)
    ia, ib = m.create("from_workspace", obj=a), m.create("from_workspace", obj=b)
    lut = m.create("lut2d", bp1=bp1, bp2=bp2, out=out)
    sink = m.create("to_workspace", name="z")
    m.link(ia, lut, 0, 0)
    m.link(ib, lut, 0, 1)
    m.link(lut, sink, 0, 0)
    got = ys(m.run().z)
    np.testing.assert_allclose(got, ys(om.lut2d(a, b, bp1=bp1, bp2=bp2, val=out)), rtol=1e-12, atol=1e-12)


# Sample times as writers make them: 0.1 s data whose times are one rounding
# above or below i / 10.
SAMPLE_TIMES = {
    "arange": lambda n: np.arange(n) * 0.1,
    "divided": lambda n: np.array([i / 10 for i in range(n)]),
    "linspace": lambda n: np.linspace(0.0, (n - 1) / 10, n),
    "summed": lambda n: np.concatenate(([0.0], np.cumsum(np.full(n - 1, 0.1)))),
}


@pytest.mark.parametrize("times", sorted(SAMPLE_TIMES))
@pytest.mark.parametrize("period", [15, 30, 70])
def test_from_workspace_reads_the_sample_on_its_own_time(om, period, times):
    """Step k lands on sample (k * period) // 10 whenever that is a whole
    number of samples, whatever the rounding of k * ts."""
    steps = 200
    n = steps * period // 10 + 2
    s = series(om, SAMPLE_TIMES[times](n), np.arange(n))
    m = om.Model()
    m.set(ti=0.0, tf=(steps - 1) * period / 100, ts=period / 100)
    src, sink = m.create("from_workspace", obj=s), m.create("to_workspace", name="held")
    m.link(src, sink, 0, 0)
    got = ys(m.run().held)
    assert got.size == steps
    expected = np.array([k * period // 10 for k in range(steps)], dtype=float)
    assert [k for k in range(steps) if got[k] != expected[k]] == []


def test_display_takes_a_value(om):
    m = om.Model()
    src, shown = m.create("constant", expression=4.0), m.create("display")
    with pytest.raises(Exception, match="^Disconnected port$"):
        m.validate()
    m.link(src, shown, 0, 0)
    assert m.validate() is None
    assert vars(m.run()) == {}


@pytest.mark.parametrize(
    "keywords,code",
    [({"operator": "xor"}, "Invalid properties value"), ({"operator": "and"}, None)],
)
def test_texts_are_judged_by_validation(om, keywords, code):
    m = om.Model()
    a, b = m.create("constant", expression=1.0), m.create("constant", expression=0.0)
    op = m.create("logical", **keywords)
    out = m.create("to_workspace", name="o")
    for src, port in ((a, 0), (b, 1)):
        m.link(src, op, 0, port)
    m.link(op, out, 0, 0)
    if code is None:
        assert set(ys(m.run().o)) == {0.0}
    else:
        with pytest.raises(ValueError, match=f"^{re.escape(code)}$"):
            m.validate()


def test_python_made_model_generates_code(om, tmp_path):
    from model_files import run_c, run_py

    m = om.Model()
    m.set(ti=0.0, tf=1.0, ts=0.25)
    sine = m.create("sinewave", frequency=1.0)
    lut = m.create("lut1d", bp1=[-1.0, 1.0], out=[0.0, 10.0])
    sink = m.create("to_workspace", name="y")
    m.link(sine, lut, 0, 0)
    m.link(lut, sink, 0, 0)
    want = ys(m.run().y)
    for lang in ("c", "python"):
        (tmp_path / lang).mkdir()
        m.codegen(lang, str(tmp_path / lang))
    np.testing.assert_allclose([r[0] for r in run_c(tmp_path / "c", 0.0, 0.25, 5)], want, atol=1e-12)
    np.testing.assert_allclose([r[1][0] for r in run_py(tmp_path / "python", 0.0, 1.0, 0.25)], want, atol=1e-12)


def test_from_workspace_loads_a_file_series(om, tmp_path):
    path = tmp_path / "data.csv"
    path.write_text("t,a\n" + "".join(f"{k * 0.5},{k * k}\n" for k in range(5)))
    c = om.Container(path=str(path))
    m = om.Model()
    m.set(ti=0.0, tf=2.0, ts=0.5)
    src, out = m.create("from_workspace", obj=c.a), m.create("to_workspace", name="a")
    m.link(src, out, 0, 0)
    np.testing.assert_array_equal(ys(m.run().a), [0.0, 1.0, 4.0, 9.0, 16.0])


def test_references_come_back(om):
    import sys

    s = series(om, [0, 1], [2, 3])
    bp, out, rows = [0.0, 1.0], [1.0, 2.0, 3.0], [1.0, 2.0]
    before = [sys.getrefcount(o) for o in (s, bp, out, rows)]
    m = om.Model()
    m.create("from_workspace", obj=s)
    with pytest.raises(ValueError):
        m.create("lut1d", bp1=bp, out=out)
    with pytest.raises(TypeError):
        m.create("lut2d", bp1=bp, bp2=bp, out=rows)
    with pytest.raises(ValueError):
        m.create("add", obj=s, inportCount=9)
    assert [sys.getrefcount(o) for o in (s, bp, out, rows)] == before


@pytest.mark.parametrize("names, bound", [
    (["flags", "speed"], ["flags_1", "speed"]),
    (["__class__", "__init__"], ["__class___1", "__init___1"]),
])
def test_to_workspace_names_the_result_has_get_a_suffix(om, capfd, names, bound):
    m = om.Model()
    m.set(ti=0.0, tf=1.0, ts=0.5)
    for i, name in enumerate(names):
        src = m.create("constant", expression=float(i + 1))
        m.link(src, m.create("to_workspace", name=name), 0, 0)
    result = m.run()
    assert result.flags == 9
    for i, attribute in enumerate(bound):
        assert list(ys(getattr(result, attribute))) == [float(i + 1)] * 3
    notices = [line for line in capfd.readouterr().out.splitlines() if "bound with a suffix" in line]
    assert len(notices) == 1
