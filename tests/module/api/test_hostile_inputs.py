"""Broken plug-ins, odd flight-data files and extreme chart commands, each in
a child interpreter with a fresh HOME and a time limit (a guard against a hang,
not a timing): the child must end on its own, without a fatal signal."""
import json
import os
import shutil

import pytest

from conftest import BIN, FIXTURES, SOURCE, log_text
from module_api_support import run_python

KEY = "Arinc 717 Data Frame"
FLIGHT_CSV = SOURCE / "examples" / "flight.csv"


def plugin_home(tmp_path, table=None):
    home = tmp_path / "home"
    folder = home / ".ombrix"
    (folder / "plugins").mkdir(parents=True)
    if table is not None:
        settings = {"general": {"preset": "default"}, "presets": {"default": {KEY: str(table)}}}
        (folder / "config.dat").write_text(json.dumps(settings))
    return home


OPEN_CSV = f"""
import ombrix
c = ombrix.Container(path={str(FLIGHT_CSV)!r})
c.Altitude__m_.load()
assert len(list(c.Altitude__m_)) > 0
print("ok")
"""


@pytest.mark.parametrize("kept", [1000, 2000, 3000])
def test_cut_plugin_library_is_never_loaded(tmp_path, kept):
    home = plugin_home(tmp_path)
    plugin = home / ".ombrix" / "plugins" / "fdrdeck.so"
    plugin.write_bytes((BIN / "fdrdeck.so").read_bytes()[:kept])
    # Opened twice in one process: the file is named once.
    result = run_python(OPEN_CSV + OPEN_CSV, home, check=False)
    assert result.returncode == 0, (result.returncode, result.stderr)
    assert result.stdout.split() == ["ok", "ok"]
    assert log_text(home).count(f"Plugin '{plugin}' skipped: the file is cut short") == 1


def test_plugin_without_reader_exports_is_passed_over(tmp_path):
    home = plugin_home(tmp_path)
    plugin = home / ".ombrix" / "plugins" / "accept_all.so"
    shutil.copy(BIN.parent / "tests" / "test_accepting_plugin.so", plugin)
    result = run_python(OPEN_CSV, home, check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["ok"]
    notice = f"Plugin '{plugin}' passed over for '{FLIGHT_CSV}': Could not load function 'GetConfigCount'"
    assert log_text(home).count(notice) == 1


def test_symlink_loops_in_the_plugin_folder_are_skipped(tmp_path):
    table = FIXTURES / "dfd" / "table.tsv"
    home = plugin_home(tmp_path, table)
    plugins = home / ".ombrix" / "plugins"
    shutil.copy(BIN / "fdrdeck.so", plugins / "fdrdeck.so")
    for name in ("loop.so", "loop.py", "loop"):
        os.symlink(plugins / name, plugins / name)
    data = tmp_path / "flight.dfd"
    shutil.copy(FIXTURES / "dfd" / "flight.dfd", data)
    code = OPEN_CSV + f"""
d = ombrix.Container(path={str(data)!r})
assert "FRAME_SYNC" in vars(d), vars(d)
print("ok")
"""
    result = run_python(code, home, check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split().count("ok") == 2, result.stdout


def make_fifo(path):
    os.mkfifo(path)


def make_empty(path):
    path.write_bytes(b"")


def make_random(path):
    path.write_bytes(bytes((k * 7919 + 13) % 251 for k in range(40000)))


def make_folder(path):
    path.mkdir()


NOT_COMPATIBLE = "File is not compatible with any built-in loaders or plugins"


@pytest.mark.parametrize("make,message", [
    (make_fifo, NOT_COMPATIBLE),
    (make_folder, NOT_COMPATIBLE),
    (make_empty, "File '{}' is empty"),
    (make_random, "File '{}' is not a flight-data recording"),
], ids=["fifo", "folder", "empty", "random"])
def test_odd_recordings_are_refused_at_open(tmp_path, make, message):
    home = plugin_home(tmp_path, FIXTURES / "dfd" / "table.tsv")
    shutil.copy(BIN / "fdrdeck.so", home / ".ombrix" / "plugins" / "fdrdeck.so")
    data = tmp_path / "odd.dfd"
    make(data)
    code = f"""
import ombrix
try:
    c = ombrix.Container(path={str(data)!r})
    for name in vars(c):
        getattr(c, name).load()
    print("opened")
except Exception as e:
    print("refused:", e)
"""
    result = run_python(code, home, check=False)
    assert result.returncode == 0, result.stderr
    assert "refused:" in result.stdout and message.format(data) in result.stdout, result.stdout


def test_cut_recording_loads_its_whole_blocks_with_one_notice(tmp_path):
    home = plugin_home(tmp_path, FIXTURES / "dfd" / "table.tsv")
    shutil.copy(BIN / "fdrdeck.so", home / ".ombrix" / "plugins" / "fdrdeck.so")
    data = tmp_path / "cut.dfd"
    cut = (FIXTURES / "dfd" / "flight.dfd").read_bytes()[:40000]
    data.write_bytes(cut)
    # Two samples a block in each whole block of words (type 2, check byte at most 4).
    blocks = [cut[k:k + 4096] for k in range(0, len(cut) - 4095, 4096)]
    want = 2 * sum(1 for b in blocks if b[23] == 2 and b[22] <= 4)
    code = f"""
import ombrix
c = ombrix.Container(path={str(data)!r})
c.FRAME_SYNC.load()
print("samples", len(list(c.FRAME_SYNC)))
"""
    result = run_python(code, home, check=False)
    assert result.returncode == 0, result.stderr
    notice = f"File '{data}' ends in a cut block: its last {40000 % 4096} bytes are not read"
    assert result.stdout.count(notice) == 1, result.stdout
    assert f"samples {want}" in result.stdout, result.stdout


@pytest.mark.parametrize("size", ["1x1", "10x10", "10x100", "2x300", "300x2"])
@pytest.mark.parametrize("kind", ["plot", "fft"])
def test_tiny_saved_charts_end(tmp_path, size, kind):
    out = tmp_path / "tiny.png"
    code = f"""
import ombrix
c = ombrix.Container(path={str(FLIGHT_CSV)!r})
ombrix.{kind}(obj=c.Altitude__m_)
ombrix.save({str(out)!r}, size={size!r})
print("saved")
"""
    result = run_python(code, tmp_path, check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["saved"]
    assert out.read_bytes().startswith(b"\x89PNG")
