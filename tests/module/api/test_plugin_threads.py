"""A Python plug-in driven from several threads at once, end to end in module
mode: its init runs once per data path while readers of the path live, with
openers of the same path waiting for it, and terminate once when the last
reader goes. The plug-in's init lets other threads run (as one that opens a
file or builds state does), and it records what it sees."""
import json
import textwrap

import pytest

from module_api_support import run_python

PLUGIN = textwrap.dedent('''
    import threading, time

    def plugin_name(): return "Counted"
    def plugin_version(): return "1.0"
    def plugin_author(): return "tests"
    def plugin_date(): return "2026-12-16"
    def plugin_doc(): return "<p>counts its calls</p>"
    def plugin_ext(): return "*.cnt"
    def config_keys(): return []
    def config_hints(): return []

    lock = threading.Lock()
    running = set()   # paths whose init runs
    held = {}         # path -> the state init built
    faults = []
    inits = {}
    terminates = {}

    def compatible(path):
        return path.endswith(".cnt")

    def init(path, values):
        with lock:
            if path in running:
                faults.append("init of %s while another init of it runs" % path)
            if path in held:
                faults.append("init of %s while it is held" % path)
            running.add(path)
            inits[path] = inits.get(path, 0) + 1
        # Builds its state with the interpreter lock let go.
        time.sleep(0.002)
        rows = [line.split(",") for line in open(path).read().split()]
        with lock:
            running.discard(path)
            held[path] = rows
        return 0

    def list_names(path):
        return ["value"]

    def load(path, name):
        rows = held.get(path)
        if rows is None:
            faults.append("load of %s that is not held" % path)
            return [0.0], [0.0]
        return [float(r[0]) for r in rows], [float(r[1]) for r in rows]

    def terminate(path):
        with lock:
            if path not in held:
                faults.append("terminate of %s that is not held" % path)
            held.pop(path, None)
            terminates[path] = terminates.get(path, 0) + 1
''')

CHILD = """
import gc, json, sys, threading, ombrix
paths, rounds = json.loads(sys.argv[1]), int(sys.argv[2])
results = {p: [] for p in paths}
errors = []
start = threading.Barrier(8)

def work(k):
    start.wait()
    for r in range(rounds):
        path = paths[(k + r) % len(paths)]
        try:
            c = ombrix.Container(path=path)
            c.value.load()
            results[path].append([y for _, y in c.value])
            del c
        except Exception as e:
            errors.append(repr(e))

threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
for t in threads: t.start()
for t in threads: t.join()
gc.collect()
plugin = next(m for name, m in list(sys.modules.items()) if name.split(".")[-1] == "counted")
print(json.dumps({"errors": errors, "faults": plugin.faults, "inits": plugin.inits,
                  "terminates": plugin.terminates, "held": list(plugin.held),
                  "results": results}))
"""


@pytest.mark.parametrize("paths,rounds", [(1, 40), (5, 60)], ids=["one_path", "five_paths"])
def test_init_runs_once_per_path_while_its_readers_live(tmp_path, paths, rounds):
    home = tmp_path / "home"
    plugins = home / ".ombrix" / "plugins"
    plugins.mkdir(parents=True)
    (plugins / "counted.py").write_text(PLUGIN)
    files = []
    for k in range(paths):
        data = tmp_path / f"run{k}.cnt"
        data.write_text("".join(f"{i},{k * 100 + i}\n" for i in range(5)))
        files.append(str(data))
    code = f"import sys; sys.argv = ['child', {json.dumps(files)!r}, '{rounds}']\n" + CHILD
    got = json.loads(run_python(code, home).stdout.strip().splitlines()[-1])
    assert got["errors"] == []
    assert got["faults"] == []
    assert got["held"] == []
    assert got["inits"] == got["terminates"]
    for k, path in enumerate(files):
        want = [float(k * 100 + i) for i in range(5)]
        assert got["results"][path]
        assert all(values == want for values in got["results"][path])
