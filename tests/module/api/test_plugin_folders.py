"""Plug-ins folders holding a plug-in that would take the process down or
that accepts files it cannot read: `examples/flight.csv` still opens through
its own reader, each time, and the good plug-ins beside it still read their
files. Each case runs in a child interpreter with a HOME of its own and a time
limit (a crash ends the child, not the suite)."""
import random
import shutil
import struct
import textwrap

import pytest

from conftest import BIN, SOURCE
from module_api_support import run_python

FLIGHT = SOURCE / "examples" / "flight.csv"
TEST_PLUGIN = BIN.parent / "tests" / "test_reader_plugin.so"

GOOD_PYTHON = textwrap.dedent('''
    def plugin_name(): return "Good Python reader"
    def plugin_version(): return "1"
    def plugin_author(): return "tests"
    def plugin_date(): return "2026-12-15"
    def plugin_doc(): return ""
    def plugin_ext(): return "*.good"
    def config_keys(): return []
    def config_hints(): return []
    def compatible(path): return path.endswith(".good")
    def init(path, values): return 0
    def list_names(path): return ["level"]
    def load(path, name): return [0.0, 1.0], [5.0, 6.0]
''')

# A plug-in that accepts every file; `extra` breaks it.
GREEDY = GOOD_PYTHON.replace('return path.endswith(".good")', "return True")


def damaged_dynamic_section(data, seed):
    """The library with 256 seeded random bytes over its DYNAMIC segment;
    every segment stays inside the file."""
    out = bytearray(data)
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    rnd = random.Random(seed)
    for i in range(phnum):
        p_type, _, p_offset, _, _, p_filesz, _, _ = struct.unpack_from("<IIQQQQQQ", data, phoff + i * phentsize)
        if p_type == 2:
            for k in range(min(256, p_filesz)):
                out[p_offset + k] = rnd.randrange(256)
    return bytes(out)


def fdrdeck_damaged(seed):
    def make(plugins):
        (plugins / "fdrdeck.so").write_bytes(damaged_dynamic_section((BIN / "fdrdeck.so").read_bytes(), seed))
    return make


def copy_of_test_plugin(settings):
    def make(plugins):
        shutil.copy(TEST_PLUGIN, plugins / "bad.so")
        (plugins / "bad.so.cfg").write_text(settings)
    return make


def python_module(name, source):
    def make(plugins):
        (plugins / name).write_text(source)
    return make


def standard_json_copy(plugins):
    import json as standard
    shutil.copy(standard.__file__, plugins / "json.py")


CASES = {
    "fdrdeck_dynamic_section_seed_1": fdrdeck_damaged(1),
    "fdrdeck_dynamic_section_seed_2": fdrdeck_damaged(2),
    "constructor_aborts": copy_of_test_plugin("on_load=abort\n"),
    "description_faults": copy_of_test_plugin("name=(fault)\n"),
    "greedy_without_init": python_module("a_greedy.py", GREEDY + "del init\n"),
    "greedy_answer_of_200_bits": python_module(
        "a_greedy.py", GREEDY.replace("return True", "return 2**200") + "def init(path, values): return 1\n"),
    "json_module": python_module("json.py", "from json import *\n"),
    "json_copy": standard_json_copy,
}


@pytest.mark.parametrize("make", CASES.values(), ids=CASES.keys())
def test_flight_csv_opens_beside_a_bad_plugin(tmp_path, make):
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    make(plugins)
    shutil.copy(TEST_PLUGIN, plugins / "z_good.so")
    (plugins / "z_good.py").write_text(GOOD_PYTHON)
    tst = tmp_path / "run.tst"
    tst.write_text("time,speed\n0,1\n1,2\n")
    good = tmp_path / "run.good"
    good.write_text("")
    code = f"""
import ombrix
for _ in range(2):
    c = ombrix.Container(path={str(FLIGHT)!r})
    assert sorted(vars(c)) == ['Airspeed__m_s_', 'Altitude__m_', 'Flaps'], vars(c)
t = ombrix.Container(path={str(tst)!r})
t.speed.load()
assert [y for _, y in t.speed] == [1.0, 2.0], list(t.speed)
g = ombrix.Container(path={str(good)!r})
g.level.load()
assert [y for _, y in g.level] == [5.0, 6.0], list(g.level)
print("ok")
"""
    result = run_python(code, home, check=False)
    assert result.returncode == 0, (result.returncode, result.stdout, result.stderr)
    assert result.stdout.strip().endswith("ok"), result.stdout
