"""ombrix.export_to_file: exact bytes of tiny exports, the time decimals, the
refusals (which leave no file behind), containers and listed series with
their children, and a read-back by pandas against numpy's searchsorted."""
import json
import math
import os
import re
import uuid

import numpy as np
import pandas as pd
import pytest

from module_api_support import om, probe, session_home  # noqa: F401


def series(om, x, y):
    return om.TimeSeries([float(v) for v in x], [float(v) for v in y])


def export(om, path, src, step, tini, tend, delimiter="\t"):
    om.export_to_file(path=str(path), delimiter=delimiter, step=step, tini=tini, tend=tend, src=src)
    return path.read_bytes()


def rows(*lines):
    return b"".join(line.encode("utf-8") + b"\r\n" for line in lines)


def tolerance(t, step):
    """How far before a grid time t a stamp still counts as at it: its
    rounding, min(max(1e-9 step, 4 ulp(t)), step / 4)."""
    return np.minimum(np.maximum(1e-9 * step, 4 * np.spacing(np.abs(t))), step / 4)


def oracle(x, y, grid, step):
    """The first sample at or after each grid time (within the tolerance), else the last."""
    x = np.asarray(x, dtype=float)
    grid = np.asarray(grid, dtype=float)
    at = np.searchsorted(x, grid - tolerance(grid, step), "left")
    return np.asarray(y, dtype=float)[at.clip(max=len(x) - 1)]


X3, Y3 = [0, 1, 2], [10, 20, 30]


@pytest.fixture
def out_dir(tmp_path):
    """An empty folder of the test's own (tmp_path also holds the test's HOME)."""
    folder = tmp_path / "out"
    folder.mkdir()
    return folder


@pytest.mark.parametrize(
    "columns, step, tini, tend, delimiter, expected",
    [
        pytest.param(
            [("a", X3, Y3)], 0.5, 0.0, 2.0, "\t",
            rows("Time\ta", "0.00\t10.000000", "0.50\t20.000000", "1.00\t20.000000", "1.50\t30.000000",
                 "2.00\t30.000000"),
            id="look-ahead-half-steps"),
        pytest.param(
            [("a", X3, Y3)], 0.3, 0.0, 1.0, "\t",
            rows("Time\ta", "0.00\t10.000000", "0.30\t20.000000", "0.60\t20.000000", "0.90\t20.000000"),
            id="last-row-not-above-tend"),
        pytest.param(
            [("a", X3, Y3)], 1.25, 0.0, 4.0, "\t",
            rows("Time\ta", "0.00\t10.000000", "1.25\t30.000000", "2.50\t30.000000", "3.75\t30.000000"),
            id="fractional-step-above-one-keeps-decimals"),
        pytest.param(
            [("a", X3, Y3)], 1.0, -2.0, 5.0, ",",
            rows("Time,a", "-2,10.000000", "-1,10.000000", "0,10.000000", "1,20.000000", "2,30.000000",
                 "3,30.000000", "4,30.000000", "5,30.000000"),
            id="before-and-after-the-data"),
        pytest.param(
            [("v", [0, 1, 2, 3], [math.nan, math.inf, -math.inf, -1.5]), ("w w", [1.5], [1e20])], 1.0, 0.0, 3.0, ";",
            rows("Time;v;w w", "0;nan;100000000000000000000.000000", "1;inf;100000000000000000000.000000",
                 "2;-inf;100000000000000000000.000000", "3;-1.500000;100000000000000000000.000000"),
            id="special-values-and-two-columns"),
        pytest.param(
            [("ü", X3, Y3)], 1.0, 0.0, 1.0, "|",
            b"Time|\xc3\xbc\r\n0|10.000000\r\n1|20.000000\r\n",
            id="utf8-name"),
        pytest.param(
            [("empty", [], []), ("a", X3, Y3)], 1.0, 0.0, 1.0, "\t",
            rows("Time\ta", "0\t10.000000", "1\t20.000000"),
            id="zero-sample-series-left-out"),
    ],
)
def test_exact_bytes(om, out_dir, columns, step, tini, tend, delimiter, expected):
    src = [(series(om, x, y), name) for name, x, y in columns]
    assert export(om, out_dir / "out.txt", src, step, tini, tend, delimiter) == expected
    assert os.listdir(out_dir) == ["out.txt"]


@pytest.mark.parametrize(
    "step, decimals",
    [(0.1, 2), (0.01, 3), (0.05, 3), (0.25, 2), (0.001, 4), (0.5, 2), (1.0, 0), (2.0, 0), (2.5, 2), (1.25, 2),
     (10.05, 3), (3.3, 2), (0.125, 3), (2.0625, 4), (1 / 3, 9)],
)
def test_time_decimals(om, out_dir, step, decimals):
    data = export(om, out_dir / "d.txt", [(series(om, X3, Y3), "a")], step, 0.0, 2 * step)
    times = [line.split(b"\t")[0].decode() for line in data.split(b"\r\n")[1:-1]]
    assert times == [f"{k * step:.{decimals}f}" for k in range(3)]


@pytest.mark.parametrize("tini", [0.001, 12.345, -0.375, 1e-5, 1.007])
@pytest.mark.parametrize("step", [0.1, 0.25, 2.0])
def test_times_name_the_grid_exactly(om, out_dir, tini, step):
    # The start's decimals count too: 0.001 with step 0.1 is not row 0.00.
    x = np.arange(400) * 0.1
    y = np.arange(x.size, dtype=float)
    tend = tini + 40 * step
    path = out_dir / "start.tsv"
    om.export_to_file(str(path), "\t", step, tini, tend, [(series(om, x, y), "a")])
    frame = pd.read_csv(path, sep="\t")
    grid = tini + np.arange(41) * step
    np.testing.assert_allclose(frame["Time"].to_numpy(), grid, rtol=0, atol=1e-9)
    np.testing.assert_array_equal(frame["a"].to_numpy(), oracle(x, y, grid, step))


def test_grid_does_not_drift(om, out_dir):
    # Adding 0.1 ten thousand times ends above 1000 and would lose the last row.
    data = export(om, out_dir / "g.txt", [(series(om, X3, Y3), "a")], 0.1, 0.0, 1000.0)
    lines = data.split(b"\r\n")
    assert lines[-1] == b"" and len(lines) == 10003
    assert lines[-2] == b"1000.00\t30.000000" and lines[-3] == b"999.90\t30.000000"


# Times as files and numpy make them: k / 10 and linspace lie a rounding error
# before k * 0.1 on about a third of the rows.
TIMES = {
    "k-over-10": lambda n: np.arange(n) / 10,
    "k-times-0.1": lambda n: np.arange(n) * 0.1,
    "linspace": lambda n: np.linspace(0.0, (n - 1) / 10, n),
    "cumsum": lambda n: np.r_[0.0, np.cumsum(np.full(n - 1, 0.1))],
    "offset": lambda n: 1000.0 + np.arange(n) / 10,
}


@pytest.mark.parametrize("times", TIMES, ids=str)
@pytest.mark.parametrize(
    "step, start, rows",
    [(0.1, 0, None), (0.2, 0, None), (0.3, 3, None), (0.05, 0, 2000), (0.7, 1, None), (1.0, 0, None),
     (0.1, 17, 300)],
    ids=lambda v: repr(v),
)
def test_grid_rows_take_the_sample_at_their_time(om, out_dir, times, step, start, rows):
    x = TIMES[times](6001)
    y = np.arange(x.size, dtype=float)
    tini = float(x[start])
    tend = float(x[-1]) if rows is None else tini + rows * step
    path = out_dir / "grid.tsv"
    om.export_to_file(str(path), "\t", step, tini, tend, [(series(om, x, y), "a")])
    got = pd.read_csv(path, sep="\t")["a"].to_numpy()
    grid = tini + np.arange(got.size) * step
    assert grid[-1] <= tend < grid[-1] + step
    np.testing.assert_array_equal(got, oracle(x, y, grid, step))
    if step == 0.1 and times != "cumsum":
        # At the data's own rate the file is the data, sample for sample.
        np.testing.assert_array_equal(got, y[start:start + got.size])


def test_a_large_start_still_moves_on(om, out_dir):
    data = export(om, out_dir / "l.txt", [(series(om, X3, Y3), "a")], 1.0, 1e15, 1e15 + 3)
    assert data == rows("Time\ta", *(f"{1e15 + k:.0f}\t30.000000" for k in range(4)))


class ListElement:
    pass


def make_src(om, kind):
    ts = series(om, X3, Y3)
    return {
        "empty-list": [],
        "tuple": ((ts, "a"),),
        "dict": {"a": ts},
        "bare-series": [ts],
        "three-tuple": [(ts, "a", "b")],
        "name-not-str": [(ts, 5)],
        "not-series": [(ListElement(), "a")],
        "swapped": [("a", ts)],
        "surrogate-name": [(ts, "a\ud800")],
        "zero-samples": [(series(om, [], []), "e")],
        "ok": [(ts, "a")],
    }[kind]


@pytest.mark.parametrize(
    "kind, step, tini, tend, error, text",
    [
        ("empty-list", 1.0, 0.0, 1.0, ValueError, "No ombrix.TimeSeries was selected"),
        ("tuple", 1.0, 0.0, 1.0, ValueError, "Invalid source object"),
        ("dict", 1.0, 0.0, 1.0, ValueError, "Invalid source object"),
        ("bare-series", 1.0, 0.0, 1.0, TypeError, r"List element 0 is not a \(ombrix.TimeSeries, str\) tuple"),
        ("three-tuple", 1.0, 0.0, 1.0, TypeError, "List element 0 is not"),
        ("name-not-str", 1.0, 0.0, 1.0, TypeError, "List element 0 is not"),
        ("not-series", 1.0, 0.0, 1.0, TypeError, "List element 0 is not"),
        ("swapped", 1.0, 0.0, 1.0, TypeError, "List element 0 is not"),
        ("surrogate-name", 1.0, 0.0, 1.0, UnicodeError, "Object is not unicode"),
        ("zero-samples", 1.0, 0.0, 1.0, ValueError, "No ombrix.TimeSeries has valid values"),
        ("ok", 0.0, 0.0, 1.0, ValueError, r"Step \(0\) must be greater than zero"),
        ("ok", -0.5, 0.0, 1.0, ValueError, r"Step \(-0.5\) must be greater than zero"),
        ("ok", math.nan, 0.0, 1.0, ValueError, r"Step \(nan\) must be greater than zero"),
        ("ok", math.inf, 0.0, 1.0, ValueError, r"Step \(inf\) must be a finite number"),
        ("ok", 1.0, 1.0, 1.0, ValueError, r"Start time \(1\) must be less than end time \(1\)"),
        ("ok", 1.0, 2.0, 1.0, ValueError, r"Start time \(2\) must be less than end time \(1\)"),
        ("ok", 1.0, math.nan, 1.0, ValueError, r"Start time \(nan\) must be less than end time \(1\)"),
        ("ok", 1.0, -math.inf, 1.0, ValueError, r"Start time \(-inf\) and end time \(1\) must be finite numbers"),
        ("ok", 1.0, 0.0, math.inf, ValueError, r"Start time \(0\) and end time \(inf\) must be finite numbers"),
        ("ok", 1e-9, 0.0, 1.0, ValueError, "has more than 1e\\+08 rows"),
        ("ok", 1.0, 1e20, 1e20 + 1e13, ValueError, "has more than 1e\\+08 rows"),
        ("ok", 1.0, -1e308, 1e308, ValueError, "has more than 1e\\+08 rows"),
    ],
)
def test_refusals_leave_no_file(om, out_dir, kind, step, tini, tend, error, text):
    with pytest.raises(error, match=text):
        om.export_to_file(str(out_dir / "x.txt"), "\t", step, tini, tend, make_src(om, kind))
    assert os.listdir(out_dir) == []


def test_refusal_keeps_an_existing_file(om, out_dir):
    kept = out_dir / "kept.txt"
    kept.write_bytes(b"older export\r\n")
    with pytest.raises(ValueError):
        om.export_to_file(str(kept), "\t", 0.0, 0.0, 1.0, make_src(om, "ok"))
    assert kept.read_bytes() == b"older export\r\n" and os.listdir(out_dir) == ["kept.txt"]


def test_overwrite_replaces_the_content(om, out_dir):
    target = out_dir / "o.txt"
    target.write_bytes(b"x" * 1000)
    os.chmod(target, 0o640)
    assert export(om, target, make_src(om, "ok"), 1.0, 0.0, 1.0) == rows("Time\ta", "0\t10.000000", "1\t20.000000")
    assert os.stat(target).st_mode & 0o777 == 0o640 and os.listdir(out_dir) == ["o.txt"]


def test_a_link_is_written_through(om, out_dir):
    real = out_dir / "real.txt"
    real.write_bytes(b"old")
    link = out_dir / "link.txt"
    link.symlink_to(real)
    export(om, link, make_src(om, "ok"), 1.0, 0.0, 1.0)
    assert link.is_symlink() and real.read_bytes() == rows("Time\ta", "0\t10.000000", "1\t20.000000")
    assert sorted(os.listdir(out_dir)) == ["link.txt", "real.txt"]


def test_a_long_file_name(om, out_dir):
    target = out_dir / ("n" * 250)
    assert export(om, target, make_src(om, "ok"), 1.0, 0.0, 1.0) == rows("Time\ta", "0\t10.000000", "1\t20.000000")
    assert os.listdir(out_dir) == [target.name]


@pytest.mark.parametrize(
    "where, text",
    [
        ("missing/out.txt", "No such file or directory"),
        ("", "Is a directory"),
    ],
)
def test_unwritable_paths_raise_oserror(om, out_dir, where, text):
    path = str(out_dir / where) if where else str(out_dir)
    with pytest.raises(OSError, match=f"Error at '{path}': {text}"):
        om.export_to_file(path, "\t", 1.0, 0.0, 1.0, make_src(om, "ok"))
    assert sorted(os.listdir(out_dir)) == []


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_a_short_write_raises_oserror(om):
    with pytest.raises(OSError, match="Error at '/dev/full': No space left on device"):
        om.export_to_file("/dev/full", "\t", 0.001, 0.0, 1000.0, make_src(om, "ok"))


def test_refused_while_online(om, probe, out_dir):
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match="Function 'export_to_file' cannot be used while there's an active"):
            om.export_to_file(str(out_dir / "x.txt"), "\t", 1.0, 0.0, 1.0, make_src(om, "ok"))
    finally:
        probe.set_online(False)
    assert os.listdir(out_dir) == []


def test_list_export_read_back_by_pandas(om, out_dir):
    rng = np.random.default_rng(11)
    columns = {}
    for name, n in [("dense", 2000), ("sparse", 7), ("one", 1), ("late", 50)]:
        x = np.sort(rng.uniform(0.0, 10.0, n))
        if name == "late":
            x = x + 6.0
        columns[name] = (x, rng.standard_normal(n) * 100)
    src = [(series(om, x, y), name) for name, (x, y) in columns.items()]
    step, tini, tend = 0.05, -0.5, 12.0
    path = out_dir / "back.tsv"
    om.export_to_file(str(path), "\t", step, tini, tend, src)
    grid = tini + np.arange(int(round((tend - tini) / step)) + 1) * step
    frame = pd.read_csv(path, sep="\t")
    assert list(frame.columns) == ["Time", "dense", "sparse", "one", "late"]
    np.testing.assert_allclose(frame["Time"].to_numpy(), grid, atol=5e-3)
    texts = pd.read_csv(path, sep="\t", dtype=str)
    for name, (x, y) in columns.items():
        expected = oracle(x, y, grid, step)
        np.testing.assert_allclose(frame[name].to_numpy(), expected, rtol=0, atol=5e-7)
        assert texts[name].tolist() == [f"{v:f}" for v in expected]
    assert texts["Time"].tolist() == [f"{t:.3f}" for t in grid]


@pytest.mark.parametrize("unit", ["ms", "us", "ns"])
def test_export_of_a_parquet_log_at_unix_time_takes_pandas_sample(om, out_dir, unit):
    # 50 Hz for ten minutes with a DatetimeIndex, as pandas writes it.
    start, n = 1_777_887_000, 30_000
    index = pd.date_range(pd.Timestamp(start, unit="s", tz="UTC"), periods=n, freq="20ms").as_unit(unit)
    frame = pd.DataFrame({"v": 50 + np.arange(n) * 1e-4 + np.sin(np.arange(n) * 0.1)}, index=index.rename("time"))
    path = out_dir / "log.parquet"
    frame.to_parquet(path)
    c = om.Container(path=str(path))
    out = out_dir / "log.tsv"
    om.export_to_file(str(out), "\t", 0.1, float(start), start + 10.0, [(c.v, "v")])
    # The first sample at or after each grid time, on pandas' own stamps.
    grid = pd.Timestamp(start, unit="s", tz="UTC") + pd.to_timedelta(np.arange(101) * 100, unit="ms")
    at = frame.index.searchsorted(grid, "left")
    texts = pd.read_csv(out, sep="\t", dtype=str)
    assert len(texts) == 101
    assert texts["v"].tolist() == [f"{v:f}" for v in frame["v"].to_numpy()[at]]


def test_container_export(om, out_dir):
    h5py = pytest.importorskip("h5py")
    h5 = out_dir / "tree.h5"
    with h5py.File(h5, "w") as f:
        f["engine/rpm"] = np.linspace(800.0, 2400.0, 9)
        f["engine/temp"] = np.arange(9) * 1.5
        f["speed"] = np.arange(4, dtype=np.float64) * 3.0
    c = om.Container(path=str(h5))
    names = {c.engine.rpm.get_full_name(): "engine/rpm", c.engine.temp.get_full_name(): "engine/temp",
             c.speed.get_full_name(): "speed"}
    out = out_dir / "tree.tsv"
    om.export_to_file(path=str(out), delimiter="\t", step=0.5, tini=0.0, tend=9.0, src=c)
    frame = pd.read_csv(out, sep="\t")
    # The group has no samples of its own and is left out; its children stay.
    assert frame.columns[0] == "Time" and sorted(frame.columns[1:]) == sorted(names)
    grid = np.arange(19) * 0.5
    with h5py.File(h5, "r") as f:
        for column, dataset in names.items():
            y = f[dataset][()]
            want = oracle(np.arange(len(y)), y, grid, 0.5)
            np.testing.assert_allclose(frame[column].to_numpy(), want, atol=5e-7)
    cols = list(frame.columns)
    assert abs(cols.index(c.engine.rpm.get_full_name()) - cols.index(c.engine.temp.get_full_name())) == 1


def test_container_export_of_a_csv(om, out_dir):
    frame = pd.DataFrame({"t": np.arange(30) * 0.2, "a": np.arange(30) ** 1.5, "b": np.cos(np.arange(30))})
    csv = out_dir / "c.csv"
    frame.to_csv(csv, index=False)
    c = om.Container(path=str(csv))
    out = out_dir / "c.tsv"
    om.export_to_file(str(out), ",", 0.3, 0.1, 5.9, c)
    back = pd.read_csv(out)
    grid = 0.1 + np.arange(20) * 0.3
    assert sorted(back.columns) == ["Time", "a", "b"]
    np.testing.assert_allclose(back["Time"].to_numpy(), grid, atol=5e-3)
    for name in ["a", "b"]:
        np.testing.assert_allclose(back[name], oracle(frame["t"], frame[name], grid, 0.3), atol=5e-7)


@pytest.fixture
def unpack_table(session_home, tmp_path):
    """Names a fresh unpack table in the selected preset; the source series is
    named uniquely, since the table only grows within a process."""
    source = f"raw{uuid.uuid4().hex[:8]}"
    table = tmp_path / "unpack.tsv"
    table.write_text(f"Source\tTarget\tMSB\tLSB\tGain\tBias\n{source}\tlow\t1\t0\t1\t0\n{source}\thigh\t3\t2\t1\t0\n")
    config = session_home / ".ombrix" / "config.dat"
    saved = config.read_text() if config.exists() else None
    settings = json.loads(saved) if saved else {}
    preset = settings.setdefault("general", {}).setdefault("preset", "default")
    settings.setdefault("presets", {}).setdefault(preset, {})["unpack"] = str(table)
    config.write_text(json.dumps(settings, indent=2))
    yield source
    if saved is None:
        config.unlink()
    else:
        config.write_text(saved)


def test_listed_series_is_followed_by_its_children(om, out_dir, unpack_table):
    raw = [5, 10, 15, 6, 9]
    frame = pd.DataFrame({"t": [0.0, 1.0, 2.0, 3.0, 4.0], unpack_table: raw, "other": [1.0, 2, 3, 4, 5]})
    frame.to_csv(out_dir / "bits.csv", index=False)
    c = om.Container(path=str(out_dir / "bits.csv"))
    parent = getattr(c, unpack_table)
    other = series(om, [0.5, 2.5], [-1, -2])
    out = out_dir / "bits.tsv"
    om.export_to_file(str(out), "\t", 0.5, 0.0, 4.0, [(parent, "speed"), (other, "other")])
    back = pd.read_csv(out, sep="\t")
    children = list(back.columns[2:4])
    assert list(back.columns[:2]) == ["Time", "speed"] and back.columns[4] == "other"
    assert sorted(children) == [f"{unpack_table}.high", f"{unpack_table}.low"]
    grid = np.arange(9) * 0.5
    values = oracle(frame["t"], raw, grid, 0.5).astype(np.int64)
    np.testing.assert_array_equal(back["speed"], values)
    np.testing.assert_array_equal(back[f"{unpack_table}.low"], values & 3)
    np.testing.assert_array_equal(back[f"{unpack_table}.high"], (values >> 2) & 3)
    np.testing.assert_array_equal(back["other"], oracle([0.5, 2.5], [-1, -2], grid, 0.5))


def test_unloadable_series_are_left_out(om, out_dir):
    frame = pd.DataFrame({"t": [0.0, 1.0], "v": [1.0, 2.0], "w": [3.0, 4.0]})
    csv = out_dir / "gone.csv"
    frame.to_csv(csv, index=False)
    c = om.Container(path=str(csv))
    c.w.load()
    csv.unlink()
    out = out_dir / "left.tsv"
    assert export(om, out, [(c.v, "v"), (c.w, "w")], 1.0, 0.0, 1.0) == rows("Time\tw", "0\t3.000000", "1\t4.000000")
    with pytest.raises(ValueError, match="No ombrix.TimeSeries has valid values"):
        om.export_to_file(str(out_dir / "none.tsv"), "\t", 1.0, 0.0, 1.0, [(c.v, "v")])
    assert not (out_dir / "none.tsv").exists()


@pytest.mark.parametrize("delimiter", ["\u20ac", "\u012c", "\u00e9", "\n", "\r", "\0", '"', "\x7f", "\x1f"])
def test_unsafe_delimiters_are_refused(om, out_dir, delimiter):
    path = out_dir / "refused.csv"
    with pytest.raises(ValueError, match="Delimiter must be a tab or one printable ASCII character"):
        export(om, path, [(series(om, X3, Y3), "a")], 1.0, 0.0, 2.0, delimiter)
    assert not path.exists()


# What the rows hold (digits, sign, point, nan and inf) and what a reader takes
# inside a number (signs, exponents) would split a value: such delimiters are
# refused; any other gives a file whose rows read back cell by cell.
@pytest.mark.parametrize("delimiter, refused", [(d, True) for d in "0123456789.+-eEnaif"]
                         + [(d, False) for d in [",", ";", "\t", "|", " ", ":", "x", "N", "I", "/"]])
def test_delimiters_inside_numbers_are_refused(om, out_dir, delimiter, refused):
    x = [0.0, 1.0, 2.0, 3.0]
    y = [math.nan, -math.inf, math.inf, -1.25e-3]
    path = out_dir / "out.csv"
    if refused:
        with pytest.raises(ValueError,
                           match=f"^Delimiter '{re.escape(delimiter)}' can occur inside the numbers written"):
            export(om, path, [(series(om, x, y), "a")], 1.0, 0.0, 3.0, delimiter)
        assert not path.exists()
        return
    export(om, path, [(series(om, x, y), "a")], 1.0, 0.0, 3.0, delimiter)
    lines = path.read_bytes().decode().split("\r\n")[1:-1]
    cells = [line.split(delimiter) for line in lines]
    assert all(len(c) == 2 for c in cells)
    np.testing.assert_array_equal([float(c[0]) for c in cells], x)
    np.testing.assert_array_equal([float(c[1]) for c in cells], np.round(y, 6))


@pytest.mark.parametrize("delimiter", [",", ";", "\t", "|", " "])
def test_header_names_holding_the_delimiter_read_back(om, out_dir, delimiter):
    names = [f"a{delimiter}b", 'say "hi"', "two\nlines", "cr\rname", "plain"]
    path = out_dir / "quoted.csv"
    src = [(series(om, X3, [v + k for v in Y3]), name) for k, name in enumerate(names)]
    export(om, path, src, 1.0, 0.0, 2.0, delimiter)
    frame = pd.read_csv(path, sep=delimiter)
    assert list(frame.columns) == ["Time"] + names
    assert frame.shape == (3, len(names) + 1)
    for k, name in enumerate(names):
        assert frame[name].tolist() == [v + k for v in Y3]
