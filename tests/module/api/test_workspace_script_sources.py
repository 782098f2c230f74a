"""The workspace script and the files the workspace opened, in module mode as
the autosave writes it. A file whose name is not UTF-8 is opened again under
that name (a str with surrogate escapes, the form os.fsdecode gives, which the
module opens) and its chart comes back. A series read from a file whose x or
y Python changed (set, written in place, given a gain, sorted; loaded or not)
is drawn as loaded at replay, and both the replay and the export's log say so,
naming the chart and the series; a series the module made says nothing."""
import ast
import os

import h5py
import numpy as np
import pandas as pd
import pytest

from module_api_support import REPLAY_WORKSPACE, SAVE_WORKSPACE, om, run_python, session_home, workspace_pages  # noqa: F401

NAMES = [b"\xff\xfe\x80.csv", b"h\xff2.csv", b"caf\xe9 flight.csv"]


def write_csv(folder, name):
    path = os.path.join(os.fsencode(folder), name)
    frame = pd.DataFrame({"Time": np.arange(40) * 0.5, "Altitude [m]": 1000 + 10 * np.arange(40.0)})
    with open(path, "wb") as f:
        f.write(frame.to_csv(index=False).encode())
    return path, frame


def charts(pages):
    return {chart["key"]: [s["name"] for s in chart["series"]] for page in pages for chart in page["charts"]}


@pytest.mark.parametrize("name", NAMES, ids=lambda n: n.hex())
def test_module_opens_a_path_given_with_surrogate_escapes(tmp_path, name, om):
    path, frame = write_csv(tmp_path, name)
    c = om.Container(path=os.fsdecode(path))
    assert [os.fsencode(p) for p in c.get_path()] == [path]
    series = vars(c)["Altitude__m_"]
    series.load()
    assert list(series.ydata) == list(frame["Altitude [m]"])


BUILD_NAMED = """
import ombrix, _ombrix_probe as p
p.run_text({statement!r}, True)
p.host_update()
ombrix.new_page(id=0x301, name='odd names')
ombrix.plot(id=0x31, obj=h2.Altitude__m_)
"""


@pytest.mark.parametrize("name", NAMES, ids=lambda n: n.hex())
def test_a_file_named_in_other_bytes_comes_back(tmp_path, name):
    path, _ = write_csv(tmp_path, name)
    # The statement the window runs for an opened file.
    statement = f"h2 = ombrix.Container(path={os.fsdecode(path)!r})"
    script = tmp_path / "autosave.py"
    built = workspace_pages(run_python(BUILD_NAMED.format(statement=statement) + SAVE_WORKSPACE.format(
        path=str(script)), tmp_path))
    text = script.read_text(encoding="utf-8")
    opened = [node for node in ast.walk(ast.parse(text)) if isinstance(node, ast.Assign)
              and getattr(node.value, "func", None) is not None and getattr(node.value.func, "attr", "") == "Container"]
    assert len(opened) == 1, text
    assert os.fsencode(ast.literal_eval(opened[0].value.keywords[0].value)) == path

    replay = run_python(REPLAY_WORKSPACE.format(script=str(script)) + SAVE_WORKSPACE.format(
        path=str(tmp_path / "again.py")), tmp_path, check=False)
    assert replay.returncode == 0, replay.stderr
    assert "not restored" not in replay.stdout, replay.stdout
    assert charts(workspace_pages(replay)) == charts(built) == {0x31: charts(built)[0x31]}


BUILD_CHANGED = """
import ombrix, _ombrix_probe as p
p.run_text("sortie = ombrix.Container(path={h5!r})", True)
p.run_text("flight = ombrix.Container(path={csv!r})", True)
sortie.time.load()
sortie.air.altitude.load()
p.run_text("made = sortie.air.altitude * 2", True)
{change}
p.host_update()
ombrix.new_page(id=0x401, name='changed')
ombrix.plot(id=0x41, obj=sortie.air.altitude)
ombrix.plot(id=0x42, obj=flight.Altitude__m_)
ombrix.plot(id=0x43, obj=made)
"""

# The charts and the series they draw; `made` is the module's own.
ALTITUDE = (0x41, "sortie.air.altitude")
FLIGHT = (0x42, "flight.Altitude__m_")


def note(chart, axis):
    key, name = chart
    return f"Chart '{key:#x}': '{name}' is drawn as loaded; its {axis} was changed in Python after loading"


def alt(axes):
    return [note(ALTITUDE, axis) for axis in axes]


# flight.Altitude__m_ is never read before these run: its container opened it
# and nothing has loaded it.
UNREAD = "assert flight.Altitude__m_.xdata is None; "

CHANGES = [
    ("x", "sortie.air.altitude.xdata = sortie.time.ydata", alt("x")),
    ("replace_xdata", "sortie.replace_xdata(sortie.time)", alt("x")),
    ("y", "sortie.air.altitude.ydata = sortie.time.ydata", alt("y")),
    ("x_and_y", "sortie.air.altitude.xdata = sortie.time.ydata; sortie.air.altitude.ydata = sortie.time.ydata",
     alt("xy")),
    ("unset", "sortie.air.altitude.xdata = None", []),
    ("unchanged", "pass", []),
    ("axpb", "sortie.air.altitude.axpb(2, 1)", alt("x")),
    ("aypb", "sortie.air.altitude.aypb(2, 1)", alt("y")),
    ("axpb_unread", UNREAD + "flight.Altitude__m_.axpb(1, 5)", [note(FLIGHT, "x")]),
    ("aypb_unread", UNREAD + "flight.Altitude__m_.aypb(3, 0)", [note(FLIGHT, "y")]),
    ("item_pair", "sortie.air.altitude[0] = (1.0, 2.0)", alt("xy")),
    ("item_value", "sortie.air.altitude[3] = 7.5", alt("y")),
    ("item_from_end", "sortie.air.altitude[-1] = 7.5", alt("y")),
    *[(f"inplace_{name}", f"a = sortie.air.altitude; a {op} 2", alt("y")) for name, op in [
        ("add", "+="), ("sub", "-="), ("mul", "*="), ("div", "/="), ("mod", "%="), ("pow", "**="), ("and", "&="),
        ("xor", "^="), ("or", "|=")]],
    ("inplace_series", "a = sortie.air.altitude; a -= sortie.time", alt("y")),
    ("sort", "sortie.air.altitude.sort()", alt("xy")),
    ("container_aypb_unread", UNREAD + "flight.aypb(2, 0)", [note(FLIGHT, "y")]),
    ("container_axpb_unread", UNREAD + "flight.axpb(1, 10)", [note(FLIGHT, "x")]),
    ("container_aypb_loaded", "flight.Altitude__m_.load(); flight.aypb(2, 0)", [note(FLIGHT, "y")]),
    # Only top-level series take a container's gain: air.altitude is air's child.
    ("container_aypb_child", "sortie.aypb(2, 0)", []),
    ("ydata_item", "sortie.air.altitude.ydata[0] = 5.0", alt("y")),
    ("xdata_item", "sortie.air.altitude.xdata[0] = -1.0", alt("x")),
    ("ydata_inplace", "a = sortie.air.altitude.ydata; a *= 2", alt("y")),
    ("xdata_inplace", "a = sortie.air.altitude.xdata; a += 0.5", alt("x")),
    ("ydata_inplace_setter", "sortie.air.altitude.ydata += 1", alt("y")),
    ("array_sharing_y", "b = ombrix.Array(sortie.air.altitude.ydata); b[0] = 1.0", alt("y")),
    ("object_sharing_y", "t = ombrix.TimeSeries(sortie.air.altitude); t[0] = 1.0", alt("y")),
    ("read_only", "sortie.air.altitude.ydata[0]; sortie.air.altitude[2]; sortie.air.altitude.avg(); "
     "sortie.air.altitude.ydata.sum(); list(sortie.air.altitude.xdata); sortie.air.altitude + 1; "
     "sortie.air.altitude.slice(tini=100, tend=120); ombrix.Array(sortie.air.altitude.ydata).clone()[0] = 1.0; "
     "sortie.air.altitude.get_fs(); sortie.air.altitude.pattern(0, 0); flight.Altitude__m_.load()", []),
    ("made_in_place", "m = made; m += 1; made[0] = (0.0, 1.0); made.aypb(2, 0); made.axpb(1, 3); "
     "made.ydata[1] = 3.0; a = made.xdata; a *= 1.5; made.sort()", []),
]


@pytest.mark.parametrize("change, want", [case[1:] for case in CHANGES], ids=[case[0] for case in CHANGES])
def test_a_series_changed_after_loading_is_named_at_replay(tmp_path, change, want):
    h5 = tmp_path / "sortie.h5"
    with h5py.File(h5, "w") as f:
        f["time"] = 100 + 2.0 * np.arange(50)
        f["air/altitude"] = 500 + 100 * np.sin(np.arange(50) / 5)
    csv, _ = write_csv(tmp_path, b"flight.csv")
    script = tmp_path / "autosave.py"
    home = tmp_path / "save-home"
    home.mkdir()
    run_python(BUILD_CHANGED.format(h5=str(h5), csv=os.fsdecode(csv), change=change) + SAVE_WORKSPACE.format(
        path=str(script)), home)
    logged = [line.split(" ## ", 2)[-1] for log in (home / ".ombrix" / "logs").glob("*.txt")
              for line in log.read_text(errors="replace").splitlines() if "drawn as loaded" in line]
    assert logged == [f"warn ## {line}" for line in want]

    replay = run_python(REPLAY_WORKSPACE.format(script=str(script)) + SAVE_WORKSPACE.format(
        path=str(tmp_path / "again.py")), tmp_path, check=False)
    assert replay.returncode == 0, replay.stderr
    assert [line for line in replay.stdout.splitlines() if "drawn as loaded" in line] == want
    assert set(charts(workspace_pages(replay))) == {0x41, 0x42, 0x43}


BUILD_UNBOUND = """
import ombrix, _ombrix_probe as p
p.run_text({statement!r}, True)
p.host_update()
ombrix.new_page(id=0x501, name='empty')
"""


@pytest.mark.parametrize("name", [b"flight.csv", b"h\xff2.csv"], ids=lambda n: n.hex())
def test_a_file_the_script_cannot_open_is_named_in_a_comment(tmp_path, name):
    path, _ = write_csv(tmp_path, name)
    script = tmp_path / "autosave.py"
    home = tmp_path / "save-home"
    home.mkdir()
    statement = f"globals()['two words'] = ombrix.Container(path={os.fsdecode(path)!r})"
    run_python(BUILD_UNBOUND.format(statement=statement) + SAVE_WORKSPACE.format(path=str(script)), home)
    text = script.read_text(encoding="utf-8")
    ast.parse(text)
    reason = "its variable 'two words' cannot be bound by a script"
    comments = [line for line in text.splitlines() if line.startswith("# not opened again:")]
    assert len(comments) == 1, text
    assert comments[0].endswith(reason)
    # The file's own bytes, escaped as the script's literals are.
    assert os.fsencode(comments[0].split("'")[1].encode().decode("unicode_escape")) == path
    logged = [line.split(" ## ", 3)[-1] for log in (home / ".ombrix" / "logs").glob("*.txt")
              for line in log.read_text(encoding="utf-8", errors="surrogateescape").splitlines()
              if "is not opened again" in line]
    assert len(logged) == 1 and logged[0].endswith(reason), logged


BUILD_UNBOUND_CHART = """
import ombrix, _ombrix_probe as p
p.run_text({bind!r}, True)
p.run_text({open!r}, True)
p.host_update()
ombrix.new_page(id=0x601, name='odd variables')
ombrix.plot(id=0x61, obj=globals()[{variable!r}].Altitude__m_)
ombrix.plot(id=0x62, obj=flight.Altitude__m_)
"""


@pytest.mark.parametrize("variable", ["two words", "for", "x'); import os; ('"])
def test_a_chart_of_a_variable_no_script_can_bind_keeps_the_script_readable(tmp_path, variable):
    path, _ = write_csv(tmp_path, b"flight.csv")
    script = tmp_path / "autosave.py"
    opening = f"ombrix.Container(path={os.fsdecode(path)!r})"
    build = BUILD_UNBOUND_CHART.format(variable=variable, bind=f"globals()[{variable!r}] = {opening}",
                                       open=f"flight = {opening}")
    run_python(build + SAVE_WORKSPACE.format(path=str(script)), tmp_path)
    ast.parse(script.read_text(encoding="utf-8"))
    replay = run_python(REPLAY_WORKSPACE.format(script=str(script)) + SAVE_WORKSPACE.format(
        path=str(tmp_path / "again.py")), tmp_path, check=False)
    assert replay.returncode == 0, replay.stderr
    # The chart of the unbound variable says so; the other one comes back.
    assert [line for line in replay.stdout.splitlines() if "not restored" in line] == [
        f"Chart '0x61' ('Altitude [m]') not restored: {variable!r}"]
    assert set(charts(workspace_pages(replay))) == {0x62}
