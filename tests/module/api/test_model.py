"""ombrix.Model over model files: construction, text form, get/set, link,
load, validate (every code from a file built to provoke it), run against
numpy, and generated C and Python compiled, parsed and run."""
import __main__
import math
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

from model_files import block, link, run_c, run_py, write_model
from module_api_support import djb2, om, session_home  # noqa: F401 (fixtures)

FLT_MAX = 3.4028234663852886e38
DBL_MAX = sys.float_info.max


def two_level(tmp_path):
    """sine -> subsystem(inport -> abs -> outport) -> to_workspace."""
    return write_model(
        tmp_path / "two.json",
        [
            block("sinewave", 1, frequency=1.0, phase=0.0),
            block("subsys", 2, name="inner", n_in=1, n_out=1),
            block("inport", 3, parent=2, portNumber=0),
            block("abs", 4, parent=2),
            block("outport", 5, parent=2, portNumber=0),
            block("to_workspace", 6, name="out"),
        ],
        [link(1, 2), link(3, 4), link(4, 5), link(2, 6)],
        ti=0.0,
        tf=1.0,
        ts=0.125,
    )


def sine_model(tmp_path, frequency=2.0, ti=0.0, tf=1.0, ts=0.01, name="sine"):
    return write_model(
        tmp_path / "sine.json",
        [block("sinewave", 1, frequency=frequency, phase=0.0), block("to_workspace", 2, name=name)],
        [link(1, 2)],
        ti=ti,
        tf=tf,
        ts=ts,
    )


def values(series):
    return np.array(series.xdata.to_list()), np.array(series.ydata.to_list())


# --- construction and text form ---------------------------------------------


def test_empty_model_has_its_root(om):
    m = om.Model()
    assert repr(m) == "1 blocks"
    assert m.flags == 9 and m.__dict__ == {}
    assert om.Model.__doc__ == "ombrix model object"
    methods = ("get", "set", "create", "link", "load", "codegen", "run", "validate")
    assert [d for d in methods if not hasattr(m, d)] == []
    assert om.Model.run.__doc__ == "Run simulation" and om.Model.validate.__doc__ == "Validate model"


def test_path_as_keyword_is_ignored(om, tmp_path):
    assert repr(om.Model(path=two_level(tmp_path))) == "1 blocks"


def test_two_level_file_shows_blocks_tiers_and_path(om, tmp_path):
    path = two_level(tmp_path)
    assert repr(om.Model(path)) == f"7 blocks, 2 tiers, {path}"


def test_enabled_subsystem_counts_as_a_zone(om, tmp_path):
    path = write_model(
        tmp_path / "zone.json",
        [block("subsys", 2), block("subsys", 3, parent=2), block("enable", 4, parent=3), block("time", 5, parent=3)],
    )
    assert repr(om.Model(path)) == f"5 blocks, 3 tiers, 2 zones, {path}"


@pytest.mark.parametrize("args", [("a", "b"), ("a", 1, 2)])
def test_more_than_one_argument_is_refused(om, args):
    with pytest.raises(Exception, match=r"^Invalid arguments for ombrix\.Model$"):
        om.Model(*args)


@pytest.mark.parametrize("arg", [1, 2.5, b"model.json", None, ["a"], "\udcff"])
def test_path_that_is_not_text_is_refused(om, arg):
    with pytest.raises(TypeError, match="^Object is not unicode$"):
        om.Model(arg)


BROKEN_FILES = [
    ("missing", None),
    ("not json", "{blocks"),
    ("a list", "[1, 2]"),
    ("blocks not a list", '{"blocks": {"abs": {}}}'),
    ("block with two kinds", '{"blocks": [{"abs": {"id": 1}, "sin": {"id": 2}}]}'),
    ("mistyped name", '{"blocks": [{"abs": {"id": 1, "name": 5}}]}'),
    ("mistyped property", '{"blocks": [{"abs": {"id": 1, "properties": {"a": 3}}}]}'),
    ("id 0 twice", '{"blocks": [{"subsys": {"id": 0}}, {"subsys": {"id": 0}}]}'),
    ("repeated id", '{"blocks": [{"abs": {"id": 3}}, {"sin": {"id": 3}}]}'),
    ("negative id", '{"blocks": [{"abs": {"id": -3}}]}'),
    ("links not a list", '{"links": {}}'),
    ("link without source", '{"links": [{"dstId": 1}]}'),
    ("port out of range", '{"links": [{"srcId": 1, "dstId": 2, "srcPort": 40000}]}'),
    ("model not an object", '{"model": [1]}'),
    ("binary bytes", "\x00\xff\xfe"),
]


@pytest.mark.parametrize("label,text", BROKEN_FILES, ids=[c[0] for c in BROKEN_FILES])
def test_broken_file_is_an_error_naming_it(om, tmp_path, label, text):
    path = tmp_path / "broken.json"
    if text is not None:
        path.write_text(text, encoding="latin-1")
    with pytest.raises(Exception, match="^Error loading file '.*broken.json'$"):
        om.Model(str(path))


def test_self_referencing_model_file_is_an_error(om, tmp_path):
    path = tmp_path / "self.json"
    write_model(path, [block("refsys", 2, path=str(path))])
    with pytest.raises(Exception, match="^Error loading file"):
        om.Model(str(path))


def test_folder_as_model_file_is_an_error(om, tmp_path):
    with pytest.raises(Exception, match="^Error loading file"):
        om.Model(str(tmp_path))


# --- get and set --------------------------------------------------------------


@pytest.fixture
def loaded(om, tmp_path):
    return om.Model(two_level(tmp_path))


GET_CASES = [
    ("x", 4, 0.0),
    ("width", 4, 0.0),
    ("red", 4, 0.0),
    ("inportCount", 4, 1),
    ("outportCount", 4, 1),
    ("inportCount", 1, 0),
    ("outportCount", 6, 0),
    ("inportCount", 2, 1),
    ("outportCount", 2, 1),
    ("ti", 0, 0.0),
    ("tf", 0, 1.0),
    ("ts", 0, 0.125),
]


@pytest.mark.parametrize("key,block_id,want", GET_CASES)
def test_get_reads_blocks_and_model(loaded, key, block_id, want):
    got = loaded.get(key, block_id) if block_id else loaded.get(key)
    assert got == want and type(got) is type(want)


SET_CASES = [
    # (keywords, the keys that change, the values read back)
    ({"x": 1.5}, {"x": 1.5}),
    ({"x": 1.5, "y": -2.0, "width": 30.0, "height": 40.0}, {"x": 1.5, "y": -2.0, "width": 30.0, "height": 40.0}),
    ({"red": 0.25, "green": 0.5, "blue": 1.0}, {"red": 0.25, "green": 0.5, "blue": 1.0}),
    ({"height": 0.1}, {"height": np.float32(0.1).item()}),
    ({"x": FLT_MAX, "y": 3.0}, {"y": 3.0}),
    ({}, {}),
]


@pytest.mark.parametrize("keywords,changed", SET_CASES)
def test_set_changes_what_is_given(loaded, keywords, changed):
    keys = ("x", "y", "width", "height", "red", "green", "blue")
    loaded.set(4, x=7.0, y=8.0, width=9.0, height=10.0, red=0.1, green=0.2, blue=0.3)
    before = {k: loaded.get(k, 4) for k in keys}
    assert loaded.set(id=4, **keywords) is None
    for k in keys:
        assert loaded.get(k, 4) == changed.get(k, before[k]), k
    assert loaded.get("ti") == 0.0 and loaded.get("tf") == 1.0


TIME_CASES = [
    ({"ti": -1.0, "tf": 5.0}, {"ti": -1.0, "tf": 5.0, "ts": 0.125}),
    ({"ts": DBL_MAX}, {"ti": 0.0, "tf": 1.0, "ts": 0.125}),
    ({"ts": 0.5, "ti": DBL_MAX}, {"ti": 0.0, "tf": 1.0, "ts": 0.5}),
    ({"tf": 1e300}, {"ti": 0.0, "tf": 1e300, "ts": 0.125}),
]


@pytest.mark.parametrize("keywords,want", TIME_CASES)
def test_set_times(loaded, keywords, want):
    loaded.set(**keywords)
    assert {k: loaded.get(k) for k in want} == want


def test_set_of_a_block_and_the_times_in_one_call(loaded):
    loaded.set(4, x=2.0, ts=0.5)
    assert loaded.get("x", 4) == 2.0 and loaded.get("ts") == 0.5


def test_unknown_block_is_checked_before_the_key_and_sets_nothing(loaded):
    with pytest.raises(ValueError, match="^There's no block with id '99'$"):
        loaded.get("nonsense", 99)
    with pytest.raises(ValueError, match="^There's no block with id '99'$"):
        loaded.set(99, x=1.0, ti=-5.0)
    assert loaded.get("ti") == 0.0


UNKNOWN_KEYS = [
    ("x", 0),
    ("inportCount", 0),
    ("ti", 4),
    ("ts", 1),
    ("", 0),
    ("", 4),
    ("X", 4),
    ("mGFzahG", 4),  # the name hash of "x"
    ("3KAnasx", 0),  # the name hash of "ti"
    ("tii", 0),
    ("ti ", 0),
]


@pytest.mark.parametrize("key,block_id", UNKNOWN_KEYS)
def test_unknown_keys(loaded, key, block_id):
    with pytest.raises(ValueError) as caught:
        loaded.get(key, block_id)
    assert str(caught.value) == f"Unknown key '{key}'"


def test_colliding_keys_really_collide():
    assert djb2("mGFzahG") == djb2("x") and djb2("3KAnasx") == djb2("ti")


@pytest.mark.parametrize(
    "call,exc",
    [
        (lambda m: m.get(), TypeError),
        (lambda m: m.get(5), TypeError),
        (lambda m: m.get("x\0y", 4), ValueError),
        (lambda m: m.get("x", "4"), TypeError),
        (lambda m: m.set(x="1"), TypeError),
        (lambda m: m.set(ti="1"), TypeError),
        (lambda m: m.set(nonsense=1.0), TypeError),
        (lambda m: m.link(1, 2, 0), TypeError),
        (lambda m: m.link(1, 2, 0, 0, 5), TypeError),
        (lambda m: m.codegen("c"), TypeError),
        (lambda m: m.run(1), TypeError),
        (lambda m: m.validate(1), TypeError),
    ],
)
def test_wrong_argument_types_are_the_parsers_errors(loaded, call, exc):
    with pytest.raises(exc):
        call(loaded)
    assert repr(loaded).startswith("7 blocks")


# --- link ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "args,text",
    [
        ((0, 0, 0, 0), "Cannot link from block id 0"),
        ((0, 5, 0, 0), "Cannot link from block id 0"),
        ((5, 0, 0, 0), "Cannot link to block id 0"),
        ((1, 2, 32768, 0), "Argument 'portFrom' must be between -32768 and 32767 (32768 given)"),
        ((1, 2, 0, -32769), "Argument 'portTo' must be between -32768 and 32767 (-32769 given)"),
        ((1, 2, 65536, 0), "Argument 'portFrom' must be between -32768 and 32767 (65536 given)"),
    ],
)
def test_link_refusals(om, tmp_path, args, text):
    m = om.Model(write_model(tmp_path / "m.json", [block("time", 1), block("to_workspace", 2)]))
    with pytest.raises(ValueError) as caught:
        m.link(*args)
    assert str(caught.value) == text
    # Nothing was recorded: the sink is still unfed.
    with pytest.raises(Exception, match="^Disconnected port$"):
        m.validate()


def test_links_made_from_python_are_run(om, tmp_path):
    m = om.Model(write_model(tmp_path / "m.json", [block("time", 1), block("to_workspace", 2, name="t")]))
    with pytest.raises(Exception, match="^Disconnected port$"):
        m.validate()
    assert m.link(1, 2, 0, 0, "wire") is None
    assert m.validate() is None
    t, y = values(m.run().t)
    np.testing.assert_array_equal(y, t)


def test_link_to_missing_blocks_is_judged_by_validation(om):
    m = om.Model()
    m.link(11, 12, 0, 0)
    with pytest.raises(Exception, match="^Disconnected port$"):
        m.validate()


# --- load ---------------------------------------------------------------------


def test_loading_the_same_file_again_adds_nothing(om, tmp_path):
    path = two_level(tmp_path)
    m = om.Model(path)
    assert m.load() == 11
    assert m.load("ignored", 3) == 11
    assert repr(m) == f"7 blocks, 2 tiers, {path}"
    assert m.validate() is None


def test_load_without_a_file_returns_the_code(om):
    m = om.Model()
    assert m.load() == 11
    assert repr(m) == "1 blocks"


def test_load_after_the_file_was_replaced(om, tmp_path):
    path = write_model(tmp_path / "m.json", [block("time", 1)])
    m = om.Model(path)
    write_model(path, [block("time", 7), block("to_workspace", 8)], [link(7, 8)])
    assert m.load() == 0
    assert repr(m).startswith("4 blocks")


# --- validate -----------------------------------------------------------------

SOURCE = block("constant", 1, expression=1.0)

VALIDATION_CASES = [
    # (label, blocks, links, times, exception, text)
    ("algebraic loop", [block("abs", 1), block("abs", 2)], [link(1, 2), link(2, 1)], {}, Exception,
     "Algebraic loop detected"),
    ("cast without input", [block("cast", 1, type="int8")], [], {}, Exception, "Disconnected 'cast' block"),
    ("from without goto", [block("from", 1, target="a"), block("to_workspace", 2)], [link(1, 2)], {}, Exception,
     "Disconnected 'from' block"),
    ("goto without from", [SOURCE, block("goto", 2, target="a")], [link(1, 2)], {}, Exception,
     "Disconnected 'goto' block"),
    ("unfed port", [block("abs", 1)], [], {}, Exception, "Disconnected port"),
    (
        "shared target",
        [SOURCE, block("goto", 2, target="a"), block("goto", 3, target="a"), block("from", 4, target="a"),
         block("to_workspace", 5)],
        [link(1, 2), link(1, 3), link(4, 5)],
        {},
        ValueError,
        "Invalid 'target' value: it's used by another block",
    ),
    (
        "table sizes",
        [SOURCE, block("lut1d", 2, bp1="[1, 2]", out="[1, 2, 3]"), block("to_workspace", 3)],
        [link(1, 2), link(2, 3)],
        {},
        ValueError,
        "Dimensions mismatch",
    ),
    ("nine inports", [block("add", 1, n_in=9)], [], {}, ValueError, "Inports count must be equal to or less than 8"),
    ("bad cast type", [block("cast", 1, type="int7")], [], {}, ValueError, "Invalid properties value"),
    ("list for a number", [block("constant", 1, expression="[1, 2]")], [], {}, ValueError,
     "Invalid Python expression (type-cast error)"),
    (
        "failing expression",
        [block("constant", 1, expression="no_such_name_in_main + 1")],
        [],
        {},
        RuntimeError,
        "Invalid Python expression (evaluation error)",
    ),
    ("zero step", [SOURCE], [], {"ts": 0.0}, ValueError, "Sampling period must be greater than zero"),
    ("start after end", [SOURCE], [], {"ti": 2.0, "tf": 1.0}, ValueError, "Initial time must be less than final time"),
]


@pytest.mark.parametrize("label,blocks,links,times,exc,text", VALIDATION_CASES, ids=[c[0] for c in VALIDATION_CASES])
def test_validate_raises_each_codes_type_and_text(om, tmp_path, label, blocks, links, times, exc, text):
    m = om.Model(write_model(tmp_path / "bad.json", blocks, links, **times))
    for call in (m.validate, m.run, lambda: m.codegen("rust", str(tmp_path)), lambda: m.codegen("c", str(tmp_path))):
        with pytest.raises(exc) as caught:
            call()
        assert type(caught.value) is exc and str(caught.value) == text
    assert not (tmp_path / "mainsys.c").exists()


def test_valid_model_validates(om, tmp_path):
    assert om.Model(sine_model(tmp_path)).validate() is None
    assert om.Model().validate() is None


# --- run ----------------------------------------------------------------------


@pytest.fixture
def main_names():
    """Names bound in __main__ for one test, removed afterwards."""
    bound = []
    yield bound
    for name in bound:
        vars(__main__).pop(name, None)


@pytest.mark.parametrize(
    "frequency,ti,tf,ts", [(2.0, 0.0, 1.0, 0.01), (0.5, -1.0, 3.0, 0.25), (5.0, 10.0, 10.5, 0.001)]
)
def test_run_gives_the_sine_at_the_step_times(om, tmp_path, main_names, frequency, ti, tf, ts):
    mine = object()
    __main__.mainsys = mine
    main_names.append("mainsys")
    result = om.Model(sine_model(tmp_path, frequency, ti, tf, ts)).run()
    assert type(result) is om.Result and list(vars(result)) == ["sine"]
    t, y = values(result.sine)
    steps = int(math.floor((tf - ti) / ts * (1 + 4 * sys.float_info.epsilon)))
    np.testing.assert_allclose(t, ti + np.arange(steps + 1) * ts, rtol=0, atol=1e-12)
    np.testing.assert_allclose(y, np.sin(2 * np.pi * frequency * t), rtol=0, atol=1e-12)
    assert __main__.mainsys is mine


def test_run_leaves_main_alone(om, tmp_path):
    before = dict(vars(__main__))
    result = om.Model(sine_model(tmp_path)).run()
    assert dict(vars(__main__)) == before
    assert sys.getrefcount(result) == 2


def test_runs_give_results_of_their_own(om, tmp_path):
    m = om.Model(sine_model(tmp_path))
    first = m.run()
    m.set(tf=0.5)
    second = m.run()
    assert len(values(first.sine)[0]) == 101 and len(values(second.sine)[0]) == 51


def test_expression_reads_main_during_the_run(om, tmp_path, main_names):
    __main__.gain_for_model = 3.0
    main_names.append("gain_for_model")
    path = write_model(
        tmp_path / "m.json",
        [block("time", 1), block("poly1st", 2, coeffA="gain_for_model", coeffB=0.5),
         block("to_workspace", 3, name="y")],
        [link(1, 2), link(2, 3)],
    )
    t, y = values(om.Model(path).run().y)
    np.testing.assert_allclose(y, 3.0 * t + 0.5)


EVALUATION = (RuntimeError, "Invalid Python expression (evaluation error)")
PROPERTIES = (ValueError, "Invalid properties value")


@pytest.mark.parametrize(
    "label,blocks,links,times,want",
    [
        ("workspace name that is missing",
         [block("from_workspace", 1, expression="no_such_series_xyz"), block("to_workspace", 2)], [link(1, 2)], {},
         EVALUATION),
        ("empty workspace expression",
         [block("from_workspace", 1, expression=""), block("display", 2)], [link(1, 2)], {}, EVALUATION),
        ("workspace expression that does not parse",
         [block("from_workspace", 1, expression="1 +"), block("to_workspace", 2)], [link(1, 2)], {}, EVALUATION),
        ("workspace expression that raises",
         [block("from_workspace", 1, expression="1 / 0"), block("to_workspace", 2)], [link(1, 2)], {}, EVALUATION),
    ],
)
def test_refused_at_processing(om, tmp_path, label, blocks, links, times, want):
    """What cannot run is refused by validate, and by run and codegen before
    they start, with the same error."""
    m = om.Model(write_model(tmp_path / "m.json", blocks, links, **times))
    out = tmp_path / "code"
    out.mkdir()
    for call in (m.validate, m.run, lambda: m.codegen("c", str(out))):
        with pytest.raises(Exception) as caught:
            call()
        assert (type(caught.value), str(caught.value)) == want
    assert list(out.iterdir()) == []


@pytest.mark.parametrize(
    "label,sink,times,reason",
    [
        ("too many steps", "to_workspace", {"tf": 1e300, "ts": 1e-300},
         r"the recording would not fit in memory: countless steps of 1 recorded series and their times take an "
         r"estimated countless MiB, \d+ MiB can be used"),
        ("steps at the limit", "display", {"tf": 1e9, "ts": 1.0},
         r"the run would take too many steps: 1000000001 steps of 0 recorded series and their times take an "
         r"estimated 0 MiB, \d+ MiB can be used; a run takes fewer than 1000000000 steps"),
    ],
)
def test_too_many_steps_are_refused_with_the_reason(om, tmp_path, label, sink, times, reason):
    """A run past the step limit is refused by validate, run and codegen with
    the reason, as a recording that cannot fit is: steps, series, estimate."""
    m = om.Model(write_model(tmp_path / "m.json", [block("time", 1), block(sink, 2)], [link(1, 2)], **times))
    out = tmp_path / "code"
    out.mkdir()
    for call in (m.validate, m.run, lambda: m.codegen("c", str(out))):
        with pytest.raises(ValueError) as caught:
            call()
        assert re.fullmatch("Invalid properties value: " + reason, str(caught.value)), str(caught.value)
    assert list(out.iterdir()) == []


def test_workspace_expression_of_a_number_runs(om, tmp_path):
    path = write_model(tmp_path / "m.json", [block("from_workspace", 1, expression="2.5"), block("to_workspace", 2)],
                       [link(1, 2)], tf=2.0, ts=1.0)
    assert values(om.Model(path).run().to_workspace2)[1].tolist() == [2.5, 2.5, 2.5]


RECORDING_CHILD = """
import resource, sys
sys.path[:0] = sys.argv[1:2]
from model_files import block, link, write_model
import ombrix

def vm_bytes():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

folder, steps, recorders = sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
# Room for 1 GiB more than the process maps now.
cap = vm_bytes() + (1 << 30)
resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
blocks = [block("time", 1)] + [block("to_workspace", 10 + k) for k in range(recorders)]
links = [link(1, 10 + k) for k in range(recorders)]
m = ombrix.Model(write_model(folder + "/m.json", blocks, links, tf=steps - 1.0, ts=1.0))
try:
    m.validate()
    print("valid")
except Exception as e:
    print(type(e).__name__, e)
"""


@pytest.mark.parametrize(
    "label,steps,recorders,refused",
    [
        # (1 + 1) x 8 bytes x 10^8 steps = 1.6 GB against 1 GiB of room.
        ("one recorder over 10^8 steps", 1e8, 1, True),
        ("three recorders over 4 x 10^7 steps", 4e7, 3, True),
        ("no recorder over 10^8 steps", 1e8, 0, False),
        ("one recorder over 10^6 steps", 1e6, 1, False),
    ],
)
def test_recording_that_cannot_fit_is_refused_before_it_starts(om, tmp_path, session_home, label, steps, recorders,
                                                               refused):
    """Under an address-space limit, the recording's memory is estimated at
    processing; a run that cannot fit is refused with code 11 and says why,
    with the estimate: the values of each recorder and the step times."""
    here = str(pathlib.Path(__file__).parent)
    env = dict(os.environ, HOME=str(session_home), PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", RECORDING_CHILD, here, str(tmp_path), repr(steps), str(recorders)],
                         env=env, capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    if not refused:
        assert out.stdout.strip() == "valid"
        return
    estimate = round((recorders + 1) * 8 * steps / 2**20)
    said = re.fullmatch(r"ValueError Invalid properties value: the recording would not fit in memory: "
                        rf"{int(steps)} steps of {recorders} recorded series and their times take an estimated "
                        rf"{estimate} MiB, (\d+) MiB can be used", out.stdout.strip())
    assert said, out.stdout
    assert int(said.group(1)) < estimate


# --- codegen ------------------------------------------------------------------


@pytest.mark.parametrize("lang", ["c", "C"])
def test_generated_c_compiles_and_agrees_with_the_run(om, tmp_path, lang):
    m = om.Model(two_level(tmp_path))
    out = tmp_path / "c"
    out.mkdir()
    assert m.codegen(lang, str(out)) is None
    assert sorted(p.name for p in out.iterdir()) == ["mainsys.c", "mainsys.h"]
    rows = run_c(out, 0.0, 0.125, 9)
    _, want = values(m.run().out)
    np.testing.assert_allclose([r[0] for r in rows], want, rtol=0, atol=1e-12)
    np.testing.assert_allclose(want, np.abs(np.sin(2 * np.pi * np.arange(9) * 0.125)), atol=1e-12)


@pytest.mark.parametrize("lang", ["python", "Python", "PYTHON", "pYtHoN"])
def test_generated_python_parses_and_agrees_with_the_run(om, tmp_path, lang):
    m = om.Model(two_level(tmp_path))
    out = tmp_path / "py"
    out.mkdir()
    assert m.codegen(lang, str(out)) is None
    rows = run_py(out, 0.0, 1.0, 0.125)
    t, want = values(m.run().out)
    np.testing.assert_allclose([r[0] for r in rows], t)
    np.testing.assert_allclose([r[1][0] for r in rows], want, rtol=0, atol=1e-12)


@pytest.mark.parametrize("lang", ["rust", "", "c ", "py", "cpp", "ｃ"])
def test_unsupported_language(om, tmp_path, lang):
    with pytest.raises(ValueError, match="^Language not supported$"):
        om.Model(two_level(tmp_path)).codegen(lang, str(tmp_path))


@pytest.mark.parametrize("where", ["out", "missing/nested/deeper", "made", "made/inside"])
@pytest.mark.parametrize("lang", ["c", "python"])
def test_codegen_makes_a_missing_folder(om, tmp_path, monkeypatch, where, lang):
    (tmp_path / "made").mkdir()
    (tmp_path / "made" / "kept.txt").write_text("kept")
    monkeypatch.chdir(tmp_path)  # the README's relative "out"
    m = om.Model(two_level(tmp_path))
    assert m.codegen(lang, where) is None
    out = tmp_path / where
    _, want = values(m.run().out)
    if lang == "c":
        got = [r[0] for r in run_c(out, 0.0, 0.125, 9)]
    else:
        got = [r[1][0] for r in run_py(out, 0.0, 1.0, 0.125)]
    np.testing.assert_allclose(got, want, rtol=0, atol=1e-12)
    assert (tmp_path / "made" / "kept.txt").read_text() == "kept"


@pytest.mark.parametrize("where", ["a file", "a file/below"])
def test_codegen_where_a_file_is_in_the_way_fails(om, tmp_path, where):
    (tmp_path / "a file").write_text("kept")
    target = str(tmp_path / where)
    for lang in ("c", "python"):
        with pytest.raises(OSError, match=f"^Cannot create the folder '{re.escape(target)}': "):
            om.Model(two_level(tmp_path)).codegen(lang, target)
    assert (tmp_path / "a file").read_text() == "kept"


HOSTILE_NAMES = [
    'x"); system("touch PWNED"); ("',
    "x */ int pwned = system(\"touch PWNED\"); /* ",
    "x\nimport os; os.system('touch PWNED')\n#",
    "x'''; __import__('os').system('touch PWNED'); '''",
    'x"""\n__import__("os").system("touch PWNED")\n"""',
    "x\\\nopen('PWNED', 'w')",
    "??/\nsystem(\"touch PWNED\");",
    "é\u2028open('PWNED','w')\u2029",
]


@pytest.mark.parametrize("name", HOSTILE_NAMES)
def test_hostile_block_names_do_not_reach_the_code(om, tmp_path, name):
    path = write_model(
        tmp_path / "m.json",
        [block("time", 1, name=name), block("abs", 2, name=name + "2"), block("to_workspace", 3, name=name)],
        [link(1, 2), link(2, 3)],
    )
    m = om.Model(path)
    for lang, check in (("c", lambda d: run_c(d, 0.0, 0.25, 5)), ("python", lambda d: run_py(d, 0.0, 1.0, 0.25))):
        out = tmp_path / lang
        out.mkdir()
        m.codegen(lang, str(out))
        rows = check(out)
        assert len(rows) == 5
        assert not (out / "PWNED").exists() and not (tmp_path / "PWNED").exists()
        assert not pathlib.Path("PWNED").exists()


# --- calls that reach the model while it is processed ---------------------------


@pytest.mark.parametrize(
    "call",
    ["m.validate()", "m.run()", "m.link(5, 6, 0, 0)", "m.set(ti=0.5)", "m.load()", "m.create('time')",
     "m.codegen('c', '.')", "m.__init__()", "m.__init__('other.json')"],
)
def test_expression_that_reaches_its_own_model_is_refused(om, tmp_path, main_names, call):
    path = write_model(
        tmp_path / "m.json",
        [block("constant", 1, expression=f"[{call}, 1.0][1]"), block("to_workspace", 2, name="y")],
        [link(1, 2)],
    )
    m = om.Model(path)
    __main__.m = m
    main_names.append("m")
    with pytest.raises(RuntimeError, match=r"^Invalid Python expression \(evaluation error\)$"):
        m.validate()
    with pytest.raises(Exception, match=r"^Invalid Python expression \(evaluation error\)$"):
        m.run()
    assert repr(m) == f"3 blocks, {path}" and m.get("ti") == 0.0
    # The model is free again afterwards.
    m.set(ti=0.25)
    assert m.get("ti") == 0.25


def test_read_calls_are_allowed_while_processing(om, tmp_path, main_names):
    path = write_model(
        tmp_path / "m.json",
        [block("constant", 1, expression="m.get('tf') + len(repr(m)) * 0"), block("to_workspace", 2, name="y")],
        [link(1, 2)],
        tf=2.0,
    )
    m = om.Model(path)
    __main__.m = m
    main_names.append("m")
    assert set(values(m.run().y)[1]) == {2.0}


# --- nested enabled subsystems -----------------------------------------------


def enabled_chain(tmp_path, depth):
    """`depth` enabled subsystems, each inside the one before: the outermost
    enabled until t = 1.5, the middle one from t = 0.5 on, the others always;
    the time, read in the innermost, goes to "out". Once the outermost stops,
    every enable inside it stops too, though their own inputs stay 1."""
    blocks = [block("step", 1, initialValue=1.0, finalValue=0.0, stepTime=1.5)]
    links = []
    parent, feed = 0, 1
    for k in range(depth):
        s = 10 + 4 * k
        blocks += [block("subsys", s, parent=parent), block("enable", s + 1, parent=s)]
        links.append(link(feed, s, 0, -1))
        if k == depth // 2 - 1:
            blocks.append(block("step", s + 2, parent=s, initialValue=0.0, finalValue=1.0, stepTime=0.5))
        else:
            blocks.append(block("constant", s + 2, parent=s, expression=1.0))
        parent, feed = s, s + 2
    blocks += [block("time", 2, parent=parent), block("to_workspace", 3, parent=parent, name="out")]
    links.append(link(2, 3))
    return write_model(tmp_path / "chain.json", blocks, links, ti=0.0, tf=2.0, ts=0.25)


@pytest.mark.parametrize("depth", [2, 3, 40, 400])
def test_nested_enabled_subsystems_gate_their_blocks_in_the_run_and_the_code(om, tmp_path, depth):
    path = enabled_chain(tmp_path, depth)
    m = om.Model(path)
    assert repr(m) == f"{3 * depth + 4} blocks, {depth + 1} tiers, {depth + 1} zones, {path}"
    assert m.validate() is None
    t, got = values(m.run().out)
    np.testing.assert_allclose(t, np.arange(9) * 0.25)
    want = [0.0, 0.0, 0.5, 0.75, 1.0, 1.25, 1.25, 1.25, 1.25]
    np.testing.assert_allclose(got, want)
    for lang in ("c", "python"):
        out = tmp_path / lang
        out.mkdir()
        m.codegen(lang, str(out))
    np.testing.assert_allclose([r[0] for r in run_c(tmp_path / "c", 0.0, 0.25, 9)], want)
    np.testing.assert_allclose([o[0] for _, o in run_py(tmp_path / "python", 0.0, 2.0, 0.25)], want)
