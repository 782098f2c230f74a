"""Chart and chart-object commands, checked through the recording handler of
_ombrix_probe: message ids, record fields, shared buffers and refusals."""
import math
import os
import re

import pytest

from module_api_support import djb2, om, probe, run_python, session_home  # noqa: F401 (fixtures)

BIG = 1.7976931348623157e308


def series(om, n=5, name=None):
    ts = om.TimeSeries([float(v) for v in range(n)], [float(v * v) for v in range(n)])
    if name is not None:
        ts.name = name
    return ts


def only(probe):
    got = probe.messages()
    assert len(got) == 1, got
    return got[0]


# (call, message name, expected fields of the record)
CHARTS = [
    (lambda om, ts: om.plot(), "chart2d_line", {"style": 0, "side": 0, "name": "", "x": {"size": 0}}),
    (lambda om, ts: om.plot(obj=ts, style="DOTS"), "chart2d_line", {"style": 2}),
    (lambda om, ts: om.plot(obj=ts, style="bool"), "chart2d_line", {"style": 1}),
    (lambda om, ts: om.plot(obj=ts, style="other"), "chart2d_line", {"style": 0}),
    (lambda om, ts: om.plot(obj=ts, side="Left"), "chart2d_line", {"side": 0}),
    (lambda om, ts: om.plot(obj=ts, side="right"), "chart2d_line", {"side": 1}),
    # The name text is the label only; the series keeps its own name.
    (lambda om, ts: om.plot(obj=ts, name="given"), "chart2d_line", {"name": "n/a", "label": "given"}),
    (lambda om, ts: om.fft(obj=ts, name="Speed, km/h"), "chart2d_fft", {"name": "n/a", "label": "Speed, km/h"}),
    (lambda om, ts: om.plot(obj=ts), "chart2d_line", {"name": "n/a", "label": ""}),
    (lambda om, ts: om.bode(obj=ts), "chart2d_bode", {"x": {"size": 5}}),
    (lambda om, ts: om.boolplot(obj=ts), "chart2d_bool", {"x": {"size": 5}}),
    (lambda om, ts: om.heatmap(obj=ts), "chart2d_heatmap", {"y": {"size": 5}}),
    (lambda om, ts: om.plot3d(obj=ts), "chart3d_line", {"y": {"size": 5}}),
    (lambda om, ts: om.crossplot(obj=ts, side="x"), "chart2d_cross", {"side": 1}),
    (lambda om, ts: om.fft(obj=ts), "chart2d_fft", {"side": 0}),
    (lambda om, ts: om.xcorrplot(obj=ts, side="LEFT"), "chart2d_xcorr", {"side": 0}),
    (lambda om, ts: om.hist(obj=ts), "chart2d_hist", {"style": 3, "ival0": 8}),
    (lambda om, ts: om.hist(obj=ts, type="Bar", nbins=20), "chart2d_hist", {"style": 3, "ival0": 20}),
    (lambda om, ts: om.hist(obj=ts, type="line"), "chart2d_hist", {"style": 4}),
    (lambda om, ts: om.spectrogram(obj=ts), "chart2d_spectro", {"ival0": 256, "dval0": 0.1}),
    (lambda om, ts: om.spectrogram(obj=ts, nfft=64, overlap=0.5), "chart2d_spectro", {"ival0": 64, "dval0": 0.5}),
    (lambda om, ts: om.synoptic(x=1, y=2, width=3, min=-1.0, max=4.0, red=5, green=6, blue=7), "chart1d_synoptic",
     {"ival": [1, 2, 3, -1, 5, 6, 7, -1], "dval": [-1.0, 4.0, 1e100, 1e100]}),
]


@pytest.mark.parametrize("call,message,fields", CHARTS)
def test_chart_commands_send_their_record(om, probe, call, message, fields):
    ts = series(om)
    chart = call(om, ts)
    m = only(probe)
    assert m["id"] == djb2(message)
    assert m["chart"] == chart != 0
    for key, want in fields.items():
        if key == "ival0":
            assert m["ival"][0] == want
        elif key == "dval0":
            assert m["dval"][0] == pytest.approx(want)
        elif isinstance(want, dict):
            for k, v in want.items():
                assert m[key][k] == v, (key, k)
        else:
            assert m[key] == want, key


def test_plot_with_id_shares_the_arrays_and_repeats(om, probe):
    ts = series(om, 7)
    assert om.plot(id=5, obj=ts) == 5
    assert om.plot(id=5, obj=ts) == 5
    first, second = probe.messages()
    for axis in ("x", "y"):
        assert first[axis]["size"] == 7
        # One buffer: same address in both records, held by the array and both records.
        assert first[axis]["address"] == second[axis]["address"] != 0
        assert first[axis]["holders"] >= 3
        assert first[axis]["word0"] == first[axis]["word1"] == 0
    assert first["chart"] == second["chart"] == 5
    assert first["id64"] == second["id64"] != 0


def test_plot_names_an_unnamed_series_by_the_workspace_variable(om, probe):
    import __main__

    ts = series(om)
    om.plot(obj=ts)
    __main__.chart_probe_series = ts
    try:
        om.plot(obj=ts)
    finally:
        del __main__.chart_probe_series
    unknown, known = probe.messages()
    assert unknown["name"] == "n/a" and known["name"] == "chart_probe_series"
    assert unknown["full_name"] == "" and unknown["flags"] == 0x81 and unknown["z"]["size"] == 0


class _Holder:
    pass


@pytest.mark.parametrize("kind", ["series", "mesh"])
def test_a_series_held_below_a_variable_is_named_by_its_path(om, probe, kind):
    import __main__

    holder = _Holder()
    holder.member = series(om) if kind == "series" else om.create_mesh_sinc()
    __main__.chart_probe_holder = holder
    try:
        if kind == "series":
            om.plot(obj=holder.member)
        else:
            om.mesh(holder.member)
    finally:
        del __main__.chart_probe_holder
    assert only(probe)["name"] == "chart_probe_holder.member"


def test_plot_by_name_finds_the_series_in_the_bank_and_loads_it(om, probe, tmp_path):
    path = tmp_path / "bank.csv"
    path.write_text("time,speed_xyz\n" + "".join(f"{i * 0.5},{i * 2.0}\n" for i in range(6)))
    container = om.Container(path=str(path))
    assert container is not None
    chart = om.plot(name="speed_xyz")
    m = only(probe)
    assert m["chart"] == chart and m["name"] == "speed_xyz"
    assert m["x"]["size"] == m["y"]["size"] == 6 and m["y"]["address"] != 0


def test_plot_by_unknown_name_fails_and_sends_nothing(om, probe):
    with pytest.raises(Exception, match="^Could not find variable 'no_such_series_xyz'$"):
        om.plot(name="no_such_series_xyz")
    assert probe.messages() == []


ERRORS = [
    (lambda om: om.plot(obj=om.Array([1.0, 2.0])), TypeError, "^Argument must be a ombrix.TimeSeries object$"),
    (lambda om: om.plot(obj=3), TypeError, "^Argument must be a ombrix.TimeSeries object$"),
    (lambda om: om.plot(obj=None), TypeError, "^Argument must be a ombrix.TimeSeries object$"),
    (lambda om: om.hist(obj=None), TypeError, "^Argument must be a ombrix.TimeSeries object$"),
    (lambda om: om.spectrogram(obj=None, nfft=64), TypeError, "^Argument must be a ombrix.TimeSeries object$"),
    (lambda om: om.mesh(None), TypeError, "^Argument must be a ombrix.Mesh object$"),
    (lambda om: om.mesh(series(om)), TypeError, "^Argument must be a ombrix.Mesh object$"),
    (lambda om: om.mesh(), TypeError, None),
    (lambda om: om.scatterplot(1, 2, a=3), NotImplementedError,
     r"^This function has been deprecated and removed. Use ombrix.plot\(\) instead$"),
    (lambda om: om.flag(), ValueError, "^Must provide value for either 'x' or 'y'$"),
    (lambda om: om.flag(x=1.0, y=2.0), ValueError, "^Must provide value for either 'x' or 'y'$"),
    (lambda om: om.flag(x=float("nan")), ValueError, "^Must provide value for either 'x' or 'y'$"),
    (lambda om: om.flag(y=3.0), ValueError, "^Must provide chart when creating horizontal flags$"),
    (lambda om: om.circle(1, 0.0, 0.0), TypeError, None),
    (lambda om: om.legend(), TypeError, None),
    (lambda om: om.mark(1.0, 2.0), TypeError, None),
    (lambda om: om.text(1, 0.0, 0.0, "t" * 512), ValueError, "'text' is longer than 511 bytes"),
    (lambda om: om.mark(1.0, 2.0, "m" * 600), ValueError, "'text' is longer than 511 bytes"),
    (lambda om: om.datatip(1, "n" * 512, 0.0), ValueError, "'name' is longer than 511 bytes"),
    (lambda om: om.save("/tmp/" + "p" * 1100 + ".png"), ValueError, "'path' is longer than 1023 bytes"),
    (lambda om: om.save("/tmp/a.png", size="9" * 64), ValueError, "'size' is longer than 63 bytes"),
    # Sizes the save handler cannot honour are refused, not turned into its default.
    *[(lambda om, size=size: om.save("/tmp/a.png", size=size), ValueError,
       rf"^Size '{re.escape(size)}' is not A4, Letter or WIDTHxHEIGHT with whole sides from 1 to 32767$")
      for size in ("abc", "x", "0x10", "10x0", "32768x10", "10x32768", "100000x100000", "10.5x10", "-5x5",
                   " 10x10", "a4x", "x100", "100x", "1000x", "X100", "100X", "x1", "1x")],
    (lambda om: om.set_chart(), TypeError, None),
    (lambda om: om.plot(id=-1), OverflowError, None),
]


@pytest.mark.parametrize("call,error,text", ERRORS)
def test_refusals_send_nothing(om, probe, call, error, text):
    with pytest.raises(error, match=text):
        call(om)
    assert probe.messages() == []


def test_foreign_members_and_unequal_lengths_send_nothing(om, probe):
    ts = series(om, 4)
    ts.ydata = om.Array([1.0, 2.0, 3.0])
    with pytest.raises(ValueError, match="same length"):
        om.plot(obj=ts)
    assert probe.messages() == []


def test_mesh_shares_three_arrays_and_gets_a_new_id_each_time(om, probe):
    mesh = om.create_mesh_sinc()
    first = om.mesh(mesh)
    second = om.mesh(obj=mesh)
    assert first != second
    a, b = probe.messages()
    assert a["id"] == djb2("chart3d_mesh") and a["chart"] == first
    nx, ny, nz = a["x"]["size"], a["y"]["size"], a["z"]["size"]
    assert nx > 0 and nz > 0 and ny == nx * nz
    assert a["y"]["address"] == b["y"]["address"]
    assert a["full_name"] == ""


OBJECTS = [
    (lambda om: om.circle(3, 1.0, 2.0, 4.0), "obj2d_circle",
     {"chart": 3, "xcenter": 1.0, "ycenter": 2.0, "diameter": 4.0, "rgb": (-1, -1, -1), "text": b""}),
    (lambda om: om.circle(chart=3, xcenter=1, ycenter=2, diameter=4, red=255, green=0, blue=9), "obj2d_circle",
     {"rgb": (255, 0, 9)}),
    (lambda om: om.datatip(4, "series", 2.5), "obj2d_datatip", {"chart": 4, "x": 2.5, "text": b"series"}),
    (lambda om: om.flag(x=3), "obj2d_flag", {"chart": 0, "x": 3.0, "text": b"label"}),
    (lambda om: om.flag(chart=7, y=2.5, text="up"), "obj2d_flag", {"chart": 7, "y": 2.5, "text": b"up"}),
    (lambda om: om.mark(1.0, 2.0, "m", 1, 2, 3), "obj2d_mark",
     {"chart": 0, "x": 1.0, "width": 2.0, "text": b"m", "rgb": (1, 2, 3)}),
    (lambda om: om.legend(9), "obj2d_legend", {"chart": 9, "x": BIG, "y": BIG, "visible": 1, "full": 0}),
    (lambda om: om.legend(9, 0.1, 0.2, 0, 1), "obj2d_legend", {"x": 0.1, "y": 0.2, "visible": 0, "full": 1}),
    (lambda om: om.rectangle(2, 1.0, 2.0, 3.0, 4.0), "obj2d_rectangle",
     {"chart": 2, "xcenter": 1.0, "ycenter": 2.0, "height": 3.0, "width": 4.0}),
    (lambda om: om.text(2, 1.0, 2.0, "hello"), "obj2d_text", {"chart": 2, "x": 1.0, "y": 2.0, "text": b"hello"}),
    (lambda om: om.text(2, 1.0, 2.0, "t" * 511), "obj2d_text", {"text": b"t" * 511}),
]


@pytest.mark.parametrize("call,message,fields", OBJECTS)
def test_object_commands_send_their_record(om, probe, call, message, fields):
    assert call(om) is None
    m = only(probe)
    assert m["id"] == djb2(message)
    for key, want in fields.items():
        assert m[key] == want, key
    if message == "obj2d_flag" and fields.get("chart") == 0:
        assert math.isnan(m["y"])


@pytest.mark.parametrize("call,message,fields", OBJECTS)
def test_object_commands_are_refused_while_online(om, probe, call, message, fields):
    probe.set_online(True)
    with pytest.raises(RuntimeError, match=f"Function '{message}' cannot be used"):
        call(om)
    assert probe.messages() == []


def test_chart_commands_are_not_refused_while_online(om, probe, tmp_path):
    probe.set_online(True)
    om.plot()
    om.set_chart(1)
    om.save(str(tmp_path / "a.png"))
    assert len(probe.messages()) == 3


SET_CHART = [
    (dict(id=4), {"limits": (-1e80,) * 6, "fit": b"0", "xlabel": b""}),
    (dict(id=4, fit="Linear"), {"fit": b"l"}),
    (dict(id=4, fit="EXP"), {"fit": b"e"}),
    (dict(id=4, lmax=1.0, lmin=-1.0, rmax=2.0, rmin=-2.0, ltick=0.5, rtick=0.25),
     {"limits": (1.0, -1.0, 2.0, -2.0, 0.5, 0.25)}),
    (dict(id=4, xlabel="x" * 100), {"xlabel": b"x" * 63}),
    (dict(id=4, xlabel="time"), {"xlabel": b"time"}),
]


@pytest.mark.parametrize("kwargs,fields", SET_CHART)
def test_set_chart(om, probe, kwargs, fields):
    om.set_chart(**kwargs)
    m = only(probe)
    assert m["id"] == djb2("chart_set") and m["chart"] == 4
    for key, want in fields.items():
        assert m[key] == want, key


def test_save_sends_path_id_and_size(om, probe, tmp_path):
    folder = tmp_path / "out"
    folder.mkdir()
    path = str(folder / "page.pdf")
    om.save(path, 12, "A4")
    m = only(probe)
    assert (m["id"], m["path"], m["chart"], m["size"]) == (djb2("chart_save"), path.encode(), 12, b"A4")
    assert os.listdir(folder) == []


# Sides up to the largest the PNG and PDF writers make are sent as given.
@pytest.mark.parametrize("size", ["16385x10", "32767x1", "1x32767", "32767x32767", "letter", "A4", "1000X20"])
def test_save_sends_sizes_up_to_the_writers_limit(om, probe, tmp_path, size):
    om.save(str(tmp_path / "page.png"), 12, size)
    assert only(probe)["size"] == size.encode()


@pytest.mark.skipif(os.geteuid() == 0, reason="root may write anywhere")
def test_save_into_an_unwritable_folder_is_refused(om, probe, tmp_path):
    folder = tmp_path / "locked"
    folder.mkdir()
    folder.chmod(0o500)
    try:
        with pytest.raises(PermissionError, match="^User does not have permission to write at '"):
            om.save(str(folder / "a.png"))
    finally:
        folder.chmod(0o700)
    assert probe.messages() == []


def test_save_into_a_missing_folder_is_refused(om, probe, tmp_path):
    with pytest.raises(PermissionError, match="^User does not have permission to write at '.*': "):
        om.save(str(tmp_path / "missing" / "a.png"))
    assert probe.messages() == []


MODULE_MODE = """
import ombrix as om
ts = om.TimeSeries([1.0, 2.0, 3.0], [3.0, 4.0, 5.0])
for i in range(21):
    om.plot(id=77, obj=ts, name="s")
print("--")
om.save({missing!r}, 123456)
om.save({svg!r}, 77)
om.circle(77, 0.0, 0.0, 1.0)
om.set_chart(77, fit="linear")
# Window commands do nothing without a window.
om.set("tab", 4)
om.selfie({shot!r})
om.exit()
print("end")
"""


def test_module_mode_dispatches_to_the_real_handlers(tmp_path):
    code = MODULE_MODE.format(missing=str(tmp_path / "x.png"), svg=str(tmp_path / "x.svg"),
                              shot=str(tmp_path / "x.bmp"))
    result = run_python(code, tmp_path)
    lines = result.stdout.splitlines()
    assert lines == ["There can only be up to 20 variables in a chart.", "--",
                     "Chart or page '123456' not found", "File extension not supported", "end"]
    assert list(tmp_path.glob("x.*")) == []
