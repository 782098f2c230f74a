"""The workspace script names every series of a file from its own file, the
ways users reach files: groups of an HDF5 file through a loop's variable or an
alias, files opened inside one loop, containers kept in a list, a variable
rebound twice in one job, a container deleted before the first save or after
it, merged files with a time window. Each case is built by jobs as the window
runs them, saved as the autosave saves (after every save point), and each
script, replayed by a fresh interpreter in a fresh HOME, brings every chart
back, nothing "not restored", every series equal to the samples it had and to
its own file as pandas or h5py read it; no plot line names a file's series by
its full name alone."""
import ast
import json

import h5py
import numpy as np
import pandas as pd
import pytest

from module_api_support import run_python

BUILD = """
import json, os, ombrix, _ombrix_probe as _probe, _workspace_probe as _w
import __main__
os.chdir({folder!r})
__main__._kept = {{}}
def _keep(chart, s):
    s.load()
    __main__._kept.setdefault(chart, []).append((list(s.xdata), list(s.ydata)))
    return s
__main__._keep = _keep
ombrix.new_page(id=0x70, name='files')
# The jobs run in __main__, as the window's do: the names here keep out of
# the way of the users'.
for _step in {steps!r}:
    if _step.startswith('SAVE '):
        _w.save_script(_step[5:])
        continue
    _probe.run_text(_step, True)
    _probe.host_update()
open({kept!r}, 'w').write(json.dumps({{hex(k): v for k, v in __main__._kept.items()}}))
"""

REPLAY = """
import json, os, ombrix
os.chdir({folder!r})
workspace = {{'__name__': '__main__'}}
exec(compile(open({script!r}, encoding='utf-8').read(), {script!r}, 'exec'), workspace)
got = {{}}
for chart, objects in {plotted!r}.items():
    got[chart] = []
    for obj in objects:
        s = eval(obj, workspace)
        s.load()
        got[chart].append((list(s.xdata), list(s.ydata)))
print(json.dumps(got))
"""

T = np.arange(120) * 0.5


def write_files(d):
    """Every CSV file with values of its own, n.h5 with three series in groups."""
    for i, stem in enumerate(["ga", "gb", "la", "lb", "r1", "r2", "r3", "e", "f"]):
        frame = pd.DataFrame({"Time": T, "Altitude [m]": 1000 + 100 * i + T, "Speed [kt]": 120 + 10 * i + np.sin(T)})
        frame.to_csv(d / f"{stem}.csv", index=False)
    pd.DataFrame({"Time": T, "Speed [kt]": 300 + T}).to_csv(d / "ma.csv", index=False)
    pd.DataFrame({"Time": T + 100, "Speed [kt]": 400 + T}).to_csv(d / "mb.csv", index=False)
    with h5py.File(d / "n.h5", "w") as f:
        f["air/alt"] = np.cos(T)
        f["air/eng/rpm"] = 2000 + T
        f["gnd/alt"] = np.sin(T)


def from_file(d, source):
    """The samples a (file, column) holds, read by pandas or h5py (an HDF5
    dataset is read against its sample index)."""
    name, column = source
    if name.endswith(".h5"):
        with h5py.File(d / name, "r") as f:
            y = np.asarray(f[column])
        return np.arange(len(y), dtype=float), y
    frame = pd.read_csv(d / name)
    return frame["Time"].to_numpy(), frame[column].to_numpy()


def plot(chart, series):
    return f"ombrix.plot(id={chart:#x}, obj=_keep({chart:#x}, {series}))"


# Each case: the jobs (a job is one text, run whole; "SAVE <file>" saves the
# script there), and per chart the file and column of each series plotted on
# it, or None where the samples taken at the plot are the only oracle.
CASES = {
    "group_loop_variable": (
        ["n = ombrix.Container(path='n.h5')",
         "for grp in (n.air, n.gnd):\n    " + plot(0x41, "grp.alt") + "\n",
         plot(0x42, "n.gnd.alt"), "SAVE first.py"],
        {0x41: [("n.h5", "air/alt"), ("n.h5", "gnd/alt")], 0x42: [("n.h5", "gnd/alt")]},
    ),
    "group_alias": (
        ["n = ombrix.Container(path='n.h5')", "gr = n.air", plot(0x43, "gr.alt") + "\n" + plot(0x43, "gr.eng.rpm"),
         "SAVE first.py", "gr = 5", "SAVE second.py"],
        {0x43: [("n.h5", "air/alt"), ("n.h5", "air/eng/rpm")]},
    ),
    "files_opened_in_one_loop": (
        ["for p in ('ga.csv', 'gb.csv'):\n    c = ombrix.Container(path=p)\n    " + plot(0x51, "c.Altitude__m_") +
         "\n    " + plot(0x52, "c.Speed__kt_") + "\n", "SAVE first.py"],
        {0x51: [("ga.csv", "Altitude [m]"), ("gb.csv", "Altitude [m]")],
         0x52: [("ga.csv", "Speed [kt]"), ("gb.csv", "Speed [kt]")]},
    ),
    "containers_kept_in_a_list": (
        ["cs = [ombrix.Container(path=p) for p in ('la.csv', 'lb.csv')]",
         "for k in range(2): " + plot(0x55, "cs[k].Speed__kt_"), "SAVE first.py", "del cs", "SAVE second.py"],
        {0x55: [("la.csv", "Speed [kt]"), ("lb.csv", "Speed [kt]")]},
    ),
    "rebound_twice_in_one_job": (
        ["r = ombrix.Container(path='r1.csv')\n" + plot(0x56, "r.Altitude__m_") +
         "\nr = ombrix.Container(path='r2.csv')\n" + plot(0x56, "r.Altitude__m_") +
         "\nr = ombrix.Container(path='r3.csv')", "SAVE first.py"],
        {0x56: [("r1.csv", "Altitude [m]"), ("r2.csv", "Altitude [m]")]},
    ),
    "deleted_before_the_first_save": (
        ["e = ombrix.Container(path='e.csv')", plot(0x57, "e.Speed__kt_"), "del e", "SAVE first.py"],
        {0x57: [("e.csv", "Speed [kt]")]},
    ),
    "deleted_after_a_save": (
        ["f = ombrix.Container(path='f.csv')", plot(0x58, "f.Altitude__m_"), "SAVE first.py", "del f",
         "SAVE second.py"],
        {0x58: [("f.csv", "Altitude [m]")]},
    ),
    # Two files merged, read through a window, the container deleted: one
    # opening with the merge and the window.
    "merged_files_in_a_window": (
        ["m = ombrix.Container(path='ma.csv', tini=20, tend=120)\nm.merge(path='mb.csv')",
         plot(0x59, "m.Speed__kt_"), "del m", "SAVE first.py"],
        {0x59: [None]},
    ),
}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_every_file_series_comes_back_from_its_own_file(tmp_path, case):
    steps, want = CASES[case]
    build = tmp_path / "build"
    build.mkdir()
    write_files(build)
    kept_path = build / "kept.json"
    run_python(BUILD.format(folder=str(build), steps=steps, kept=str(kept_path)), build)
    kept = {int(k, 16): v for k, v in json.loads(kept_path.read_text()).items()}
    assert {k: len(v) for k, v in kept.items()} == {k: len(v) for k, v in want.items()}
    scripts = [step[5:] for step in steps if step.startswith("SAVE ")]
    for name in scripts:
        text = (build / name).read_text(encoding="utf-8")
        # Every plot line: the object it plots; a file's series never by its
        # full name alone.
        plotted = {}
        for node in ast.walk(ast.parse(text)):
            if isinstance(node, ast.Call) and getattr(node.func, "attr", "") == "plot":
                keys = {k.arg: k.value for k in node.keywords}
                assert "obj" in keys, ast.unparse(node)
                plotted.setdefault(ast.literal_eval(keys["id"]), []).append(ast.unparse(keys["obj"]))
        assert {k: len(v) for k, v in plotted.items()} == {k: len(v) for k, v in want.items()}, text
        # Replayed in a fresh HOME, in the folder of the files (opened by
        # relative paths).
        home = tmp_path / f"home-{name}"
        home.mkdir()
        replay = REPLAY.format(folder=str(build), script=str(build / name), plotted=plotted)
        result = run_python(replay, home, check=False)
        assert result.returncode == 0, result.stderr + text
        assert "not restored" not in result.stdout, result.stdout + text
        got = {int(k): v for k, v in json.loads(result.stdout.strip().splitlines()[-1]).items()}
        for chart, series in want.items():
            for k, source in enumerate(series):
                x, y = (np.asarray(v) for v in got[chart][k])
                np.testing.assert_array_equal(x, kept[chart][k][0], err_msg=f"{name} {chart:#x} {k}")
                np.testing.assert_array_equal(y, kept[chart][k][1], err_msg=f"{name} {chart:#x} {k}")
                if source is not None:
                    fx, fy = from_file(build, source)
                    np.testing.assert_allclose(x, fx, rtol=0, atol=0, err_msg=f"{name} {chart:#x} {source}")
                    np.testing.assert_allclose(y, fy, rtol=1e-12, atol=0, err_msg=f"{name} {chart:#x} {source}")
