"""Archives whose data file sits in a folder, the usual way a run is packed
(`run 1/data/x.csv`), written by zipfile, tarfile and the 7zz command with and
without entries of their own for the folders, and read back against the csv
module. The file opened is the first regular file by name at the top level,
else the first by path at any depth; an archive without a file says which of
the two it is."""
import csv
import io

import pytest

from archive_packs import pack
from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)

KINDS = ["zip", "7z", "tar.gz"]
RUN = b"t,v\n0,1.5\n1,2.5\n2,-3.25\n3,4e3\n"
TOP = b"t,w\n0,7\n1,8\n"
LATER = b"t,u\n0,9\n1,10\n"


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
