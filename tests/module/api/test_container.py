"""ombrix.Container over real files (written by pandas, pyarrow, zipfile),
the series it makes, lazy loading, the memory budget and the Bank lookups;
values are compared with pandas reading the same file."""
import gc
import math
import re
import uuid
import zipfile

import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

from conftest import SOURCE
from module_api_support import om, probe, run_python, session_home  # noqa: F401

ROWS = 40


def unique(prefix):
    return f"{prefix}{uuid.uuid4().hex[:8]}"


def write_csv(path, frame, sep=","):
    frame.to_csv(path, sep=sep, index=False)
    return path


@pytest.fixture
def table(tmp_path):
    """A CSV with awkward names and a parent with a child, and its frame."""
    rng = np.random.default_rng(5)
    frame = pd.DataFrame(
        {
            "time": np.arange(ROWS) * 0.125,
            "a": rng.standard_normal(ROWS),
            "1st": np.arange(ROWS) * 2.0,
            "x-y": rng.uniform(-1, 1, ROWS),
            "x y": rng.uniform(5, 6, ROWS),
            "p.c": rng.integers(0, 100, ROWS).astype(float),
        }
    )
    return write_csv(tmp_path / "table.csv", frame), frame


def ys(series):
    series.load()
    return [v for _, v in series]


def xs(series):
    series.load()
    return [t for t, _ in series]


def test_series_match_pandas(om, table):
    path, _ = table
    c = om.Container(path=str(path))
    frame = pd.read_csv(path)
    assert repr(c) == "5 variables" and len(c) == 5 and c.get_size() == 5
    assert c.get_path() == [str(path)]
    for name in ["a", "1st", "x-y", "x y", "p.c"]:
        assert ys(c[name]) == pytest.approx(frame[name].tolist(), rel=1e-12)
        assert xs(c[name]) == pytest.approx(frame["time"].tolist())
        assert c[name].get_main_name() == name
    assert c.a is c["a"] and c._1st is c["1st"] and c.p_c is c["p.c"]
    # One name of the two clashing ones, the other one moved aside.
    assert {id(c.x_y), id(c.x_y_2)} == {id(c["x-y"]), id(c["x y"])}
    assert c.a.flags & 0x100 and not c.a.flags & 0x08


def test_hdf5_groups_become_child_series(om, tmp_path):
    h5py = pytest.importorskip("h5py")
    path = tmp_path / "tree.h5"
    with h5py.File(path, "w") as f:
        f["engine/rpm"] = np.linspace(800.0, 2400.0, 9)
        f["engine/temp"] = np.arange(9) * 1.5
        f["speed"] = np.arange(4, dtype=np.float64)
    c = om.Container(path=str(path))
    with h5py.File(path, "r") as f:
        assert ys(c.engine.rpm) == f["engine/rpm"][()].tolist()
        assert ys(c.engine["temp"]) == f["engine/temp"][()].tolist()
        assert ys(c.speed) == f["speed"][()].tolist()
    assert xs(c.engine.rpm) == [float(i) for i in range(9)]
    assert c.engine.flags & 0x108 == 0x108
    assert c.engine["rpm"] is c.engine.rpm
    with pytest.raises(KeyError, match="'nope' is not a valid key for this TimeSeries"):
        c.engine["nope"]


# Long vectors are read into blocks that helper threads map first: values and
# sample index must come out whole, up to the last sample.
LONG = 8 * (1 << 18) + 5


def write_long_hdf5(path, values):
    h5py = pytest.importorskip("h5py")
    with h5py.File(path, "w") as f:
        f["long"] = values


def write_long_mat(path, values):
    scipy_io = pytest.importorskip("scipy.io")
    scipy_io.savemat(str(path), {"long": values.reshape(-1, 1)})


@pytest.mark.parametrize("suffix, write, dtype", [(".h5", write_long_hdf5, np.float64),
                                                  (".h5", write_long_hdf5, np.int32),
                                                  (".mat", write_long_mat, np.float64)])
def test_long_vectors_load_whole(om, tmp_path, suffix, write, dtype):
    values = (np.arange(LONG) % 1000 - 500).astype(dtype)
    path = tmp_path / f"long{suffix}"
    write(path, values)
    s = om.Container(path=str(path)).long
    s.load()
    np.testing.assert_array_equal(np.array(s.ydata.to_list()), values.astype(np.float64))
    np.testing.assert_array_equal(np.array(s.xdata.to_list()), np.arange(LONG, dtype=np.float64))


@pytest.mark.parametrize("name", ["hdf5_compact_group_bad_free.h5", "hdf5_accum_read_null_write.h5"])
def test_damaged_hdf5_is_refused_and_the_process_lives(tmp_path, name):
    # In a child interpreter: a fault inside the HDF5 library would end it.
    path = SOURCE / "tests" / "module" / "data" / "readers" / "regressions" / name
    code = (
        "import ombrix\n"
        "try:\n"
        f"    ombrix.Container(path={str(path)!r})\n"
        "except Exception as e:\n"
        "    print(e)\n"
        "print('alive')\n"
    )
    out = run_python(code, tmp_path).stdout
    assert f"File '{path}' is damaged: reading it failed in the HDF5 library" in out
    assert out.endswith("alive\n")


def test_nothing_is_read_before_first_use(om, tmp_path):
    path = write_csv(tmp_path / "lazy.csv", pd.DataFrame({"t": [0.0, 1.0, 2.0], "v": [1.0, 2.0, 3.0]}))
    c = om.Container(path=str(path))
    assert c.v.xdata is None and repr(c.v) == "ombrix.TimeSeries hasn't been loaded yet"
    write_csv(path, pd.DataFrame({"t": [0.0, 1.0, 2.0], "v": [7.0, 8.0, 9.0]}))
    assert ys(c.v) == [7.0, 8.0, 9.0]
    assert c.v.flags & 0x200


def test_archive_member_and_parquet(om, tmp_path):
    frame = pd.DataFrame({"t": np.arange(10) * 0.5, "w": np.arange(10) ** 2.0})
    csv = write_csv(tmp_path / "inner.csv", frame)
    archive = tmp_path / "packed.zip"
    with zipfile.ZipFile(archive, "w") as z:
        z.write(csv, "inner.csv")
    c = om.Container(path=str(archive))
    assert ys(c.w) == frame["w"].tolist()
    assert c.get_path() == [str(archive)]
    pq.write_table(pa.table({"w": frame["w"].to_numpy()}), tmp_path / "cols.parquet")
    p = om.Container(path=str(tmp_path / "cols.parquet"))
    assert ys(p.w) == pq.read_table(tmp_path / "cols.parquet").column("w").to_pylist()


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        ({}, Exception, "Must provide path!"),
        ({"plugin": "some.so"}, Exception, "Must provide path!"),
        ({"path": "/nowhere/x.csv", "tini": 5.0, "tend": 5.0}, ValueError, "Final time must be greater"),
        ({"path": "/nowhere/x.csv", "tini": float("nan")}, ValueError, "Final time must be greater"),
        ({"path": "/nowhere/x.csv"}, Exception, "Error while loading file '/nowhere/x.csv'"),
    ],
)
def test_constructor_refusals(om, kwargs, error, text):
    with pytest.raises(error, match=text):
        om.Container(**kwargs)


@pytest.mark.parametrize("extra", [{"plugin": ""}, {"plugin": "x"}, {"realtime": True}])
def test_short_plugin_and_realtime_with_path_open_the_file(om, table, extra):
    path, frame = table
    c = om.Container(path=str(path), **extra)
    assert ys(c.a) == pytest.approx(frame["a"].tolist())


def test_empty_container(om):
    c = om.Container.__new__(om.Container)
    assert repr(c) == "Empty container" and len(c) == 0 and c.get_path() == []
    assert c.axpb(1, 2) is None and c.rt_read() is None
    with pytest.raises(NotImplementedError, match="empty containers"):
        c.split(om.TimeSeries([0], [1]))


@pytest.mark.parametrize(
    "key, op, error, text",
    [
        (3, "get", TypeError, "Key must be a string"),
        ("zz", "get", KeyError, "'zz' is not a valid key for this Container"),
        ("a", "set", NotImplementedError, "This operation is not allowed"),
        ("a", "del", NotImplementedError, "This operation is not allowed"),
    ],
)
def test_mapping_refusals(om, table, key, op, error, text):
    c = om.Container(path=str(table[0]))
    with pytest.raises(error, match=text):
        if op == "get":
            c[key]
        elif op == "set":
            c[key] = 1
        else:
            del c[key]


def test_axpb_and_aypb(om, table):
    path, frame = table
    c = om.Container(path=str(path))
    with pytest.raises(ValueError, match=r"Function 'axpb' takes 2 arguments \(1 given\)"):
        c.axpb(2)
    c.a.load()
    c.axpb(2, 1)
    c.aypb(3, 0)
    t = frame["time"].to_numpy()
    assert xs(c.a) == pytest.approx((2 * t + 1).tolist())
    assert ys(c.a) == pytest.approx((3 * frame["a"]).tolist())
    assert xs(c["x-y"]) == pytest.approx((2 * t + 1).tolist())


def test_split_by_events(om, tmp_path):
    import __main__

    path = write_csv(tmp_path / "s.csv", pd.DataFrame({"t": np.arange(6.0), "v": np.arange(6.0) * 10}))
    c = om.Container(path=str(path))
    event = om.TimeSeries([0, 1, 2, 3, 4, 5], [0, 1, 1, 0, 1, 0])
    pieces = c.split(event, as_tuple=1)
    assert len(pieces) == 3
    # Each window keeps both of its boundary samples.
    assert [ys(p.v) for p in pieces] == [[0.0, 10.0], [10.0, 20.0, 30.0, 40.0], [40.0, 50.0]]
    with pytest.raises(Exception, match=r"Number of detected events \(2\) exceeds the limit \(1\)"):
        c.split(event, limit=1)
    with pytest.raises(Exception, match="No event has been detected"):
        c.split(om.TimeSeries([0, 1, 2], [1, 1, 1]))
    with pytest.raises(TypeError, match="Argument must be a ombrix.TimeSeries object"):
        c.split([0, 1])
    try:
        assert c.split(event, prefix="9k") is None
        assert [ys(getattr(__main__, f"_9k_{i}").v)[0] for i in (1, 2, 3)] == [0.0, 10.0, 40.0]
    finally:
        for i in (1, 2, 3):
            vars(__main__).pop(f"_9k_{i}", None)


def test_replace_xdata(om, tmp_path):
    path = write_csv(tmp_path / "r.csv", pd.DataFrame({"t": [10.0, 20.0, 30.0], "v": [1.0, 2.0, 3.0]}))
    c = om.Container(path=str(path))
    with pytest.raises(ValueError, match="strictly increasing"):
        c.replace_xdata(om.TimeSeries([0, 1, 2], [0, 1, 1]))
    with pytest.raises(ValueError, match=r"takes 1 arguments \(2 given\)"):
        c.replace_xdata(1, 2)
    c.v.load()
    c.replace_xdata(om.TimeSeries([0, 1, 2], [0, 1, 2]))
    assert xs(c.v) == [0.0, 1.0, 2.0]


def test_axpb_after_replace_xdata_leaves_the_argument(om, tmp_path):
    # Series not loaded take the new x at their load; the pair reaches each
    # series' x once and never the argument's y.
    path = write_csv(tmp_path / "s.csv", pd.DataFrame({"t": [1.0, 2.0, 3.0], "u": [4.0, 5.0, 6.0],
                                                       "v": [7.0, 8.0, 9.0], "w": [0.0, 0.0, 0.0]}))
    c = om.Container(path=str(path))
    source = om.TimeSeries([0, 1, 2], [0.0, 1.0, 2.0])
    c.replace_xdata(source)
    c.axpb(2, 1)
    assert source.ydata.to_list() == [0.0, 1.0, 2.0]
    for name, want in (("u", [4.0, 5.0, 6.0]), ("v", [7.0, 8.0, 9.0])):
        assert xs(getattr(c, name)) == [1.0, 3.0, 5.0]
        assert getattr(c, name).ydata.to_list() == want
    assert source.ydata.to_list() == [0.0, 1.0, 2.0]


def test_axpb_of_loaded_series_leaves_the_argument(om, tmp_path):
    path = write_csv(tmp_path / "s.csv", pd.DataFrame({"t": [1.0, 2.0, 3.0], "u": [4.0, 5.0, 6.0],
                                                       "v": [7.0, 8.0, 9.0]}))
    c = om.Container(path=str(path))
    c.u.load()
    c.v.load()
    source = om.TimeSeries([0, 1, 2], [0.0, 1.0, 2.0])
    c.replace_xdata(source)
    c.axpb(2, 1)
    assert source.ydata.to_list() == [0.0, 1.0, 2.0]
    assert xs(c.u) == [1.0, 3.0, 5.0]
    assert xs(c.v) == [1.0, 3.0, 5.0]


@pytest.mark.parametrize("pattern", ["{u}", "Alt{u}", "^Alt", "titude{u}", "{u} \\[m\\]$", "^Speed{u}$",
                                     "(Alt|Speed){u}$", "{u}.*\\[", "alt{u}", "^titude{u}"])
def test_list_searches_like_find(om, tmp_path, pattern):
    u = unique("_")
    names = [f"Alt{u}", f"Altitude{u} [m]", f"Speed{u}", f"Baro_Alt{u}"]
    path = write_csv(tmp_path / "list.csv", pd.DataFrame({"t": [0.0, 1.0], **{n: [1.0, 2.0] for n in names}}))
    c = om.Container(path=str(path))
    pattern = pattern.replace("{u}", u)
    # Only this file's names hold u; the search looks at any part of a name.
    want = [n for n in names if re.search(pattern, n)]
    ours = [c[n] for n in names]
    if not want:
        with pytest.raises(Exception, match="No variable matched the regular expression"):
            om.list(pattern)
        return
    found = [s for s in om.list(pattern) if any(s is o for o in ours)]
    assert sorted(s.get_main_name() for s in found) == sorted(want)
    assert any(om.find(pattern) is c[n] for n in want)


def test_bank_lookups(om, tmp_path):
    name = unique("rpm")
    path = write_csv(tmp_path / "f.csv", pd.DataFrame({"t": [0.0, 1.0, 1.5], name: [3.0, 4.0, 4.5], "o": [1.0] * 3}))
    c = om.Container(path=str(path))
    assert om.find(name) is getattr(c, name)
    assert getattr(c, name) in om.list(name)
    with pytest.raises(Exception, match=r"No variable matched the regular expression \("):
        om.list("(")
    with pytest.raises(Exception, match="No regular expression provided"):
        om.find(3)
    second = write_csv(tmp_path / "g.csv", pd.DataFrame({"t": [2.0, 3.0, 4.0], name: [5.0, 6.0, 7.0]}))
    assert om.find_by_ratio(str(second), 0.5) is c
    stranger = write_csv(tmp_path / "h.csv", pd.DataFrame({"t": [0.0, 1, 2], unique("q"): [1.0] * 3, unique("r"): [1.0] * 3}))
    assert om.find_by_ratio(str(stranger), 0.5) is None
    with pytest.raises(Exception, match="There's no container compatible with"):
        om.merge(str(stranger))
    assert om.merge(str(second)) is c
    assert c.get_path() == [str(path), str(second)]
    assert ys(getattr(c, name)) == [3.0, 4.0, 4.5, 5.0, 6.0, 7.0]


def test_series_by_id(om, table):
    c = om.Container(path=str(table[0]))
    ident = c.a.id64
    twin = om.TimeSeries(ident, -1e308, 1e308)
    del twin
    gc.collect()
    again = om.TimeSeries(ident, -1e308, 1e308)  # the container's registration stays
    assert again.flags & 0x100
    with pytest.raises(TypeError):
        om.TimeSeries(ident, "a", 1.0)


def test_copy_outlives_the_container(om, table):
    path, frame = table
    c = om.Container(path=str(path))
    copy = om.TimeSeries(c.a)
    ident = c.a.id64
    del c
    gc.collect()
    with pytest.raises(ValueError, match="Invalid id"):
        om.TimeSeries(ident, 0.0, 1.0)
    assert ys(copy) == pytest.approx(frame["a"].tolist())


def test_not_loadable(om, table):
    c = om.Container(path=str(table[0]))
    c.a.flags &= ~0x80
    with pytest.raises(Exception, match="ombrix.TimeSeries object is not loadable"):
        c.a.load()
    c["x-y"].load()
    c["x-y"].flags &= ~0x80
    assert c["x-y"].load() is None and len(c["x-y"]) == ROWS


def test_memory_budget_unloads_and_reloads(om, probe, tmp_path):
    n = 20000
    frame = pd.DataFrame({"t": np.arange(n) * 1e-3, "big": np.sin(np.arange(n)), "other": np.cos(np.arange(n))})
    c = om.Container(path=str(write_csv(tmp_path / "big.csv", frame)))
    c.big.load()
    old = probe.set_memory_budget(1)
    try:
        c.other.load()  # reserving memory unloads the oldest series
        assert repr(c.big) == "ombrix.TimeSeries hasn't been loaded yet"
        assert ys(c.big) == pytest.approx(frame["big"].tolist())
    finally:
        probe.set_memory_budget(old)


def test_freeing_a_file_container_keeps_a_live_connection(om, probe, table):
    c = om.Container(path=str(table[0]))
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match="Function 'axpb' cannot be used"):
            c.axpb(1, 0)
        del c
        gc.collect()
        assert probe.is_online()
    finally:
        probe.set_online(False)


def test_clashing_names_keep_the_methods(om, tmp_path):
    frame = pd.DataFrame({"t": [0.0, 1.0], "merge": [1.0, 2.0], "flags": [3.0, 4.0], "rt_read": [5.0, 6.0]})
    c = om.Container(path=str(write_csv(tmp_path / "clash.csv", frame)))
    assert callable(c.merge) and callable(c.rt_read) and isinstance(c.flags, int)
    assert ys(c.merge_1) == [1.0, 2.0] and ys(c.flags_1) == [3.0, 4.0]
    assert c["merge"] is c.merge_1


@pytest.mark.parametrize("names, bound", [
    (["__class__", "speed"], ["__class___1", "speed"]),
    (["__init__", "__len__", "__dict__"], ["__init___1", "__len___1", "__dict___1"]),
    (["flags", "flags_1"], ["flags_2", "flags_1"]),
    (["__class__", "__class___1"], ["__class___2", "__class___1"]),
    (["get_path", "id64", "__getattribute__"], ["get_path_1", "id64_1", "__getattribute___1"]),
])
def test_names_the_type_has_get_a_suffix_and_every_column_stays(om, tmp_path, capfd, names, bound):
    frame = pd.DataFrame({"t": [0.0, 1.0], **{n: [float(i), float(i) + 0.5] for i, n in enumerate(names)}})
    path = write_csv(tmp_path / "names.csv", frame)
    c = om.Container(path=str(path))
    assert type(c) is om.Container and len(c) == len(names)
    for i, (name, attribute) in enumerate(zip(names, bound)):
        assert ys(c[name]) == [float(i), float(i) + 0.5]
        assert c[name] is getattr(c, attribute), attribute
    assert callable(c.get_path) and isinstance(c.flags, int)
    notices = [line for line in capfd.readouterr().out.splitlines() if "bound with a suffix" in line]
    assert len(notices) == 1 and str(path) in notices[0]


@pytest.mark.parametrize(
    "kwargs, error, posted",
    [
        ({"path": "/nowhere/x.csv"}, "Error while loading file '/nowhere/x.csv'", b"File is not compatible!"),
        ({"path": "/nowhere/x.csv", "plugin": "/nowhere/reader.so"},
         "Error while loading file '/nowhere/x.csv' with plugin '/nowhere/reader.so'", b"File is not compatible!"),
        ({"plugin": "/nowhere/live.so", "realtime": True},
         "Error while loading data from real-time source with plugin '/nowhere/live.so'",
         b"Error with real-time data connection!"),
    ],
)
def test_failed_opening_tells_the_user_interface(om, probe, kwargs, error, posted):
    with pytest.raises(Exception, match=error):
        om.Container(**kwargs)
    messages = probe.messages()
    assert [m["text"] for m in messages] == [posted]
    assert not probe.is_online()


def test_host_calls_on_a_container(tmp_path):
    from module_api_support import run_python

    path = write_csv(tmp_path / "w.csv", pd.DataFrame({"t": [0.0, 1.0, 2.0], "v": [1.0, 2.0, 3.0]}))
    code = f"""
import ombrix, _ombrix_probe as p
c = ombrix.Container(path={str(path)!r})
c.v.load()
p.host_update()
assert p.wrapper_call("c", "get_path") == [{str(path)!r}]
for op in ("rt_start", "rt_stop"):
    p.wrapper_call("c", op)
p.wrapper_call("c", "axpb", 2.0, 1.0)
p.wrapper_call("c", "aypb", 1.0, 10.0)
assert list(c.v) == [(1.0, 11.0), (3.0, 12.0), (5.0, 13.0)], list(c.v)
w = p.wrapper("c.v")
assert (w["main_name"], w["y"], w["marked"]) == ("v", [11.0, 12.0, 13.0], True), w
assert p.wrapper_call("c.v", "load") == 0
print("ok")
"""
    assert run_python(code, tmp_path).stdout.strip() == "ok"


def _mat(tmp_path, values):
    from scipy.io import savemat

    path = tmp_path / "m.mat"
    savemat(path, {"v": values, "s": {"inner": values * 2}})
    return path, {"v": values, "s.inner": values * 2}


def _wav(tmp_path, values):
    import wave

    path = tmp_path / "w.wav"
    samples = (values * 1000).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(samples.tobytes())
    return path, {"channel1": samples.astype(float)}


def _xlsx(tmp_path, values):
    openpyxl = pytest.importorskip("openpyxl")
    path = tmp_path / "x.xlsx"
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["time", "v"])
    for i, v in enumerate(values):
        sheet.append([i * 0.5, float(v)])
    book.save(path)
    return path, {"v": pd.read_excel(path)["v"].to_numpy()}


def _archive(kind):
    def make(tmp_path, values):
        inner = write_csv(tmp_path / "inner.csv", pd.DataFrame({"t": np.arange(len(values)) * 0.5, "v": values}))
        path = tmp_path / f"pack.{kind}"
        if kind == "tar.gz":
            import tarfile

            with tarfile.open(path, "w:gz") as t:
                t.add(inner, "inner.csv")
        else:
            import subprocess

            subprocess.run(["7zz", "a", "-bd", str(path), str(inner)], check=True, capture_output=True)
        return path, {"v": pd.read_csv(inner)["v"].to_numpy()}

    return make


@pytest.mark.parametrize("make", [_mat, _wav, _xlsx, _archive("tar.gz"), _archive("7z")],
                         ids=["mat", "wav", "xlsx", "tar.gz", "7z"])
def test_each_format_matches_its_writer(om, tmp_path, make):
    values = np.linspace(-3.0, 3.0, 25)
    path, expected = make(tmp_path, values)
    c = om.Container(path=str(path))
    for name, want in expected.items():
        first, *rest = name.split(".")
        series = c[first]
        for part in rest:
            series = series[part]
        assert ys(series) == pytest.approx(np.asarray(want, dtype=float).ravel().tolist())
    assert c.get_path() == [str(path)]


def test_live_source(om, probe, tmp_path, bin_dir):
    import shutil

    from module_api_support import run_python

    plugin = tmp_path / "live_reader.so"
    shutil.copy(bin_dir.parent / "tests" / "test_reader_plugin.so", plugin)
    (tmp_path / "live_reader.so.cfg").write_text("live=speed|temp\nlive_block=2\n")
    code = f"""
import gc, ombrix, _ombrix_probe as p
c = ombrix.Container(plugin={str(plugin)!r}, realtime=True, samples=5)
assert sorted(vars(c)) == ["speed", "temp"] and p.is_online()
c.rt_start()
for s in (c.speed, c.temp):
    try:
        s.load()
    except Exception:
        pass
c.rt_read()
c.rt_read()
assert [y for _, y in c.speed][-4:] == [1000.0, 1001.0, 1002.0, 1003.0], list(c.speed)
try:
    c.axpb(1, 0)
    raise AssertionError("not refused")
except RuntimeError as e:
    assert "active real-time data connection" in str(e)
c.rt_stop()
p.host_update()
assert p.write_script(True) == ""
other = ombrix.Container.__new__(ombrix.Container)
del other
assert p.is_online()
del c
p.host_update()
gc.collect()
assert not p.is_online()
print("ok")
"""
    assert run_python(code, tmp_path).stdout.strip() == "ok"


def test_file_through_a_plugin(om, tmp_path, bin_dir):
    import shutil

    plugin = tmp_path / "file_reader.so"
    shutil.copy(bin_dir.parent / "tests" / "test_reader_plugin.so", plugin)
    (tmp_path / "file_reader.so.cfg").write_text("")
    frame = pd.DataFrame({"t": [0.0, 1.0, 2.0], "a": [1.0, 3.0, 5.0], "b": [2.0, 4.0, 6.0]})
    data = write_csv(tmp_path / "data.tst", frame)
    c = om.Container(path=str(data), plugin=str(plugin))
    assert ys(c.a) == frame["a"].tolist() and ys(c.b) == frame["b"].tolist()
    assert xs(c.a) == frame["t"].tolist()
    assert c.get_path() == [str(data)]
