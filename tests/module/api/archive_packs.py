"""Archives written by zipfile, tarfile and the 7zz command from a table of
files (name -> bytes), for the tests that open archives as data sources."""
import io
import subprocess
import tarfile
import zipfile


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
