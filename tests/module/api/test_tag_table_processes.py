"""Processes that load text columns at the same time share the user's tag
table: every pair any of them numbered is in the file at the end, a (source,
text) keeps one number everywhere, no number of a source names two texts, and
each process's tag() names the numbers it loaded. Also a table saved raw in
Windows-1252 by an older program: its pairs keep their numbers and tag() names
them. Child interpreters with one fresh HOME whose preset names the table."""
import json
import os
import subprocess
import sys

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


def test_processes_loading_text_columns_at_once_keep_every_pair(tmp_path):
    home = tmp_path / "home"
    table = tmp_path / "tags.tsv"
    configure(home, table)
    data = tmp_path / "data"
    data.mkdir()
    write_files(data)
    env = dict(os.environ, HOME=str(home))
    children = [subprocess.Popen([sys.executable, "-c", CHILD, str(data), str(k), source_of(k)], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for k in range(PROCESSES)]
    (data / "go").write_text("")
    seen = []
    for child in children:
        out, err = child.communicate(timeout=300)
        assert child.returncode == 0, err
        seen.append(json.loads(out.strip().splitlines()[-1]))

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
    assert not list(tmp_path.glob("tags.tsv.tmp-*"))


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
