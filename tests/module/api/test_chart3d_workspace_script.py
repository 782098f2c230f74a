"""A workspace holding a 3D line chart, a 3D surface chart and a synoptic
chart, built by the module's chart commands in module mode: its workspace
script parses, runs again in a fresh interpreter and rebuilds the same
charts. Saving the rebuilt workspace gives the same pages, but the series the
replay made without a record of its own say they are not restored, never
plotted by whatever holds their names then."""
import ast
import re

from module_api_support import REPLAY_WORKSPACE, SAVE_WORKSPACE, run_python, workspace_pages

BUILD = """
import ombrix, _ombrix_probe as p
p.run_text('t = ombrix.TimeSeries([0.0, 1.0, 2.0, 3.0], [1.0, 4.0, 9.0, 16.0])', True)
p.run_text('d = ombrix.TimeSeries([0.0, 1.0, 2.0, 3.0], [2.0, 0.0, 2.0, 0.5])', True)
p.run_text('m = ombrix.create_mesh_sinc()', True)
p.host_update()
ombrix.plot3d(id=0x31, obj=t)
ombrix.plot3d(id=0x31, obj=d)
surface = ombrix.mesh(m)
ombrix.legend(surface, 55, 66, 1)
ombrix.synoptic(id=0x33, obj=t, x=10, y=10, width=120, min=0, max=20, red=200, green=10, blue=10)
ombrix.synoptic(id=0x33, obj=d)
ombrix.flag(x=1.5, text='replicated')
ombrix.mark(x=2.0, width=0.5, text='band')
"""

SAVE = SAVE_WORKSPACE
REPLAY = REPLAY_WORKSPACE
pages = workspace_pages


def without_mesh_keys(listing):
    """The surface chart is made anew by ombrix.mesh: its key differs."""
    for page in listing:
        for chart in page["charts"]:
            if chart["kind"] == "mesh":
                chart["key"] = None
    return listing


def pages_part(script):
    """The script's pages (the data part above them follows what the
    interpreter recorded), with the chart named by each guard's message
    masked (the surface chart comes back under a new key) and each series
    line left out."""
    text = re.sub(r"% \('0x[0-9a-f]+', ", "% (chart, ", script[script.index("# page "):])
    return re.sub(r"^ +(ombrix\.(plot3d|synoptic)\(|mesh_chart = |# '|raise ).*\n", "", text, flags=re.M)


def test_three_charts_rebuild_from_their_workspace_script(tmp_path):
    first, second = tmp_path / "first.py", tmp_path / "second.py"
    original = pages(run_python(BUILD + SAVE.format(path=str(first)), tmp_path))
    script = first.read_text()
    tree = ast.parse(script)
    # Each chart's statements sit in a guard of their own.
    calls = [node.value.func.attr for node in ast.walk(tree) if isinstance(node, (ast.Expr, ast.Assign))
             and isinstance(node.value, ast.Call) and isinstance(node.value.func, ast.Attribute)]
    assert calls.count("plot3d") == 2 and calls.count("mesh") == 1 and calls.count("synoptic") == 2
    # The surface chart comes back under a new key: its legend follows it there.
    assert "    mesh_chart = ombrix.mesh(obj=m)\n    ombrix.legend(chart=mesh_chart, x=55, y=66," in script
    assert "# calculating ombrix.Mesh\ntry:\n    m = ombrix.create_mesh_sinc()\n" in script

    kinds = [chart["kind"] for chart in original[0]["charts"]]
    assert kinds == ["line3d", "mesh", "synoptic"]
    line3d, mesh, synoptic = original[0]["charts"]
    assert [s["name"] for s in line3d["series"]] == ["t", "d"]
    assert mesh["series"][0]["y"] == mesh["series"][0]["x"] * mesh["series"][0]["z"]
    # Replicated flags and marks never reach the synoptic chart: its objects are its gauges.
    assert synoptic["objects"] == 2
    assert [(g["series"], g["x"], g["y"], g["width"], g["min"], g["max"]) for g in synoptic["gauges"]] == [
        ("t", 4.0, 4.0, 120.0, 0.0, 20.0),
        ("d", 4.0, 40.0, 250.0, 0.0, 10.0),
    ]

    replayed = pages(run_python(REPLAY.format(script=str(first)) + SAVE.format(path=str(second)), tmp_path))
    assert without_mesh_keys(replayed) == without_mesh_keys(original)
    again = second.read_text()
    assert pages_part(again) == pages_part(script)
    raised = {node.exc.args[0].value for node in ast.walk(ast.parse(again)) if isinstance(node, ast.Raise)}
    for name in ("t", "d", "m"):
        assert f"obj={name}" not in again
        assert f"'{name}' was last set by a command the window does not record" in raised
