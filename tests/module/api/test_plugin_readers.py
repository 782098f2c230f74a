"""Files and live sources read through reader plug-ins, end to end in module
mode: a Python plug-in and a native one, each in the per-user plug-ins folder
of a fresh HOME (child interpreters, so discovery sees only these)."""
import shutil
import textwrap

import pytest

from module_api_support import run_python

PYTHON_PLUGIN = textwrap.dedent('''
    import csv

    def plugin_name(): return "Tab reader"
    def plugin_version(): return "1.0"
    def plugin_author(): return "tests"
    def plugin_date(): return "2026-12-14"
    def plugin_doc(): return "<p>tab-separated test data</p>'
    def plugin_ext(): return "*.tab"
    def config_keys(): return ["Scale"]
    def config_hints(): return ["Factor applied to every value"]

    opened = {}

    def compatible(path):
        return path.endswith(".tab")

    def init(path, values):
        with open(path, newline="") as f:
            rows = list(csv.reader(f, delimiter="\\t"))
        opened[path] = rows
        return 0

    def list_names(path):
        return opened[path][0][1:]

    def load(path, name):
        rows = opened[path]
        col = rows[0].index(name)
        # Scaled, so that values read by any other reader would differ.
        return [float(r[0]) for r in rows[1:]], [10 * float(r[col]) for r in rows[1:]]

    def terminate(path):
        opened.pop(path, None)
''').replace("</p>'", "</p>\"")


def test_python_plugin_reads_a_file(tmp_path):
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    (plugins / "tab_reader.py").write_text(PYTHON_PLUGIN)
    data = tmp_path / "run.tab"
    data.write_text("t\tpressure\ttemp\n0\t1.5\t20\n0.5\t1.75\t21\n1\t2.0\t23\n")
    code = f"""
import ombrix
c = ombrix.Container(path={str(data)!r})
assert sorted(vars(c)) == ["pressure", "temp"], vars(c)
c.pressure.load()
c.temp.load()
assert [list(p) for p in c.pressure] == [[0.0, 15.0], [0.5, 17.5], [1.0, 20.0]], list(c.pressure)
assert [y for _, y in c.temp] == [200.0, 210.0, 230.0]
print("ok")
"""
    assert run_python(code, home).stdout.strip().endswith("ok")


def test_native_live_source_pairs_its_calls(tmp_path, bin_dir):
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    plugin = plugins / "live_reader.so"
    shutil.copy(bin_dir.parent / "tests" / "test_reader_plugin.so", plugin)
    (plugins / "live_reader.so.cfg").write_text("live=speed\nlive_block=3\nrecord_calls=1\n")
    code = f"""
import gc, ombrix, _ombrix_probe as p
c = ombrix.Container(plugin={str(plugin)!r}, realtime=True, samples=4)
assert p.is_online()
c.rt_start()
try:
    c.speed.load()  # the window is empty until the first read
except Exception:
    pass
for _ in range(3):
    c.rt_read()
assert [y for _, y in c.speed] == [1005.0, 1006.0, 1007.0, 1008.0], list(c.speed)
c.rt_stop()
del c
gc.collect()
assert not p.is_online()
print("ok")
"""
    assert run_python(code, home).stdout.strip().endswith("ok")
    calls = [line.split()[0] for line in (plugins / "live_reader.so.calls").read_text().splitlines()]
    assert calls[0] == "Initialize" and calls[-1] == "Terminate", calls
    assert calls.count("Start") == calls.count("Stop") == 1, calls
    assert calls.index("Start") < calls.index("Stop")
    loads = calls[calls.index("Start"):calls.index("Stop")]
    assert loads.count("Load") >= 3, calls


MANY_NAMES = 200_000

NAMES_PLUGIN = textwrap.dedent('''
    def plugin_name(): return "Many names"
    def plugin_version(): return "1.0"
    def plugin_author(): return "tests"
    def plugin_date(): return "2026-12-15"
    def plugin_doc(): return "<p>one name per channel</p>"
    def plugin_ext(): return "*.names"
    def config_keys(): return []
    def config_hints(): return []

    HALF = %d

    def names():
        return [f"ch{i:06d}" for i in range(HALF)] + [f"bus.ch{i:06d}" for i in range(HALF)]

    def compatible(path):
        return path.endswith(".names")

    def init(path, values):
        return 0

    def list_names(path):
        return names()

    def load(path, name):
        number = float(name.rsplit("ch", 1)[1])
        return [0.0, 1.0], [number, -number]

    def terminate(path):
        return 0
''') % (MANY_NAMES // 2)


def test_python_plugin_lists_many_names(tmp_path):
    """200,000 names, half of them below one dotted head: each bound once."""
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    (plugins / "many_names.py").write_text(NAMES_PLUGIN)
    data = tmp_path / "channels.names"
    data.write_text("")
    half = MANY_NAMES // 2
    code = f"""
import ombrix
c = ombrix.Container(path={str(data)!r})
top = vars(c)
assert len(top) == {half} + 1, len(top)
assert "ch000000" in top and "ch{half - 1:06d}" in top and "bus" in top
bus = vars(c.bus)
assert len(bus) == {half}, len(bus)
c.ch{half - 1:06d}.load()
c.bus.ch000007.load()
print([y for _, y in c.ch{half - 1:06d}], [y for _, y in c.bus.ch000007])
"""
    last = float(half - 1)
    assert run_python(code, home).stdout.strip().splitlines()[-1] == str([last, -last]) + " " + str([7.0, -7.0])


RAISING_PLUGIN = textwrap.dedent('''
    def plugin_name(): return "Raising reader"
    def plugin_version(): return "1.0"
    def plugin_author(): return "tests"
    def plugin_date(): return "2026-12-16"
    def plugin_doc(): return ""
    def plugin_ext(): return "*.raise"
    def config_keys(): return []
    def config_hints(): return []

    class ReaderError(Exception):
        pass

    RAISED = {raised}

    def compatible(path):
        return path.endswith(".raise")

    def init(path, values):
        return 0

    def list_names(path):
        return ["a"]

    def load(path, name):
        raise RAISED
''')

TERMINATES = {
    "returns": "def terminate(path):\n    return 0\n",
    "raises": "def terminate(path):\n    raise KeyError('terminate failed too')\n",
    "prints": "def terminate(path):\n    print('terminated', path)\n",
    "missing": "",
}


@pytest.mark.parametrize("form", ["ombrix.Container(path=data).a.load()", "ombrix.Container(path=data)['a'].load()"])
@pytest.mark.parametrize("terminate", TERMINATES)
@pytest.mark.parametrize("raised, text", [
    ("ValueError('the plug-in says why')", "the plug-in says why"),
    ("ReaderError('Druck \\u00fcber Grenze')", "Druck \u00fcber Grenze"),
    ("KeyError('pressure')", "'pressure'"),
])
def test_an_error_raised_in_load_reaches_a_one_line_caller(tmp_path, raised, text, terminate, form):
    """The reader is dropped (and the plug-in's terminate runs) while the
    load's error is on its way to the caller: the error keeps its text, and
    no reference is kept or lost on the way."""
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    (plugins / "raising.py").write_text(RAISING_PLUGIN.format(raised=raised) + TERMINATES[terminate])
    data = tmp_path / "run.raise"
    data.write_text("")
    code = f"""
import gc, ombrix, sys
data = {str(data)!r}

def fail():
    try:
        {form}
    except BaseException as e:
        return type(e).__name__, str(e)
    return "no error", ""

print(fail())
plugin = next(m for n, m in sys.modules.items() if n.endswith(".raising"))
gc.collect()
before = sys.getrefcount(plugin.RAISED), sys.getrefcount(plugin), len(gc.get_objects())
for _ in range(20):
    assert fail() == ("Exception", {text!r})
gc.collect()
after = sys.getrefcount(plugin.RAISED), sys.getrefcount(plugin), len(gc.get_objects())
print(before == after, before, after)
"""
    lines = run_python(code, home).stdout.splitlines()
    # What terminate prints comes between.
    assert [line for line in lines if line.startswith("(")][0] == str(("Exception", text)), lines
    assert lines[-1].startswith("True"), lines
