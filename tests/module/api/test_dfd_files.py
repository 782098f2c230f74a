"""Flight-data recordings (.dfd) opened end to end in module mode: the built
flight-data plug-in in the per-user plug-ins folder of a fresh HOME, the
selected preset's "Arinc 717 Data Frame" naming the mapping table, and the
files of the fixture writer (tests/fixtures/writers/dfd.py)."""
import json
import shutil

from conftest import BIN, FIXTURES
from module_api_support import run_python

KEY = "Arinc 717 Data Frame"


def plugin_home(tmp_path, table):
    home = tmp_path / "home"
    folder = home / ".ombrix"
    (folder / "plugins").mkdir(parents=True)
    shutil.copy(BIN / "fdrdeck.so", folder / "plugins" / "fdrdeck.so")
    settings = {"general": {"preset": "default"}, "presets": {"default": {KEY: str(table)}}}
    (folder / "config.dat").write_text(json.dumps(settings))
    return home


def test_container_lists_and_loads_the_table_parameters(tmp_path):
    dfd = FIXTURES / "dfd"
    expected = json.loads((dfd / "expected.json").read_text())
    data = tmp_path / "flight.dfd"
    shutil.copy(dfd / "flight.dfd", data)
    code = f"""
import json, ombrix
expected = json.loads({json.dumps(json.dumps(expected))})
c = ombrix.Container(path={str(data)!r})
assert sorted(vars(c)) == sorted(expected["names"]), vars(c)
for name in expected["names"]:
    series = getattr(c, name)
    series.load()
    pairs = list(series)
    want = expected["parameters"][name]
    assert [x for x, _ in pairs] == want["times"], name
    assert [y for _, y in pairs] == want["values"], name
print("ok")
"""
    result = run_python(code, plugin_home(tmp_path, dfd / "table.tsv"))
    assert result.stdout.strip().endswith("ok"), result.stdout


def test_table_notes_are_printed_once(tmp_path):
    table = tmp_path / "table.tsv"
    header = "".join(f"header {k}\n" for k in range(11))
    far = f"{'3000':<17} {'All':<3} {'FAR':<42} {'':<5} {'':<5} {'12-1':<6} {'':<4} {'0':<8} {'':<12}\n"
    table.write_text(header + far)
    data = tmp_path / "flight.dfd"
    shutil.copy(FIXTURES / "dfd" / "flight.dfd", data)
    code = f"""
import ombrix
c = ombrix.Container(path={str(data)!r})
d = ombrix.Container(path={str(data)!r})
assert list(vars(c)) == ["FAR"], vars(c)
print("ok")
"""
    result = run_python(code, plugin_home(tmp_path, table))
    assert result.stdout.count("Word value 2999 for FAR is too large.") == 1, result.stdout
    assert result.stdout.strip().endswith("ok"), result.stdout


def test_long_table_notes_reach_the_console_whole(tmp_path):
    table = tmp_path / "table.tsv"
    header = "".join(f"header {k}\n" for k in range(11))
    names = [f"PARAMETER_WITH_A_LONG_NAME_{i}" for i in range(200)]
    body = "".join(
        f"{3000 + i:<17} {'All':<3} {name:<42} {'':<5} {'':<5} {'12-1':<6} {'':<4} {'0':<8} {'':<12}\n"
        for i, name in enumerate(names))
    table.write_text(header + body)
    data = tmp_path / "flight.dfd"
    shutil.copy(FIXTURES / "dfd" / "flight.dfd", data)
    code = f"""
import ombrix
c = ombrix.Container(path={str(data)!r})
print("ok")
"""
    result = run_python(code, plugin_home(tmp_path, table))
    notes = "".join(f"Word value {2999 + i} for {name} is too large.\n" for i, name in enumerate(names))
    cut = f"File '{data}' ends in a cut block: its last 4000 bytes are not read\n"
    assert len(notes) > 4096
    assert notes + cut in result.stdout, result.stdout
    assert result.stdout.strip().endswith("ok"), result.stdout


def test_missing_table_fails_the_open_with_its_path(tmp_path):
    table = tmp_path / "no-such-table.tsv"
    data = tmp_path / "flight.dfd"
    shutil.copy(FIXTURES / "dfd" / "flight.dfd", data)
    code = f"""
import ombrix
try:
    ombrix.Container(path={str(data)!r})
except Exception as e:
    print("error:", e)
"""
    result = run_python(code, plugin_home(tmp_path, table))
    assert f"File '{table}' does not exist" in result.stdout, result.stdout + result.stderr


def test_parameters_named_like_the_container_get_a_suffix_and_all_stay(tmp_path):
    table = tmp_path / "table.tsv"
    header = "".join(f"header {k}\n" for k in range(11))
    rows = "".join(f"{'1,65':<17} {'All':<3} {name:<42} {'':<5} {'':<5} {'12-1':<6} {'':<4} {'0':<8} {'':<12}\n"
                   for name in ("__class__", "flags", "KEEP"))
    table.write_text(header + rows)
    data = tmp_path / "flight.dfd"
    shutil.copy(FIXTURES / "dfd" / "flight.dfd", data)
    code = f"""
import ombrix
c = ombrix.Container(path={str(data)!r})
assert sorted(vars(c)) == ["KEEP", "__class___1", "flags_1"], vars(c)
assert type(c) is ombrix.Container and isinstance(c.flags, int)
values = []
for name in ("__class___1", "flags_1", "KEEP"):
    series = getattr(c, name)
    series.load()
    values.append(list(series))
assert values[0] == values[1] == values[2] and values[0], values
print("ok")
"""
    result = run_python(code, plugin_home(tmp_path, table))
    assert result.stdout.count("bound with a suffix") == 1, result.stdout
    assert result.stdout.strip().endswith("ok"), result.stdout + result.stderr
