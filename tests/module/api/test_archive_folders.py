"""Archives whose data file sits in a folder, the usual way a run is packed
(`run 1/data/x.csv`), written by zipfile, tarfile and the 7zz command with and
without entries of their own for the folders, and read back against the csv
module. The file opened is the first regular file by name at the top level,
else the first by path at any depth; an archive without a file says which of
the two it is."""
import csv
import io
import subprocess
import tarfile
import zipfile

import pytest

from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)

KINDS = ["zip", "7z", "tar.gz"]
RUN = b"t,v\n0,1.5\n1,2.5\n2,-3.25\n3,4e3\n"
TOP = b"t,w\n0,7\n1,8\n"
LATER = b"t,u\n0,9\n1,10\n"


def folders_of(names):
    """Every folder above the names, parents first ("run 1/", "run 1/data/")."""
    out = []
    for name in names:
        parts = name.rstrip("/").split("/")
        for k in range(1, len(parts) + (name.endswith("/"))):
            folder = "/".join(parts[:k]) + "/"
            if folder not in out:
                out.append(folder)
    return out


def pack(tmp_path, kind, files, folders=(), with_folders=True):
    """An archive of `files` (name -> bytes) and of the empty `folders`; with
    with_folders every folder is also stored as an entry of its own."""
    path = tmp_path / f"pack.{kind}"
    stored = folders_of(list(files) + list(folders)) if with_folders else []
    if kind == "zip":
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for folder in stored:
                z.writestr(folder, b"")
            for name, data in files.items():
                z.writestr(name, data)
    elif kind == "tar.gz":
        with tarfile.open(path, "w:gz") as t:
            for folder in stored:
                info = tarfile.TarInfo(folder.rstrip("/"))
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
                t.addfile(info)
            for name, data in files.items():
                info = tarfile.TarInfo(name)
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
    else:
        stage = tmp_path / "stage"
        stage.mkdir()
        for folder in folders_of(list(files) + list(folders)):
            (stage / folder).mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (stage / name).write_bytes(data)
        # Named one by one, 7zz stores no folder entries; named by their top
        # folders, it stores every folder too.
        names = sorted({n.split("/")[0] for n in list(files) + list(folders)}) if with_folders else list(files)
        if names:
            subprocess.run(["7zz", "a", "-t7z", "-bd", "-y", str(path), *names], cwd=stage, check=True,
                           capture_output=True)
        if not files and not folders:
            (stage / "gone.txt").write_bytes(b"x")
            subprocess.run(["7zz", "a", "-t7z", "-bd", "-y", str(path), "gone.txt"], cwd=stage, check=True,
                           capture_output=True)
            subprocess.run(["7zz", "d", "-bd", "-y", str(path), "*", "-r"], cwd=stage, check=True,
                           capture_output=True)
    return path


def read_csv(data):
    rows = list(csv.reader(io.StringIO(data.decode())))
    return {name: [float(r[k]) for r in rows[1:]] for k, name in enumerate(rows[0])}


@pytest.mark.parametrize("with_folders", [True, False], ids=["folder_entries", "file_entries_only"])
@pytest.mark.parametrize("files, opened", [
    ({"run 1/data/x.csv": RUN}, RUN),
    ({"run 2/z.csv": LATER, "run 1/data/x.csv": RUN}, RUN),
    ({"run/deep/later.csv": LATER, "run/a.csv": RUN}, RUN),
    ({"run 1/data/x.csv": RUN, "top.csv": TOP}, TOP),
    ({"run 1/data/x.csv": RUN, "a.csv": TOP}, TOP),
], ids=["one_file_in_folders", "first_by_path", "shallow_before_deep_by_path", "top_level_file_after_folder_by_name",
        "top_level_file_beside_folder"])
@pytest.mark.parametrize("kind", KINDS)
def test_the_file_opened_matches_the_csv_module(om, tmp_path, kind, files, opened, with_folders):  # noqa: F811
    c = om.Container(path=str(pack(tmp_path, kind, files, with_folders=with_folders)))
    want = read_csv(opened)
    names = list(want)
    assert len(c) == len(names) - 1
    for name in names[1:]:
        x, y = samples(c[name])
        same(x, want[names[0]])
        same(y, want[name])


@pytest.mark.parametrize("folders, message", [
    ((), "No files has been extracted"),
    (("run 1/data/",), "No files has been extracted: the archive holds only folders"),
], ids=["empty", "folders_only"])
@pytest.mark.parametrize("kind", KINDS)
def test_an_archive_without_a_file_says_so(om, tmp_path, kind, folders, message):  # noqa: F811
    path = pack(tmp_path, kind, {}, folders)
    with pytest.raises(Exception) as raised:
        om.Container(path=str(path))
    assert str(raised.value) == f"Error while loading file '{path}': {message}"
