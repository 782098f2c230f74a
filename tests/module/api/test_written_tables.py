"""Tables as the usual writers leave them load as pandas reads them: pandas
`to_csv` with each missing-value spelling, delimiter and date format, with a
unit row and text columns before the number column; a ';' file with decimal
commas; clock columns of `time.isoformat()` that start on a whole second;
texts that begin with a letter outside ASCII in UTF-8 and Windows-1252; the
same tables through `to_clipboard`.

Every file loads in a child interpreter with a fresh HOME whose preset names an
empty tag table, so that the table the load writes back holds what the file's
text columns gave, and nothing else."""
import datetime as dt
import io
import json
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np
import pandas as pd
import pytest

from module_api_support import display, same  # noqa: F401  (fixtures)

INDEXES = "A strictly increasing vector of indexes will be used instead"
TRAILING = "hold text after their number, which is not read"

LOAD = """
import json, sys, ombrix
c = ombrix.create_from_clipboard() if sys.argv[1] == '' else ombrix.Container(path=sys.argv[1])
out = {}
for name in json.loads(sys.argv[2]):
    s = c[name]
    s.load()
    ys = [y for _, y in s]
    out[name] = {"x": [x for x, _ in s], "y": ys, "tags": [s.tag(v) for v in ys]}
print(json.dumps(out))
"""


class Loaded:
    """What a child interpreter loaded: each column's x, y and tag texts, the
    notices it printed and the tag table it left, as (source, value, tag)."""

    def __init__(self, series, notices, table):
        self.series = series
        self.notices = notices
        self.table = table


def load_in_child(folder, path, columns, env=None):
    home = folder / "home"
    (home / ".ombrix").mkdir(parents=True, exist_ok=True)
    table = folder / "tags.tsv"
    table.write_text("Source\tValue\tTag\n")
    (home / ".ombrix" / "config.dat").write_text(json.dumps(
        {"general": {"preset": "default"}, "presets": {"default": {"tags": str(table)}}}))
    argv = f"import sys; sys.argv = ['child', {str(path)!r}, {json.dumps(columns)!r}]\n"
    result = subprocess.run([sys.executable, "-c", argv + LOAD], env=dict(os.environ, HOME=str(home), **(env or {})),
                            capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    lines = result.stdout.decode().strip().splitlines()
    rows = [line.split("\t") for line in table.read_text(encoding="utf-8").splitlines()[1:]]
    return Loaded(json.loads(lines[-1]), "\n".join(lines[:-1]), {(s, float(v), t) for s, v, t in rows})


def numbered(texts, source):
    """The tag-table rows of a text column: each text once, numbered from 0 as met."""
    return {(source, float(i), text) for i, text in enumerate(dict.fromkeys(texts))}


def expect_texts(got, texts):
    """A text column: every cell's own text, numbered in the order met."""
    firsts = list(dict.fromkeys(texts))
    assert got["tags"] == list(texts)
    assert got["y"] == [float(firsts.index(t)) for t in texts]


def unix_seconds(texts):
    stamps = pd.to_datetime(pd.Series(list(texts)), utc=True, format="ISO8601")
    return ((stamps - pd.Timestamp(0, tz="UTC")) / pd.Timedelta(seconds=1)).tolist()


# ---- missing values at the top, unit rows, text columns before the numbers ---------

ROWS = 30
START = dt.datetime(2024, 1, 2, 3, 4, 5)
STATES = ["IDLE"] * 3 + [["RUN", "STOP"][i % 2] for i in range(3, ROWS)]
GRADES = [["A", "B", "C"][i % 3] for i in range(ROWS)]
VALUES = [np.nan if i in (0, 1, 2, 11) else 0.25 * i - 2 for i in range(ROWS)]

# First columns: the values and to_csv's options, and whether they are times.
FIRST = {
    "labels": (lambda: [f"S{i:03d}" for i in range(ROWS)], {}, False),
    "day_first_stamps": (lambda: [START + dt.timedelta(seconds=2 * i) for i in range(ROWS)],
                         {"date_format": "%d/%m/%Y %H:%M:%S"}, False),
    "us_stamps": (lambda: [START + dt.timedelta(minutes=i) for i in range(ROWS)],
                  {"date_format": "%m/%d/%Y %I:%M %p"}, False),
    # Guard: stamps the parser reads decide by their first cell.
    "iso_stamps": (lambda: [START + dt.timedelta(seconds=2 * i) for i in range(ROWS)], {}, True),
}
NA_REPS = ["NA", "n/a", "-", "", "nan"]
SEPS = {"comma": ",", "semicolon": ";", "tab": "\t"}
UNITS = {"when": "", "grade": "-", "value": "m", "state": "-"}


@pytest.mark.parametrize("grade", [False, True], ids=["", "text_before_numbers"])
@pytest.mark.parametrize("units", [False, True], ids=["", "unit_row"])
@pytest.mark.parametrize("sep", SEPS)
@pytest.mark.parametrize("na_rep", NA_REPS, ids=["NA", "n_a", "dash", "empty", "nan"])
@pytest.mark.parametrize("first", FIRST)
def test_pandas_tables_with_missing_values_and_unit_rows(tmp_path, first, na_rep, sep, units, grade):
    make_first, options, is_time = FIRST[first]
    columns = {"when": make_first()}
    if grade:
        columns["grade"] = GRADES
    columns.update({"value": VALUES, "state": STATES})
    frame = pd.DataFrame(columns)
    if units:
        frame.columns = pd.MultiIndex.from_tuples([(c, UNITS[c]) for c in frame.columns])
    path = tmp_path / "written.csv"
    frame.to_csv(path, sep=SEPS[sep], index=False, na_rep=na_rep, **options)

    read = pd.read_csv(path, sep=SEPS[sep], skiprows=[1] if units else None, na_values=["-"] if na_rep == "-" else None,
                       dtype={"when": str, "grade": str, "state": str})
    assert len(read) == ROWS
    names = [c for c in ("grade", "value", "state") if c in read]
    got = load_in_child(tmp_path, path, names)

    def times(rows):
        return unix_seconds(read["when"][rows]) if is_time else list(range(len(rows)))

    # An empty cell gives no sample; a missing spelling gives nan.
    rows = [i for i in range(ROWS) if na_rep != "" or not np.isnan(read["value"][i])]
    same(got.series["value"]["x"], times(rows))
    same(got.series["value"]["y"], read["value"][rows].tolist())
    for name in (c for c in names if c != "value"):
        same(got.series[name]["x"], times(list(range(ROWS))))
        expect_texts(got.series[name], read[name].tolist())
    assert (INDEXES in got.notices) != is_time
    # The table holds the texts of the text columns only: no unit, no number.
    want = numbered(STATES, "state") | (numbered(GRADES, "grade") if grade else set())
    assert got.table == want


# ---- decimal commas in a ';' file ------------------------------------------------------

@pytest.mark.parametrize("time_name", ["x", None], ids=["named_time", "unnamed_time"])
def test_decimal_commas_keep_the_number_before_the_comma_in_every_column(tmp_path, time_name):
    n = 25
    frame = pd.DataFrame({"y": np.round(2.0285 + 0.5 * np.arange(n), 4), "z": np.round(-1.25 + 0.05 * np.arange(n), 2)},
                         index=pd.Index(np.round(0.1 * np.arange(n), 1), name=time_name))
    path = tmp_path / "decimal_comma.csv"
    frame.to_csv(path, sep=";", decimal=",")
    cells = pd.read_csv(path, sep=";", dtype=str, keep_default_na=False)
    assert all(re.fullmatch(r"-?\d+,\d+", c) for c in cells.to_numpy().ravel())
    read = pd.read_csv(path, sep=";", decimal=",", index_col=0)
    got = load_in_child(tmp_path, path, ["y", "z"])

    # The number before the comma, in the time column as in the values.
    for name in ("y", "z"):
        same(got.series[name]["x"], np.trunc(read.index.to_numpy()).tolist())
        same(got.series[name]["y"], np.trunc(read[name].to_numpy()).tolist())
    assert INDEXES not in got.notices
    for name in ("y", "z"):
        assert (f"Column '{name}' of file '{path}': {n} cells {TRAILING} (the first, line 2: '{cells[name][0]}')"
                in got.notices)
    who = "Column 'x'" if time_name else "The time column"
    time_notice = f"{who} of file '{path}': {n} cells {TRAILING} (the first, line 2: '{cells.iloc[0, 0]}')"
    assert got.notices.count(time_notice) == 1, got.notices
    assert got.table == set()


# ---- clock columns starting on a whole second ------------------------------------------

CLOCK_START = dt.datetime(2024, 1, 2, 13, 41, 58)

# Texts of a clock time: Python's isoformat and the shorter and longer forms built on it.
CLOCKS = {
    "hh_mm_ss": lambda t: t.time(),
    "mm_ss": lambda t: t.time().isoformat()[3:],
    "dd_hh_mm_ss": lambda t: f"{t.day:02d}:{t.time().isoformat()}",
    "ddd_hh_mm_ss": lambda t: f"{t.day:03d}:{t.time().isoformat()}",
}


def clock_seconds(texts):
    """pandas' seconds of clock texts: [D…:]hh:mm:ss[.f] or mm:ss[.f]."""
    seconds = []
    for text in texts:
        parts = text.split(":")
        days = int(parts[0]) if len(parts) == 4 else 0
        clock = ":".join(parts[-3:]) if len(parts) >= 3 else "00:" + text
        seconds.append((pd.Timedelta(days=days) + pd.to_timedelta(clock)) / pd.Timedelta(seconds=1))
    return seconds


def clock_frame(form, step_ms, start_ms):
    times = [CLOCK_START + dt.timedelta(milliseconds=start_ms + step_ms * i) for i in range(30)]
    return pd.DataFrame({"t": [CLOCKS[form](t) for t in times], "a": np.arange(30) * 1.5})


@pytest.mark.parametrize("start_ms", [0, 500], ids=["whole_second_first", "fraction_first"])
@pytest.mark.parametrize("step_ms", [100, 250])
@pytest.mark.parametrize("form", CLOCKS)
def test_clock_columns_keep_every_fraction(tmp_path, form, step_ms, start_ms):
    frame = clock_frame(form, step_ms, start_ms)
    path = tmp_path / "clock.csv"
    frame.to_csv(path, index=False)
    read = pd.read_csv(path, dtype={"t": str})
    assert ("." in read["t"][0]) == (start_ms != 0)
    got = load_in_child(tmp_path, path, ["a"])
    x = got.series["a"]["x"]
    same(x, clock_seconds(read["t"]))
    same(got.series["a"]["y"], read["a"].tolist())
    assert all(b > a for a, b in zip(x, x[1:]))
    assert INDEXES not in got.notices
    assert got.table == set()


# ---- texts that begin with a letter outside ASCII --------------------------------------

TEXTS = ["Öl", "Évent", "Ärger", "Öl", "ON", "Évent", "Ärger", "Öl", "über", "Öl"]


@pytest.mark.parametrize("sep", SEPS)
@pytest.mark.parametrize("encoding", ["utf-8", "cp1252", "utf-8-sig"])
def test_texts_starting_with_a_non_ascii_letter_are_numbered(tmp_path, encoding, sep):
    frame = pd.DataFrame({"t": np.arange(len(TEXTS)) * 0.5, "state": TEXTS, "a": np.arange(len(TEXTS)) - 2.5})
    path = tmp_path / "texts.csv"
    frame.to_csv(path, sep=SEPS[sep], index=False, encoding=encoding)
    read = pd.read_csv(path, sep=SEPS[sep], encoding=encoding)
    assert read["state"].tolist() == TEXTS
    got = load_in_child(tmp_path, path, ["state", "a"])
    for name in ("state", "a"):
        same(got.series[name]["x"], read["t"].tolist())
    expect_texts(got.series["state"], read["state"].tolist())
    same(got.series["a"]["y"], read["a"].tolist())
    # The user's table holds them as UTF-8, whatever the file's encoding.
    assert got.table == numbered(TEXTS, "state")


# ---- the same tables through the clipboard ---------------------------------------------

COPY = """
import sys
import pandas as pd
pd.read_pickle(sys.argv[1]).to_clipboard(index=False)
"""


def copied(tmp_path, frame, display):
    """Puts the frame on the clipboard with pandas; the text it put there."""
    pickle = tmp_path / "frame.pkl"
    frame.to_pickle(pickle)
    env = dict(os.environ, DISPLAY=display)
    subprocess.run([sys.executable, "-c", COPY, str(pickle)], env=env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # to_clipboard puts to_csv with tabs there; the xclip that serves it takes
    # the selection after the one pandas ran has returned.
    text = frame.to_csv(sep="\t", index=False)
    for _ in range(200):
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True).stdout
        if out.decode(errors="replace") == text:
            return text
        time.sleep(0.05)
    raise AssertionError("the clipboard never held the table")


CLIPBOARD_TABLES = {
    "hh_mm_ss": lambda: clock_frame("hh_mm_ss", 100, 0),
    "mm_ss": lambda: clock_frame("mm_ss", 250, 0),
    "non_ascii_texts": lambda: pd.DataFrame({"t": np.arange(len(TEXTS)) * 0.5, "state": TEXTS}),
}


@pytest.mark.skipif(shutil.which("Xvfb") is None or shutil.which("xclip") is None, reason="needs Xvfb and xclip")
@pytest.mark.parametrize("name", CLIPBOARD_TABLES)
def test_clipboard_tables_read_as_pandas_reads_them(tmp_path, display, name):  # noqa: F811
    text = copied(tmp_path, CLIPBOARD_TABLES[name](), display)
    read = pd.read_csv(io.StringIO(text), sep="\t", dtype={"t": str})
    column = read.columns[1]
    got = load_in_child(tmp_path, "", [column], env={"DISPLAY": display})
    series = got.series[column]
    if name == "non_ascii_texts":
        same(series["x"], read["t"].astype(float).tolist())
        # Clipboard texts are numbered under the empty source, which a
        # series' own tag lookup does not consult: the numbers tell them.
        firsts = list(dict.fromkeys(read[column]))
        assert series["y"] == [float(firsts.index(t)) for t in read[column]]
    else:
        same(series["x"], clock_seconds(read["t"]))
        same(series["y"], read[column].tolist())
    assert INDEXES not in got.notices
