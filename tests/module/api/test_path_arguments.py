"""Paths reach the files they name: a backslash is part of a file name, and
names that are not UTF-8 pass as bytes or as surrogate-escaped str (the rules
of os.fsencode), everywhere the module takes a path."""
import os
import zipfile

import pytest

from module_api_support import om, run_python, session_home  # noqa: F401  (fixtures)

CSV = b"time,a\n0,1\n1,2\n2,4\n3,8\n"


def write(path_bytes, data=CSV):
    with open(path_bytes, "wb") as f:
        f.write(data)


def a_values(c):
    series = c["a"]
    series.load()
    return [y for _, y in series]


def kinds(path_bytes):
    """The same path as bytes, as a surrogate-escaped str and as a path object."""
    import pathlib

    return {"bytes": path_bytes, "str": os.fsdecode(path_bytes), "pathlike": pathlib.Path(os.fsdecode(path_bytes))}


NAMES = [b"back\\slash.csv", b"caf\xe9.csv", b"\xff\xfe odd.csv"]


@pytest.mark.parametrize("name", NAMES, ids=["backslash", "latin1", "not_utf8"])
@pytest.mark.parametrize("kind", ["bytes", "str", "pathlike"])
def test_container_opens_the_named_file(om, tmp_path, name, kind):  # noqa: F811
    path = os.fsencode(tmp_path) + b"/" + name
    write(path)
    c = om.Container(path=kinds(path)[kind])
    assert a_values(c) == [1, 2, 4, 8]
    assert c.get_path() == [os.fsdecode(path)]


@pytest.mark.parametrize("kind", ["bytes", "str"])
def test_merge_and_find_take_the_same_paths(om, tmp_path, kind):  # noqa: F811
    first = os.fsencode(tmp_path) + b"/first\xe9.csv"
    second = os.fsencode(tmp_path) + b"/second\\\xe9.csv"
    write(first)
    write(second, b"time,b\n0,5\n1,6\n2,7\n3,8\n")
    c = om.Container(path=kinds(first)[kind])
    c.merge(path=kinds(second)[kind])
    assert "b" in vars(c)
    assert om.find_by_ratio(path=kinds(first)[kind], ratio=0.5) is not None


@pytest.mark.parametrize("kind", ["bytes", "str"])
def test_export_writes_the_named_file(om, tmp_path, kind):  # noqa: F811
    target = os.fsencode(tmp_path) + b"/out\\\xe9.csv"
    ts = om.TimeSeries([0.0, 1.0, 2.0], [10.0, 20.0, 30.0])
    om.export_to_file(path=kinds(target)[kind], delimiter=",", step=1.0, tini=0.0, tend=2.0, src=[(ts, "v")])
    with open(target, "rb") as f:
        assert f.read().count(b"\n") >= 3


def test_archive_with_a_path_that_is_not_utf8(om, tmp_path):  # noqa: F811
    archive = os.fsencode(tmp_path) + b"/pack\xe9.zip"
    with zipfile.ZipFile(os.fsdecode(archive), "w") as z:
        z.writestr("a.csv", CSV)
    c = om.Container(path=archive)
    assert a_values(c) == [1, 2, 4, 8]


@pytest.mark.parametrize("bad", [b"nul\0inside.csv", 12])
def test_unusable_paths_are_refused(om, bad):  # noqa: F811
    with pytest.raises((TypeError, ValueError)):
        om.Container(path=bad)


def copy_reader_plugin(bin_dir, path_bytes, config):
    import shutil

    shutil.copy(bin_dir.parent / "tests" / "test_reader_plugin.so", path_bytes)
    write(path_bytes + b".cfg", config)


@pytest.mark.parametrize("kind", ["bytes", "str"])
def test_a_file_reads_through_the_named_plugin(om, tmp_path, bin_dir, kind):  # noqa: F811
    plugin = os.fsencode(tmp_path) + b"/reader\xe9's.so"
    copy_reader_plugin(bin_dir, plugin, b"")
    data = os.fsencode(tmp_path) + b"/data\xff.tst"
    write(data, b"t,a\n0,1\n1,3\n2,5\n")
    c = om.Container(path=kinds(data)[kind], plugin=kinds(plugin)[kind])
    assert a_values(c) == [1, 3, 5]


def test_statement_text_reaches_a_realtime_plugin(tmp_path, bin_dir):
    """The window writes paths as str literals whose stray bytes are \\udcXX
    escapes; run as such a statement, the plug-in at that path connects."""
    from module_api_support import run_python

    plugin = os.fsencode(tmp_path) + b"/live\xe9 'feed'\\.so"
    copy_reader_plugin(bin_dir, plugin, b"live=speed\nlive_block=2\n")
    literal = repr(os.fsdecode(plugin))
    assert "\\udce9" in literal
    code = f"""
import ombrix, _ombrix_probe as p
c = ombrix.Container(plugin={literal}, realtime=True, samples=5)
assert sorted(vars(c)) == ["speed"] and p.is_online()
print("ok")
"""
    assert run_python(code, tmp_path).stdout.strip() == "ok"
