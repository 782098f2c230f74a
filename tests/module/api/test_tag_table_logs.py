"""A user's log after a session of text columns: no settings file yet and no
tag table named are ordinary states and log no error; that the table is not
saved is said once; a named table that cannot be read or written is named
once per reason, however many columns are loaded. Each case runs a child
interpreter with a HOME of its own: it opens a CSV of 1,000 text columns,
loads every column and ends."""
import json
import re

import pytest

from module_api_support import run_python

COLUMNS = 1000
ROWS = 3

LOAD_ALL = """
import sys, ombrix
c = ombrix.Container(path=sys.argv[1])
names = [f"c{{k}}" for k in range({columns})]
for name in names:
    s = getattr(c, name)
    s.load()
    y0 = next(iter(s))[1]
    assert s.tag(y0) == f"{{name}}_0", (name, s.tag(y0))
print("loaded", len(names))
"""

NOT_SAVED = "The tag table is not saved: the selected preset names no tag file"


def text_columns(folder):
    path = folder / "texts.csv"
    header = "t," + ",".join(f"c{k}" for k in range(COLUMNS))
    rows = [f"{r}," + ",".join(f"c{k}_{r}" for k in range(COLUMNS)) for r in range(ROWS)]
    path.write_text("\n".join([header, *rows]) + "\n")
    return path


def settings(home, presets):
    (home / ".ombrix").mkdir(parents=True, exist_ok=True)
    (home / ".ombrix" / "config.dat").write_text(json.dumps({"general": {"preset": "default"}, "presets": presets}))


def fresh(home, tmp):
    return None


def preset_without_tags(home, tmp):
    settings(home, {"default": {"unpack": ""}})
    return None


def table_in_a_missing_folder(home, tmp):
    table = tmp / "gone" / "tags.tsv"
    settings(home, {"default": {"tags": str(table)}})
    return table


def log_lines(home):
    lines = []
    for path in sorted((home / ".ombrix" / "logs").glob("*.txt")):
        lines += path.read_text(errors="replace").splitlines()
    return lines


# (how the HOME starts, error lines wanted by what they say, warnings wanted)
CASES = {
    "fresh_home": (fresh, [], [NOT_SAVED]),
    "preset_without_tags": (preset_without_tags, [], [NOT_SAVED]),
    "table_in_a_missing_folder": (table_in_a_missing_folder,
                                  ["No such file or directory", "Error writing"],
                                  ["is numbered without its lock file"]),
}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_a_session_of_text_columns_logs_each_condition_once_at_most(tmp_path, case):
    start, errors, warnings = CASES[case]
    home = tmp_path / "home"
    home.mkdir(exist_ok=True)
    data = tmp_path / "data"
    data.mkdir()
    start(home, tmp_path)
    path = text_columns(data)
    code = f"import sys; sys.argv = ['child', {str(path)!r}]\n" + LOAD_ALL.format(columns=COLUMNS)
    result = run_python(code, home)
    assert result.stdout.split() == ["loaded", str(COLUMNS)]

    lines = log_lines(home)
    found = [line for line in lines if " ## error ## " in line]
    assert len(found) == len(errors), found
    for line, text in zip(found, errors):
        assert text in line, (line, text)
    told = [line for line in lines if " ## warn ## " in line]
    assert len(told) == len(warnings), told
    for line, text in zip(told, warnings):
        assert text in line, (line, text)
    assert not any(re.search(r"Cannot open .*config\.dat", line) for line in lines)
