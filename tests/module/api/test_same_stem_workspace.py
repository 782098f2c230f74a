"""Two files of one stem opened one after the other (a CSV and an HDF5 of one
flight), a chart plotted from each: the stem's variable holds the second
file, and the workspace script (as exported and as autosaved) opens the first
again under the next free name and plots its chart from there. Replayed in a
fresh interpreter, every chart comes back with the samples it had."""
import ast
import json

import h5py
import numpy as np
import pandas as pd
import pytest

from module_api_support import run_python

BUILD = """
import ombrix, _ombrix_probe as p, _workspace_probe as w
import __main__
ombrix.new_page(id=0x70, name='sortie')
{steps}
p.host_update()
w.save_script({script!r})
"""

OPEN = "p.run_text({statement!r}, True)\np.host_update()\n"
PLOT = "ombrix.{kind}(id={chart}, obj=__main__.{series}{extra})\n"

REPLAY = """
import json, ombrix, _ombrix_probe as p, _workspace_probe as w
exec(compile(open({script!r}).read(), {script!r}, 'exec'))
p.host_update()
print(json.dumps(w.pages()))
"""

ROWS = 50


def files(tmp_path):
    csv, h5 = tmp_path / "sortie.csv", tmp_path / "sortie.h5"
    pd.DataFrame({"Time": np.arange(ROWS) * 0.5, "Altitude [m]": np.arange(ROWS) * 10.0}).to_csv(csv, index=False)
    with h5py.File(h5, "w") as f:
        f["Speed"] = np.arange(ROWS * 2) * 0.25
    return str(csv), str(h5)


def open_statement(name, path):
    return f"{name} = ombrix.Container(path={path!r})"


# Each case: the files opened in turn (variable, file), the charts plotted
# after each opening (chart id, series), the containers the script must open
# (name, file) in order.
CASES = {
    "csv_then_h5": (
        [("sortie", "csv", [(0x101, "sortie.Altitude__m_")]), ("sortie", "h5", [(0x102, "sortie.Speed")])],
        [("sortie_1", "csv"), ("sortie", "h5")],
    ),
    "h5_then_csv": (
        [("sortie", "h5", [(0x101, "sortie.Speed")]), ("sortie", "csv", [(0x102, "sortie.Altitude__m_")])],
        [("sortie_1", "h5"), ("sortie", "csv")],
    ),
    # sortie_1 is taken by the user: the next free name.
    "next_free_name": (
        [
            ("sortie_1", "h5", []),
            ("sortie", "csv", [(0x101, "sortie.Altitude__m_")]),
            ("sortie", "h5", [(0x102, "sortie.Speed"), (0x103, "sortie_1.Speed")]),
        ],
        [("sortie_2", "csv"), ("sortie_1", "h5"), ("sortie", "h5")],
    ),
    # The same file opened again after the other: one more opening, no more.
    "back_and_forth": (
        [
            ("sortie", "csv", [(0x101, "sortie.Altitude__m_")]),
            ("sortie", "h5", [(0x102, "sortie.Speed")]),
            ("sortie", "csv", [(0x103, "sortie.Altitude__m_")]),
        ],
        [("sortie_1", "csv"), ("sortie_2", "h5"), ("sortie", "csv")],
    ),
    # A gauge of a synoptic chart names its series as the plots do.
    "synoptic_gauge": (
        [("sortie", "csv", [(0x101, "sortie.Altitude__m_", "synoptic")]), ("sortie", "h5", [(0x102, "sortie.Speed")])],
        [("sortie_1", "csv"), ("sortie", "h5")],
    ),
    # Still held by another variable, the first container needs no new name.
    "still_held": (
        [("sortie", "csv", [(0x101, "sortie.Altitude__m_")]), ("keep = sortie", None, []), ("sortie", "h5", [])],
        [("sortie", "h5"), ("keep", "csv")],
    ),
}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_every_chart_comes_back(tmp_path, case):
    steps_of, want_opened = CASES[case]
    csv, h5 = files(tmp_path)
    path_of = {"csv": csv, "h5": h5}
    steps, charts = "", []
    for name, kind, plots in steps_of:
        statement = name if kind is None else open_statement(name, path_of[kind])
        steps += OPEN.format(statement=statement)
        for chart, series, *kind in plots:
            extra = ", min=0, max=2000" if kind == ["synoptic"] else ""
            steps += PLOT.format(kind=kind[0] if kind else "plot", chart=chart, series=series, extra=extra)
            charts.append(chart)
    script = tmp_path / "workspace.py"
    run_python(BUILD.format(steps=steps, script=str(script)), tmp_path)
    text = script.read_text(encoding="utf-8")
    tree = ast.parse(text)
    opened = [
        (node.targets[0].id, ast.literal_eval(node.value.keywords[0].value))
        for node in ast.walk(tree)
        if isinstance(node, ast.Assign) and isinstance(node.value, ast.Call) and node.value.func.attr == "Container"
    ]
    assert opened == [(name, path_of[kind]) for name, kind in want_opened], text

    result = run_python(REPLAY.format(script=str(script)), tmp_path)
    assert "not restored" not in result.stdout, result.stdout
    pages = json.loads(result.stdout.strip().splitlines()[-1])
    got = {chart["key"]: chart["series"] for page in pages for chart in page["charts"]}
    assert sorted(got) == sorted(charts)
    for key, series in got.items():
        assert len(series) == 1 and series[0]["y"] in (ROWS, ROWS * 2) and series[0]["x"] == series[0]["y"], got
