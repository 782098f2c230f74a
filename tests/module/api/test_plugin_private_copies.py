"""Plug-in libraries (a native plug-in and a Python extension module) are
mapped from private copies in the cache, end to end in child processes with a
fresh HOME:

- a plug-in rewritten in place by a new build while a script runs changes
  nothing mapped: the rewrite is reported as before, and the script, run by
  an outside Python and by `ombrix_app script.py`, ends with the exit code it
  would have had without it (0, or 1 after an error of its own), its atexit
  handlers run;
- copies do not pile up across rebuilds: one folder per plug-in file, the
  older version's kept only while a process that maps it runs;
- where no copy can be made or mapped (a cache that went read-only after the
  start, a full or a noexec one, as tmpfs mounts in a mount namespace of the
  child's own), the plug-in loads from its own file with one warning."""
import os
import subprocess
import sys

import pytest

from conftest import BIN, log_text
from module_api_support import namespaces_work, run_python

TESTS = BIN.parent / "tests"
CHANGED = "changed on disk since it was loaded: restart to use the new version"
# A new build copied over a plug-in: another library's bytes.
NEW_BUILD = TESTS / "test_reader_plugin_silent.so"

KINDS = {
    "native": {"built": TESTS / "test_reader_plugin.so", "file": "counted.so",
               "data": b"t,a\n0,1\n1,2\n", "suffix": ".tst", "series": "a", "values": [1.0, 2.0]},
    "extension": {"built": TESTS / "ext_reader.cpython-311-x86_64-linux-gnu.so",
                  "file": "ext_reader.cpython-311-x86_64-linux-gnu.so",
                  "data": bytes([0, 255, 7]), "suffix": ".ext", "series": "v", "values": [1.0]},
}


def plugin_home(tmp_path, kind, build=None):
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True, exist_ok=True)
    plugin = plugins / KINDS[kind]["file"]
    plugin.write_bytes((build or KINDS[kind]["built"]).read_bytes())
    data = tmp_path / ("run" + KINDS[kind]["suffix"])
    data.write_bytes(KINDS[kind]["data"])
    return home, plugin, data


def copy_folders(home, plugin):
    cache = home / ".ombrix" / "cache"
    return sorted(p for p in cache.glob("plugin-copy-*") if os.readlink(p / "source") == str(plugin))


# Opens the file through the plug-in, rewrites the plug-in in place (cp new
# over it), then loads: the old version is not called again.
REWRITTEN = """
import atexit, ombrix, sys
plugin, data, new_build, marker, series, outcome = sys.argv[1:7]
atexit.register(lambda: open(marker, "w").write("atexit ran"))
c = ombrix.Container(path=data)
with open(new_build, "rb") as f:
    new = f.read()
with open(plugin, "r+b") as f:
    f.write(new)
    f.truncate()
try:
    getattr(c, series).load()
    print("loaded")
except Exception as e:
    print("load failed:", e)
if outcome == "raises":
    raise RuntimeError("the script's own error")
print("done", flush=True)
"""


@pytest.mark.parametrize("outcome, code", [("succeeds", 0), ("raises", 1)])
@pytest.mark.parametrize("runner", ["python", "ombrix_app"])
@pytest.mark.parametrize("kind", KINDS)
def test_a_script_ends_as_it_would_without_the_rewrite(tmp_path, kind, runner, outcome, code):
    home, plugin, data = plugin_home(tmp_path, kind)
    script = tmp_path / "script.py"
    script.write_text(REWRITTEN)
    marker = tmp_path / "atexit.txt"
    program = [sys.executable] if runner == "python" else [str(BIN / "ombrix_app")]
    args = [str(plugin), str(data), str(NEW_BUILD), str(marker), KINDS[kind]["series"], outcome]
    result = subprocess.run(program + [str(script)] + args, env=dict(os.environ, HOME=str(home)),
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == code, (result.stdout, result.stderr)
    assert marker.read_text() == "atexit ran"
    lines = result.stdout.splitlines()
    assert f"load failed: Plugin '{plugin}' {CHANGED}" in lines, result.stdout
    assert ("done" in lines) == (outcome == "succeeds"), result.stdout
    assert f"warn ## Plugin '{plugin}' {CHANGED}" in log_text(home)


READ = """
import ombrix, sys
c = ombrix.Container(path=sys.argv[1])
s = getattr(c, sys.argv[2])
s.load()
print([y for _, y in s])
if len(sys.argv) > 3:
    print("holding", flush=True)
    sys.stdin.readline()
"""


def read_values(home, data, series):
    result = run_python(READ.replace("sys.argv[1]", repr(str(data))).replace("sys.argv[2]", repr(series)), home)
    return result.stdout.splitlines()[-1]


@pytest.mark.parametrize("kind", KINDS)
def test_copies_do_not_pile_up_across_rebuilds(tmp_path, kind):
    builds = []
    for n in range(4):
        # Another build each time: the bytes of the library and n more after its end.
        build = tmp_path / f"build{n}.so"
        build.write_bytes(KINDS[kind]["built"].read_bytes() + b"\0" * n)
        builds.append(build)
    home, plugin, data = plugin_home(tmp_path, kind, builds[0])
    values = str(KINDS[kind]["values"])
    for build in builds:
        plugin.write_bytes(build.read_bytes())
        assert read_values(home, data, KINDS[kind]["series"]) == values
        folders = copy_folders(home, plugin)
        assert len(folders) == 1, folders
        assert (folders[0] / plugin.name).read_bytes() == build.read_bytes()

    # A process that maps a version keeps its copy while it runs.
    env = dict(os.environ, HOME=str(home))
    holder = subprocess.Popen([sys.executable, "-c", READ, str(data), KINDS[kind]["series"], "hold"], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == values
        assert holder.stdout.readline().strip() == "holding"
        plugin.write_bytes(builds[0].read_bytes())
        assert read_values(home, data, KINDS[kind]["series"]) == values
        assert len(copy_folders(home, plugin)) == 2
    finally:
        holder.communicate("\n", timeout=60)
    assert holder.returncode == 0
    assert read_values(home, data, KINDS[kind]["series"]) == values
    folders = copy_folders(home, plugin)
    assert len(folders) == 1, folders
    assert (folders[0] / plugin.name).read_bytes() == builds[0].read_bytes()
    assert sorted(p.name for p in folders[0].iterdir()) == sorted([plugin.name, "source"])


# Mounts a tmpfs of the given kind over the cache folder, then runs the rest
# of the arguments as a program.
MOUNTED_CACHE = """
import os, subprocess, sys
cache, how, program = sys.argv[1], sys.argv[2], sys.argv[3:]
options = {"read_only": "size=1m", "full": "size=64k", "noexec": "noexec"}[how]
os.makedirs(cache, exist_ok=True)
subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", cache], check=True)
if how == "full":
    try:
        with open(os.path.join(cache, "filler"), "wb") as f:
            f.write(bytes(1 << 20))  # more than the mount holds: written up to its end
    except OSError:
        pass
sys.exit(subprocess.run(program).returncode)
"""

REMOUNT_READ_ONLY = """
import ombrix, subprocess
subprocess.run(["mount", "-o", "remount,ro", {cache!r}], check=True)
"""

needs_namespace = pytest.mark.skipif(not namespaces_work(),
                                     reason="an unusable cache needs root and unshare -m (a private tmpfs mount)")


@needs_namespace
@pytest.mark.parametrize("cache, reason", [
    ("read_only", "no private copy could be made in '{cache}' (Read-only file system)"),
    ("full", "no private copy could be made in '{cache}' (No space left on device)"),
    ("noexec", "its private copy could not be mapped ("),
])
@pytest.mark.parametrize("kind", KINDS)
def test_an_unusable_cache_loads_the_plugin_from_its_own_file(tmp_path, kind, cache, reason):
    home, plugin, data = plugin_home(tmp_path, kind)
    folder = home / ".ombrix" / "cache"
    code = READ.replace("sys.argv[1]", repr(str(data))).replace("sys.argv[2]", repr(KINDS[kind]["series"]))
    # Twice: the warning is written once per process.
    code += code.split("\n", 2)[2]
    if cache == "read_only":
        # The start-up needs a cache it can write: it goes read-only later,
        # as a file system does after an error.
        code = REMOUNT_READ_ONLY.format(cache=str(folder)) + code
    args = ["unshare", "-m", "--propagation", "private", sys.executable, "-c", MOUNTED_CACHE, str(folder), cache,
            sys.executable, "-c", code]
    result = subprocess.run(args, env=dict(os.environ, HOME=str(home)), capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [str(KINDS[kind]["values"])] * 2
    warnings = [line for line in log_text(home).splitlines() if "is loaded from its own file" in line]
    assert len(warnings) == 1, warnings
    expected = f"warn ## Plugin '{plugin}' is loaded from its own file: " + reason.format(cache=folder)
    assert expected in warnings[0]
