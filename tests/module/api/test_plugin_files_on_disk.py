"""Native plug-ins and the files they come from, end to end in module mode
(child interpreters with a fresh HOME):

- the check that runs a plug-in in a process of its own makes its probe files
  in TMPDIR, else the system temp folder, else the user's cache folder: the
  flight-data plug-in reads its fixture recording with TMPDIR naming a missing
  folder and with a full system temp folder; a check that cannot run at all
  loads a plug-in an earlier check passed, and otherwise skips it with one log
  line;
- a loaded plug-in whose file is rewritten in place is not called again (one
  warning; its opened series fail with it; no Terminate at exit), while the
  built-in readers go on; one replaced by rename keeps working.

A full temp folder is a small tmpfs mounted over /tmp in a mount namespace of
the child's own (unshare, as root); where that cannot be made the cases say so
and are skipped."""
import json
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

from conftest import BIN, FIXTURES, SOURCE, log_text
from module_api_support import namespaces_work, run_python

KEY = "Arinc 717 Data Frame"
CHANGED = "changed on disk since it was loaded: restart to use the new version"


def outcomes(stdout):
    # The plug-in's own notes come between.
    return [line for line in stdout.splitlines() if line == "read" or line.startswith("refused:")]


def dfd_home(tmp_path):
    home = tmp_path / "home"
    folder = home / ".ombrix"
    (folder / "plugins").mkdir(parents=True)
    shutil.copy(BIN / "fdrdeck.so", folder / "plugins" / "fdrdeck.so")
    settings = {"general": {"preset": "default"},
                "presets": {"default": {KEY: str(FIXTURES / "dfd" / "table.tsv")}}}
    (folder / "config.dat").write_text(json.dumps(settings))
    data = tmp_path / "flight.dfd"
    shutil.copy(FIXTURES / "dfd" / "flight.dfd", data)
    return home, data


def read_dfd(data, opens=1):
    expected = json.loads((FIXTURES / "dfd" / "expected.json").read_text())
    return f"""
import json, ombrix
expected = json.loads({json.dumps(json.dumps(expected))})
for _ in range({opens}):
    try:
        c = ombrix.Container(path={str(data)!r})
    except Exception as e:
        print("refused:", e)
        continue
    for name in expected["names"]:
        series = getattr(c, name)
        series.load()
        assert [y for _, y in series] == expected["parameters"][name]["values"], name
    print("read")
"""


# Runs a child in a mount namespace of its own whose /tmp is a full tmpfs
# (the test's own folder bound back into it), and, when asked, whose cache
# folder is one too (with what it held copied in first).
NAMESPACE = textwrap.dedent("""
    import ctypes, os, subprocess, sys
    keep, cache, full_cache, code = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4]
    kept = os.open(keep, os.O_RDONLY | os.O_DIRECTORY)
    saved = {}
    if full_cache and os.path.isdir(cache):
        for name in os.listdir(cache):
            # The record of passed checks; not the private copies of plug-ins.
            if os.path.isfile(os.path.join(cache, name)):
                with open(os.path.join(cache, name), "rb") as f:
                    saved[name] = f.read()

    def full_tmpfs(where):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", where], check=True)

    def fill(where, files):
        for name, data in files.items():
            with open(os.path.join(where, name), "wb") as f:
                f.write(data)
        try:
            with open(os.path.join(where, "filler"), "wb") as f:
                while True:
                    f.write(b"x" * 4096)
                    f.flush()
        except OSError:
            pass

    full_tmpfs("/tmp")
    os.makedirs(keep, exist_ok=True)
    # Bound by the descriptor kept from before: mount(8) would name the new /tmp's.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.mount(f"/proc/self/fd/{kept}".encode(), keep.encode(), None, 4096, None) != 0:  # MS_BIND
        raise OSError(ctypes.get_errno(), "bind mount of " + keep)
    fill("/tmp", {})
    if full_cache:
        os.makedirs(cache, exist_ok=True)
        full_tmpfs(cache)
        fill(cache, saved)
    sys.exit(subprocess.run([sys.executable, "-c", code]).returncode)
""")


needs_namespace = pytest.mark.skipif(not namespaces_work(),
                                     reason="a full temp folder needs root and unshare -m (a private tmpfs on /tmp)")


def run_in_full_temp(code, home, tmp_path, env_extra, full_cache=False):
    env = dict(os.environ, HOME=str(home), **env_extra)
    cache = home / ".ombrix" / "cache"
    args = ["unshare", "-m", "--propagation", "private", sys.executable, "-c", NAMESPACE,
            str(tmp_path), str(cache), "1" if full_cache else "0", code]
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return result


@pytest.mark.parametrize("tmpdir", ["missing", "a_file"])
def test_a_missing_tmpdir_does_not_refuse_a_valid_plugin(tmp_path, tmpdir):
    home, data = dfd_home(tmp_path)
    target = tmp_path / "no such folder"
    if tmpdir == "a_file":
        target = tmp_path / "not a folder"
        target.write_text("")
    env = dict(os.environ, HOME=str(home), TMPDIR=str(target))
    result = subprocess.run([sys.executable, "-c", read_dfd(data)], env=env, capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    assert outcomes(result.stdout) == ["read"], result.stdout
    assert "skipped" not in log_text(home)


@needs_namespace
@pytest.mark.parametrize("tmpdir", ["unset", "missing", "the_full_folder"])
def test_a_full_temp_folder_does_not_refuse_a_valid_plugin(tmp_path, tmpdir):
    home, data = dfd_home(tmp_path)
    env = {"TMPDIR": {"unset": "", "missing": str(tmp_path / "gone"), "the_full_folder": "/tmp"}[tmpdir]}
    result = run_in_full_temp(read_dfd(data), home, tmp_path, env)
    assert outcomes(result.stdout) == ["read"], result.stdout
    assert "skipped" not in log_text(home)
    assert not [p for p in (home / ".ombrix" / "cache").iterdir() if p.name.startswith("ombrix-plugin-probe-")]


@needs_namespace
@pytest.mark.parametrize("passed_before", [True, False], ids=["passed_before", "never_passed"])
def test_a_check_that_cannot_run_is_no_refusal(tmp_path, passed_before):
    home, data = dfd_home(tmp_path)
    if passed_before:
        result = run_python(read_dfd(data), home)
        assert outcomes(result.stdout) == ["read"]
    result = run_in_full_temp(read_dfd(data, opens=3), home, tmp_path, {"TMPDIR": ""}, full_cache=True)
    plugin = home / ".ombrix" / "plugins" / "fdrdeck.so"
    skipped = [line for line in log_text(home).splitlines() if f"Plugin '{plugin}' skipped" in line]
    if passed_before:
        assert outcomes(result.stdout) == ["read"] * 3, result.stdout
        assert skipped == []
    else:
        assert [line[:8] for line in outcomes(result.stdout)] == ["refused:"] * 3, result.stdout
        # One line for the process, naming why.
        assert len(skipped) == 1, skipped
        assert "could not make its probe files" in skipped[0]


def native_home(tmp_path):
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    plugin = plugins / "counted.so"
    shutil.copy(BIN.parent / "tests" / "test_reader_plugin.so", plugin)
    (plugins / "counted.so.cfg").write_text("record_calls=1\n")
    files = []
    for k in range(3):
        data = tmp_path / f"run{k}.tst"
        data.write_text("t,a\n0,%d\n1,%d\n" % (10 * k, 10 * k + 1))
        files.append(str(data))
    return home, plugin, files


# Rewrites the plug-in in place, as cp does: the same inode, new bytes and times.
REWRITE_IN_PLACE = """
stat = os.stat(plugin)
with open(plugin, "r+b") as f:
    data = f.read()
    f.seek(0)
    f.write(data)
os.utime(plugin, ns=(stat.st_atime_ns, stat.st_mtime_ns + 10**9))
assert os.stat(plugin).st_ino == stat.st_ino
"""

REWRITTEN = """
import glob, os, ombrix
plugin, files, flight, logs = {plugin!r}, {files!r}, {flight!r}, {logs!r}
c = ombrix.Container(path=files[0])
c.a.load()
assert [y for _, y in c.a] == [0.0, 1.0]
d = ombrix.Container(path=files[1])
{rewrite}
# Other readers may take the files; the plug-in is not asked.
for path in (files[2], files[0]):
    try:
        ombrix.Container(path=path)
    except Exception:
        pass
text = "".join(open(p, errors="replace").read() for p in glob.glob(logs + "/*.txt"))
print("warned", text.count("warn ## Plugin '" + plugin + "' changed on disk"))
try:
    d.a.load()
    print("loaded")
except Exception as e:
    print("load failed:", e)
e = ombrix.Container(path=flight)
names = list(vars(e))
getattr(e, names[0]).load()
assert len(list(getattr(e, names[0]))) > 0
del c, d
print("ok")
"""


def test_a_plugin_rewritten_in_place_is_not_called_again(tmp_path):
    home, plugin, files = native_home(tmp_path)
    flight = SOURCE / "examples" / "flight.csv"
    code = REWRITTEN.format(plugin=str(plugin), files=files, flight=str(flight),
                            logs=str(home / ".ombrix" / "logs"), rewrite=REWRITE_IN_PLACE)
    result = run_python(code, home)
    lines = result.stdout.splitlines()
    warning = f"Plugin '{plugin}' {CHANGED}"
    assert lines[-1] == "ok", result.stdout
    # The check's own probes aside.
    asked = [line for line in (plugin.parent / "counted.so.asked").read_text().splitlines()
             if "ombrix-plugin-probe-" not in line]
    assert asked == files[:2], asked
    assert f"load failed: {warning}" in lines, result.stdout
    # Once, by the opens; the failed load reports its error as every one.
    assert "warned 1" in lines, result.stdout
    calls = [line.split()[0] for line in (plugin.parent / "counted.so.calls").read_text().splitlines()]
    # Before the rewrite only: no Load of the opened series, no Terminate at exit.
    assert calls == ["Initialize", "Load", "Initialize"], calls


RENAMED = """
import os, ombrix
plugin, files = {plugin!r}, {files!r}
c = ombrix.Container(path=files[0])
# Replaced by rename with a file that is no library at all: the loaded
# version goes on.
with open(plugin + ".new", "wb") as f:
    f.write(b"not a library")
os.rename(plugin + ".new", plugin)
c.a.load()
assert [y for _, y in c.a] == [0.0, 1.0]
d = ombrix.Container(path=files[1])
d.a.load()
assert [y for _, y in d.a] == [10.0, 11.0]
print("ok")
"""


def test_a_plugin_replaced_by_rename_keeps_the_loaded_version(tmp_path):
    home, plugin, files = native_home(tmp_path)
    result = run_python(RENAMED.format(plugin=str(plugin), files=files), home)
    assert result.stdout.splitlines()[-1] == "ok", result.stdout
    assert CHANGED not in log_text(home)


EXTENSION_REWRITTEN = """
import os, ombrix
plugin, files = {plugin!r}, {files!r}
c = ombrix.Container(path=files[0])
{rewrite}
try:
    c.v.load()
    print("loaded")
except Exception as e:
    print("load failed:", e)
try:
    ombrix.Container(path=files[1])
    print("opened")
except Exception as e:
    print("not opened:", e)
del c
print("ok")
"""


def test_an_extension_module_plugin_rewritten_in_place_is_not_called_again(tmp_path):
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    name = "ext_reader.cpython-311-x86_64-linux-gnu.so"
    plugin = plugins / name
    shutil.copy(BIN.parent / "tests" / name, plugin)
    files = []
    for k in range(2):
        data = tmp_path / f"run{k}.ext"
        data.write_bytes(bytes([0, 255, 7, k]))
        files.append(str(data))
    result = run_python(EXTENSION_REWRITTEN.format(plugin=str(plugin), files=files, rewrite=REWRITE_IN_PLACE), home)
    lines = result.stdout.splitlines()
    assert lines[-1] == "ok", result.stdout
    assert f"load failed: Plugin '{plugin}' {CHANGED}" in lines, result.stdout
    assert [line for line in lines if line.startswith("opened")] == [], result.stdout
