"""The data part of the workspace script: written by the host from a live
workspace, parsed with ast, and replayed in a fresh interpreter to give the
same data; file names with quotes, backslashes and line feeds stay data."""
import ast
import json

import numpy as np
import pandas as pd
import pytest

from module_api_support import run_python

SNAPSHOT = """
import json
def snapshot(names):
    out = {}
    for name in names:
        o = globals()[name]
        if isinstance(o, ombrix.Container):
            series = {}
            for key in sorted(vars(o)):
                s = getattr(o, key)
                s.load()
                series[key] = [list(p) for p in s]
            out[name] = {"paths": o.get_path(), "series": series}
        else:
            out[name] = [list(p) for p in o]
    return out
"""


def export(code, tmp_path):
    """Runs code in a fresh workspace, then gives the exported data part."""
    script = tmp_path / "script.py"
    run_python(
        "import ombrix, _ombrix_probe as p\n" + code + "\np.host_update()\n"
        f"open({str(script)!r}, 'w').write(p.write_script(True))\n",
        tmp_path,
    )
    return script.read_text()


def replay(script, names, tmp_path):
    code = "import ombrix\n" + script + SNAPSHOT + f"\nprint(json.dumps(snapshot({names!r})))\n"
    return json.loads(run_python(code, tmp_path).stdout.strip().splitlines()[-1])


def original(code, names, tmp_path):
    full = "import ombrix\n" + code + SNAPSHOT + f"\nprint(json.dumps(snapshot({names!r})))\n"
    return json.loads(run_python(full, tmp_path).stdout.strip().splitlines()[-1])


def csv(path, offset=0.0):
    pd.DataFrame({"t": np.arange(5) * 0.5 + offset, "v": np.arange(5) + offset, "w": np.arange(5) * 2.0}).to_csv(
        path, index=False
    )
    return path


@pytest.mark.parametrize(
    "file_name",
    ["plain.csv", "it's.csv", "line\nfeed.csv", "x')\nimport os\nos.system('true')\n#.csv"],
)
def test_containers_replay_with_hostile_names(tmp_path, file_name):
    path = csv(tmp_path / file_name)
    code = f"c = ombrix.Container(path={str(path)!r}, tini=0.5, tend=1.5)\n"
    script = export(code, tmp_path)
    tree = ast.parse(script)
    # One opening, in its guard.
    assert len(tree.body) == 1 and isinstance(tree.body[0], ast.Try)
    assigned = [node for node in tree.body[0].body if isinstance(node, ast.Assign)]
    assert len(assigned) == 1 and len(tree.body[0].body) == 1
    assert "# opening ombrix.Container" in script
    assert replay(script, ["c"], tmp_path) == original(code, ["c"], tmp_path)


def test_merged_files_and_recorded_series(tmp_path):
    first, second = csv(tmp_path / "one.csv"), csv(tmp_path / "two.csv", offset=10.0)
    code = (
        f"c = ombrix.Container(path={str(first)!r})\n"
        f"c.merge(path={str(second)!r})\n"
        "p.run_text('t = ombrix.TimeSeries([0, 1, 2], [4, 5, 6])', True)\n"
        "p.run_text('t = ombrix.TimeSeries([0, 1], [7, 8])  ', True)\n"
        "p.run_text('u = ombrix.TimeSeries([0], [1])', False)\n"
    )
    script = export(code, tmp_path)
    ast.parse(script)
    assert "\n    t = ombrix.TimeSeries([0, 1], [7, 8])\n" in script
    assert "[4, 5, 6]" not in script and "u =" not in script
    assert script.count(".merge(path=") == 1
    replayed = replay(script, ["c", "t"], tmp_path)
    assert replayed["t"] == [[0.0, 7.0], [1.0, 8.0]]
    assert replayed["c"]["paths"] == [str(first), str(second)]
    opened = f"c = ombrix.Container(path={str(first)!r})\nc.merge(path={str(second)!r})\n"
    assert replayed["c"] == original(opened, ["c"], tmp_path)["c"]
    assert len(replayed["c"]["series"]["v"]) == 10


def test_keywords_and_the_module_are_never_rebound(tmp_path):
    path = csv(tmp_path / "k.csv")
    code = (
        f"globals()['class'] = ombrix.Container(path={str(path)!r})\n"
        f"globals()['a b'] = ombrix.Container(path={str(path)!r})\n"
        f"import ombrix as om\nombrix = om.Container(path={str(path)!r})\n"
        f"good = om.Container(path={str(path)!r})\n"
    )
    script = export(code, tmp_path)
    tree = ast.parse(script)
    targets = [t.id for node in ast.walk(tree) if isinstance(node, ast.Assign) for t in node.targets]
    assert targets == ["good"]


def test_whole_range_windows_are_left_out(tmp_path):
    path = csv(tmp_path / "w.csv")
    script = export(f"c = ombrix.Container(path={str(path)!r})\n", tmp_path)
    call = ast.parse(script).body[0].body[0].value
    assert [k.arg for k in call.keywords] == ["path"]
    assert ast.literal_eval(call.keywords[0].value) == str(path)
