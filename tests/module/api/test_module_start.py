"""Module start-up in an outside interpreter, the function table, clean-up and
the two configuration functions."""
import os
import pathlib
import re
import subprocess
import sys
import types

import numpy as np
import pytest

from module_api_support import djb2, om, probe, run_python, session_home  # noqa: F401 (fixtures)

FUNCTIONS = """
callback exit selfie export_to_file create_array create_array_random create_array_ones
create_array_zeros create_from_clipboard create_chirp create_const create_ramp create_random
create_sine create_step create_mesh_sinc find_by_ratio find list get_config set_config bookmark
close reset set save set_chart synoptic bode boolplot crossplot scatterplot fft heatmap hist plot
spectrogram xcorrplot plot3d mesh circle datatip flag mark legend rectangle text angular_distance
derivative integral diff accumulate unpack debounce hysteresis clamp drop in_range stale lowpass
highpass lerp lut1d lut2d insight fftdata heatmapdata histdata estimate_sampling_frequency
estimate_sampling_period fit_linear fit_exp fit_polynomial convert cos sin tan cosd sind tand acos
asin atan acosd asind atand ceil floor round trunc exp sqrt log log10 merge set_page new_page
del_page""".split()

BUILT = {"callback", "exit", "selfie", "get_config", "set_config", "bookmark", "close", "reset", "set",
         "set_page", "new_page", "del_page", "create_array", "create_array_random", "create_array_ones",
         "create_array_zeros", "create_from_clipboard", "create_chirp", "create_const", "create_ramp",
         "create_random", "create_sine", "create_step", "create_mesh_sinc", "convert",
         "find_by_ratio", "find", "list", "merge",
         "cos", "sin", "tan", "cosd", "sind", "tand", "acos", "asin", "atan", "acosd", "asind", "atand",
         "ceil", "floor", "round", "trunc", "exp", "sqrt", "log", "log10"}
BUILT |= {"angular_distance", "derivative", "integral", "diff", "accumulate", "unpack", "debounce", "hysteresis",
          "clamp", "drop", "in_range", "stale", "lowpass", "highpass", "lerp", "estimate_sampling_frequency",
          "estimate_sampling_period"}
BUILT |= {"lut1d", "lut2d", "insight"}
BUILT |= {"fftdata", "heatmapdata", "histdata", "fit_linear", "fit_exp", "fit_polynomial"}
BUILT |= {"export_to_file"}
BUILT |= {"save", "set_chart", "synoptic", "bode", "boolplot", "crossplot", "scatterplot", "fft", "heatmap",
          "hist", "plot", "spectrogram", "xcorrplot", "plot3d", "mesh", "circle", "datatip", "flag", "mark",
          "legend", "rectangle", "text"}


def test_fresh_home_gets_folders_and_log(tmp_path):
    result = run_python("import ombrix; print(ombrix.__doc__)", tmp_path)
    assert result.stdout.strip() == "ombrix Python 3.11 module version 24.12.0 (66544f99)."
    root = tmp_path / ".ombrix"
    for folder in ["logs", "cache", "plugins", "quick"]:
        assert (root / folder).is_dir(), folder
    logs = list((root / "logs").iterdir())
    assert len(logs) == 1
    assert re.fullmatch(r"log \d{8} \d{6}\.txt", logs[0].name)


def test_function_table_in_order(om):
    functions = [name for name, value in vars(om).items() if isinstance(value, types.BuiltinFunctionType)]
    assert len(FUNCTIONS) == 98
    assert functions == FUNCTIONS
    assert om.plot.__doc__ == "Plot ombrix.TimeSeries against time"
    assert om.callback.__doc__ == "Internal use only"


@pytest.mark.parametrize("name", ["Array", "Container", "Mesh", "Model", "Result", "TimeSeries"])
def test_six_types(om, name):
    t = getattr(om, name)
    assert isinstance(t, type)
    assert t.__name__ == name


@pytest.mark.parametrize("name", sorted(set(FUNCTIONS) - BUILT))
def test_later_functions_name_themselves(om, name):
    with pytest.raises(NotImplementedError, match=f"'{name}'"):
        getattr(om, name)()


NESTED = """
import importlib, sys
import _ombrix_probe as probe
outer = importlib.import_module("ombrix")
nested = sys.modules["__main__"].__dict__["ombrix"]
assert nested is not outer, "the host keeps the module of the nested import"
assert nested.Array is outer.Array and nested.TimeSeries is outer.TimeSeries
assert importlib.import_module("ombrix") is outer and sys.modules["ombrix"] is outer
assert probe.host_bound()
probe.install_via_host()          # the host calls callback on the nested module
outer.new_page("shared")          # the outer module posts through the same holder
assert [m["name"] for m in probe.messages()] == [b"shared"]
print("ok")
"""


def test_nested_import_shares_types_and_handler(tmp_path):
    assert run_python(NESTED, tmp_path).stdout.strip() == "ok"


CLEAR_TWICE = """
import sys, ombrix, _ombrix_probe as probe
Array = ombrix.Array
module = sys.modules["ombrix"]
assert probe.clear_module(module) == 0
assert probe.clear_module(module) == 0
a = Array(100000)                   # a reservation after clean-up reaches no bank
assert len(a) == 100000
print("ok")
"""


def test_clean_up_twice_ends_the_session_once(tmp_path):
    run_python("import ombrix; ombrix.set_config('Trace', 'log')", tmp_path)
    for log in (tmp_path / ".ombrix" / "logs").iterdir():
        log.unlink()
    assert run_python(CLEAR_TWICE, tmp_path).stdout.strip() == "ok"
    (log,) = (tmp_path / ".ombrix" / "logs").iterdir()
    text = log.read_text()
    assert text.count("End of session") == 1
    assert text.count("finalize_singletons [enter]") == 1
    assert "initialize_singletons [enter]" in text


def test_process_exit_runs_clean_up(tmp_path):
    run_python("import ombrix; ombrix.set_config('Info', 'log')", tmp_path)
    for log in (tmp_path / ".ombrix" / "logs").iterdir():
        log.unlink()
    result = run_python("import ombrix; a = ombrix.Array([1.0, 2.0])", tmp_path)
    assert result.returncode == 0
    (log,) = (tmp_path / ".ombrix" / "logs").iterdir()
    assert log.read_text().count("End of session") == 1


# set_config routing: (value, key, group) -> app_info messages sent, stored?
ROUTES = [
    ((1280, "WIDTH", "Window"), [("win.width", (12, 1280.0))], None),
    ((1280.0, "width", "window"), [("win.width", (12, 1280.0))], None),
    ((700, "height", "window"), [("win.height", (12, 700.0))], ("height", "window", 700)),
    ((np.int64(710), "height", "window"), [("win.height", (12, 710.0))], ("height", "window", 710)),
    ((3, "X", "WINDOW"), [("win.x", (12, 3.0))], None),
    (("Dark", "file", "theme"), [("theme.file", (7, 0))], None),
    (("light", "ui", "theme"), [("theme.live", (7, 1))], None),
    (("DARK", "Live", "Theme"), [("theme.live", (7, 0))], None),
    ((True, "wheel-lock", "tweaks"), [], ("wheel-lock", "tweaks", True)),
    ((False, "wheel-lock", "tweaks"), [], ("wheel-lock", "tweaks", False)),
    (("Every 1 minute", "autosave", None), [], ("autosave", "general", "Every 1 minute")),
]


@pytest.mark.parametrize("args,sent,stored", ROUTES, ids=[str(r[0]) for r in ROUTES])
def test_set_config_routes(om, probe, args, sent, stored):
    value, key, group = args
    before = om.get_config("width", "window")
    if group is None:
        assert om.set_config(value, key) is None
    else:
        assert om.set_config(value, key, group) is None
    got = [(m["key"], m["arg"][0]) for m in probe.messages()]
    assert all(m["id"] == djb2("app_info") for m in probe.messages())
    assert got == [(djb2(name), arg) for name, arg in sent]
    if stored is not None:
        k, g, v = stored
        result = om.get_config(k, g)
        assert result == v and type(result) is type(v)
    else:
        assert om.get_config("width", "window") == before


@pytest.mark.parametrize("args,error", [
    (("abc", "x", "window"), TypeError),
    ((2**40, "width", "window"), ValueError),
    ((2**40, "preset"), ValueError),
    ((2, "file", "themes"), ValueError),
])
def test_set_config_refuses(om, probe, args, error):
    with pytest.raises(error):
        om.set_config(*args)


@pytest.mark.parametrize("key,group,kind", [
    ("memory", "general", str),
    ("log", "general", str),
    ("wheel-lock", "tweaks", bool),
    ("width", "window", int),
    ("no-such-key", "general", int),
])
def test_get_config_kinds(om, key, group, kind):
    assert type(om.get_config(key, group)) is kind
    if group == "general":
        assert type(om.get_config(key)) is kind


def test_set_config_round_trip(om):
    om.set_config(1333, "width", "window")
    assert om.get_config("width", "window") == 1333
    om.set_config("Every 30 minutes", key="autosave", group="general")
    assert om.get_config(key="autosave") == "Every 30 minutes"


FAILED_IMPORT = """
import importlib.util, sys
import _ombrix_probe as probe
spec = importlib.util.spec_from_file_location("ombrix", {path!r})
try:
    importlib.util.module_from_spec(spec)   # the host's own import cannot find the module
except ImportError as e:
    print("ImportError", "ombrix" in str(e))
assert not probe.host_bound(), "a failed start leaves the entry table unbound"
sys.path.insert(0, {folder!r})
import ombrix                                # a later import starts afresh
assert probe.host_bound()
assert len(ombrix.Array([1.0, 2.0])) == 2
print("ok")
"""


def test_failed_host_import_is_an_import_error(tmp_path, bin_dir):
    (module,) = sorted(bin_dir.glob("ombrix.cpython-*.so"))
    code = FAILED_IMPORT.format(path=str(module), folder=str(bin_dir))
    env_path = [p for p in os.environ["PYTHONPATH"].split(":") if pathlib.Path(p).resolve() != bin_dir.resolve()]
    env = dict(os.environ, HOME=str(tmp_path), PYTHONPATH=":".join(env_path))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["ImportError", "True", "ok"]


APP_MODE = """
import importlib, sys
import _ombrix_probe as probe
probe.start_app()
module = importlib.import_module("ombrix")
assert "ombrix" not in sys.modules["__main__"].__dict__, "start-up must not run the host's import"
assert probe.host_bound()
module.exit()                     # no handler yet: dropped
module.callback(probe.capsule())
module.exit()
assert len(probe.messages()) == 1
probe.shut()
print("ok")
"""


def test_application_mode_leaves_the_host_alone(tmp_path):
    run_python("import ombrix; ombrix.set_config('Trace', 'log')", tmp_path)
    for log in (tmp_path / ".ombrix" / "logs").iterdir():
        log.unlink()
    assert run_python(APP_MODE, tmp_path).stdout.strip() == "ok"
    (log,) = (tmp_path / ".ombrix" / "logs").iterdir()
    text = log.read_text()
    assert "ombrix Main" in text and "ombrix Module" not in text
    assert "initialize_singletons" not in text and "import_ombrix" not in text
