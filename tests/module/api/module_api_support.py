"""Fixtures and helpers shared by the module's Python tests (imported by each
test file, so that no second conftest module shadows the suite's own).

The module under test starts once per test process, in module mode, with a
session HOME of its own (its folders and settings stay there for the
session). Tests that need a fresh start run a child interpreter
(`run_python`); `display` gives them an X display of their own (Xvfb)."""
import json
import math
import os
import shutil
import subprocess
import sys

import pytest


@pytest.fixture(scope="session")
def session_home(tmp_path_factory):
    return tmp_path_factory.mktemp("session-home")


@pytest.fixture(scope="session")
def om(session_home):
    saved = os.environ.get("HOME")
    os.environ["HOME"] = str(session_home)
    try:
        import ombrix
    finally:
        if saved is not None:
            os.environ["HOME"] = saved
    return ombrix


@pytest.fixture
def probe(om):
    """The recording handler installed through ombrix.callback, emptied."""
    import _ombrix_probe

    om.callback(_ombrix_probe.capsule())
    _ombrix_probe.clear()
    yield _ombrix_probe
    _ombrix_probe.set_online(False)
    _ombrix_probe.clear()


@pytest.fixture
def display():
    # Xvfb picks a free display itself and writes its number to the pipe, so
    # parallel runs never race for one.
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"], pass_fds=[write_end],
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    try:
        assert number, "Xvfb did not start"
        yield f":{number}"
    finally:
        server.terminate()
        server.wait(timeout=30)


def run_python(code, home, check=True):
    """Runs code in a child interpreter with HOME set; returns the result."""
    env = dict(os.environ, HOME=str(home))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=120)
    if check:
        assert result.returncode == 0, result.stderr
    return result


def namespaces_work():
    """Whether a child can have mounts of its own (root and unshare -m)."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True)
    return probe.returncode == 0


def djb2(name):
    """The message-name hash: djb2 with XOR, bytes taken as signed chars."""
    h = 5381
    for b in name.encode():
        c = b - 256 if b >= 128 else b
        h = ((h * 33) ^ (c & 0xFFFFFFFF)) & 0xFFFFFFFF
    return h


def samples(series):
    """The loaded series' x and y, as lists."""
    series.load()
    return [x for x, _ in series], [y for _, y in series]


def same(got, want):
    """Equal lengths and values, NaN matching NaN."""
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert (math.isnan(g) and math.isnan(w)) or g == pytest.approx(w, rel=1e-12, abs=1e-9)


def delimited_names(header):
    """The names the delimited reader gives the header cells after the time
    column's: a repeat gets _2, _3, ..."""
    names = []
    for name in header:
        unique, k = name, 2
        while unique in names:
            unique, k = f"{name}_{k}", k + 1
        names.append(unique)
    return names


def loads_alike(series, twin, capsys, path, twin_path):
    """Loads a series and its twin, the same column of the same table read from
    another file: equal x, y and notices (the file names aside). The series'
    x, y and notices."""
    capsys.readouterr()
    x, y = samples(series)
    notices = capsys.readouterr().out
    twin_x, twin_y = samples(twin)
    twin_notices = capsys.readouterr().out
    same(x, twin_x)
    same(y, twin_y)
    assert notices.replace(str(path), "F") == twin_notices.replace(str(twin_path), "F")
    return x, y, notices


# Child-interpreter code of jobs typed one at a time as the window runs them
# (recorded, the host's list rebuilt after each) in `folder`, on a page of
# their own, then the workspace script saved to `script` as the autosave
# writes it.
TYPED_SESSION = """
import os, ombrix, _ombrix_probe as _probe, _workspace_probe as _w
os.chdir({folder!r})
ombrix.new_page(id=0x80, name={page!r})
for _step in {steps!r}:
    assert _probe.run_text(_step, True) == 0, _step
    _probe.host_update()
_w.save_script({script!r})
"""

# Child-interpreter code around a workspace script: SAVE_WORKSPACE writes it as
# the autosave does and prints the pages as JSON (its last line, read by
# `workspace_pages`); REPLAY_WORKSPACE runs a script in a fresh interpreter.
SAVE_WORKSPACE = """
import json, _workspace_probe as w
w.save_script({path!r})
print(json.dumps(w.pages()))
"""

REPLAY_WORKSPACE = """
import ombrix, _ombrix_probe as p
exec(compile(open({script!r}).read(), {script!r}, 'exec'))
p.host_update()
"""


def workspace_pages(result):
    return json.loads(result.stdout.strip().splitlines()[-1])
