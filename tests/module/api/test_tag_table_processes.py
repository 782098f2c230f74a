"""Processes that load text columns at the same time share the user's tag
table: every pair any of them numbered is in the file at the end, a (source,
text) keeps one number everywhere, no number of a source names two texts, and
each process's tag() names the numbers it loaded. So whichever way their
presets name the table (directly, through a link, by a relative path, through
a linked folder), made or not yet, and when its lock file may only be read.
Also a table saved raw in Windows-1252 by an older program: its pairs keep
their numbers and tag() names them. Child interpreters with fresh HOMEs whose
presets name the table."""
import json
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import tempfile

import pytest

from module_api_support import run_python

PROCESSES = 6
FILES = 8
TEXTS = 6

# Each process loads FILES CSVs with a text column. Processes 0 and 1 load a
# column of the same name ("shared") with different texts; the others each a
# column of their own.
CHILD = """
import json, pathlib, sys, time, ombrix
folder, k, source = pathlib.Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
go = folder / "go"
while not go.exists():
    time.sleep(0.001)
seen = []
for path in sorted(folder.glob(f"p{k}_*.csv")):
    c = ombrix.Container(path=str(path))
    s = getattr(c, source)
    s.load()
    texts = path.read_text().split("\\n")[1:-1]
    for (_, y), line in zip(s, texts):
        seen.append([s.get_main_name(), line.split(",")[1], y, s.tag(y)])
print(json.dumps(seen))
"""


def source_of(k):
    return "shared" if k < 2 else f"own{k}"


def write_files(folder):
    for k in range(PROCESSES):
        for f in range(FILES):
            texts = [f"{'AB'[k] if k < 2 else 'C'}{k}_{f}_{t}" for t in range(TEXTS)]
            if k < 2:
                texts.append("both")  # one text the two shared columns have in common
            rows = "".join(f"{i},{text}\n" for i, text in enumerate(texts))
            (folder / f"p{k}_{f}.csv").write_text(f"t,{source_of(k)}\n" + rows)


def configure(home, table):
    (home / ".ombrix").mkdir(parents=True, exist_ok=True)
    (home / ".ombrix" / "config.dat").write_text(json.dumps(
        {"general": {"preset": "default"}, "presets": {"default": {"tags": str(table)}}}))


def table_pairs(table):
    pairs = []
    for line in table.read_bytes().decode("utf-8").splitlines()[1:]:
        fields = line.split("\t")
        pairs.append((fields[0], float(fields[1]), fields[2]))
    return pairs


def start_children(data, homes, cwd, as_user=None):
    """One child per process k, with the HOME of its preset (k % 2)."""
    children = []
    for k in range(PROCESSES):
        env = dict(os.environ, HOME=str(homes[k % len(homes)]))
        children.append(subprocess.Popen([sys.executable, "-c", CHILD, str(data), str(k), source_of(k)], env=env,
                                         cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                         preexec_fn=as_user))
    (data / "go").write_text("")
    seen = []
    for child in children:
        out, err = child.communicate(timeout=300)
        assert child.returncode == 0, err
        seen.append(json.loads(out.strip().splitlines()[-1]))
    return seen


def check_every_pair_kept(table, seen):
    pairs = table_pairs(table)
    numbers = {}
    texts = {}
    for source, value, text in pairs:
        assert numbers.setdefault((source, text), value) == value, (source, text)
        assert texts.setdefault((source, value), text) == text, (source, value)
    for k, rows in enumerate(seen):
        assert len(rows) == FILES * (TEXTS + (1 if k < 2 else 0))
        for source, text, number, tag in rows:
            assert source == source_of(k)
            # tag() names the process's own number, and the file holds that pair.
            assert tag == text
            assert numbers[(source, text)] == number, (source, text)
    # Nothing else was added, and the two shared columns' texts stay apart.
    assert len(pairs) == sum(len(rows) for rows in seen) - FILES * 2 + 1
    assert not list(table.parent.glob("tags.tsv.tmp-*"))


# How the two presets name tmp/tags.tsv; each makes what its names go through.
def one_name(tmp):
    return [tmp / "tags.tsv"]


def direct_and_link(tmp):
    (tmp / "link.tsv").symlink_to("tags.tsv")
    return [tmp / "tags.tsv", tmp / "link.tsv"]


def direct_and_link_made(tmp):
    (tmp / "tags.tsv").write_text("Source\tValue\tTag\n")
    return direct_and_link(tmp)


def relative_and_linked_folder(tmp):
    (tmp / "shared").symlink_to(tmp, target_is_directory=True)
    return ["tags.tsv", tmp / "shared" / "tags.tsv"]


NAMINGS = [one_name, direct_and_link, direct_and_link_made, relative_and_linked_folder]


@pytest.mark.parametrize("naming", NAMINGS, ids=[n.__name__ for n in NAMINGS])
def test_processes_loading_text_columns_at_once_keep_every_pair(tmp_path, naming):
    homes = []
    for k, name in enumerate(naming(tmp_path)):
        homes.append(tmp_path / f"home{k}")
        configure(homes[-1], name)
    data = tmp_path / "data"
    data.mkdir()
    write_files(data)
    seen = start_children(data, homes, cwd=tmp_path)
    check_every_pair_kept(tmp_path / "tags.tsv", seen)


NOBODY = 65534


def as_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def test_a_lock_file_the_processes_may_only_read_still_keeps_every_pair():
    """The lock file of a shared table, made by another user: root's file
    where the children run as nobody, else a file made read-only."""
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="ombrix-shared-table-"))
    try:
        tmp.chmod(0o777)
        home = tmp / "home"
        configure(home, tmp / "tags.tsv")
        data = tmp / "data"
        data.mkdir()
        write_files(data)
        for path in [home, *home.rglob("*"), data, *data.rglob("*")]:
            path.chmod(0o777 if path.is_dir() else 0o666)
        lock = tmp / "tags.tsv.lock"
        lock.write_text("")
        as_user = None
        if os.geteuid() == 0:
            as_user = as_nobody
        else:
            lock.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        seen = start_children(data, [home], cwd=tmp, as_user=as_user)
        check_every_pair_kept(tmp / "tags.tsv", seen)
        # Numbered under the lock: no process went on without it.
        for path in (home / ".ombrix" / "logs").glob("*.txt"):
            assert "without its lock file" not in path.read_text()
        assert lock.read_text() == ""
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


LOAD = """
import json, sys, ombrix
c = ombrix.Container(path=sys.argv[1])
c.state.load()
print(json.dumps([[y, c.state.tag(y)] for _, y in c.state]))
"""


def test_a_pair_saved_raw_in_windows_1252_keeps_its_number(tmp_path):
    home = tmp_path / "home"
    table = tmp_path / "tags.tsv"
    configure(home, table)
    # As an older program saved a text it read from a Windows-1252 file.
    raw = b"Source\tValue\tTag\nstate\t0\tOFF\nstate\t3\t\xd6l\nstate\t4\tstra\xdfe \x80\n"
    table.write_bytes(raw)
    data = tmp_path / "states.csv"
    data.write_text("t,state\n0,OFF\n1,Öl\n2,straße €\n3,Wasser\n", encoding="utf-8")

    code = f"import sys; sys.argv = ['child', {str(data)!r}]\n" + LOAD
    got = json.loads(run_python(code, home).stdout.strip().splitlines()[-1])
    assert got == [[0.0, "OFF"], [3.0, "Öl"], [4.0, "straße €"], [1.0, "Wasser"]]
    # The user's lines stay as they were; the new pair follows them.
    assert table.read_bytes() == raw + "state\t1\tWasser\n".encode()
