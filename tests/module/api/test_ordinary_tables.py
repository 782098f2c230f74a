"""Every row and every value of ordinary tables comes in: time stamps of other
tools and label columns as the first column, missing-value and infinity
spellings as first values, right-aligned columns, stamps with a numeric
offset, Windows-1252 text values, Excel sheets with an empty row element or a
unit row. Files are written by the csv module, pandas, h5py and openpyxl, and
every series is compared with what pandas (or h5py) reads from the same file."""
import csv
import datetime as dt
import json
import math
import os
import re
import subprocess
import sys
import zipfile
import zoneinfo

import h5py
import numpy as np
import openpyxl
import pandas as pd
import pytest

from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)

INDEXES = "A strictly increasing vector of indexes will be used instead"
NOT_NUMBERS = "are not numbers and read as nan"


def printed(capsys):
    return capsys.readouterr().out


def unix_seconds(texts):
    """What pandas makes of time stamps, as Unix seconds (naive ones read as UTC)."""
    stamps = pd.to_datetime(pd.Series([t.strip() for t in texts]), utc=True, format="ISO8601")
    return ((stamps - pd.Timestamp(0, tz="UTC")) / pd.Timedelta(seconds=1)).tolist()


def write_rows(path, rows, delimiter=","):
    with open(path, "w", newline="") as f:
        csv.writer(f, delimiter=delimiter, lineterminator="\n").writerows(rows)


# ---- first cells that are no number: every row loads -------------------------------

START = dt.datetime(2024, 1, 2, 3, 4, 5)
PLUS_ONE = dt.timezone(dt.timedelta(hours=1))


def step(i):
    return START + dt.timedelta(minutes=7 * i, seconds=1.25 * i)


# First-column texts of row i, and whether the parser reads them as times.
FIRST_CELLS = {
    "us_spreadsheet": (lambda i: f"{step(i).month}/{step(i).day}/{step(i).year} {step(i).hour}:{step(i).minute:02d}",
                       False),
    "day_month_slashes": (lambda i: step(i).strftime("%d/%m/%Y %H:%M:%S"), False),
    "day_month_slashes_october": (lambda i: step(i).replace(month=10).strftime("%d/%m/%Y %H:%M:%S"), False),
    "day_month_dots_october": (lambda i: step(i).replace(month=10).strftime("%d.%m.%Y %H:%M:%S"), False),
    "month_name": (lambda i: step(i).strftime("%d-%b-%Y %H:%M:%S"), False),
    "iso_aware": (lambda i: step(i).replace(microsecond=0, tzinfo=PLUS_ONE).isoformat(), True),
    "label_s": (lambda i: f"S{i:03d}", False),
    "label_run": (lambda i: f"run_{i}", False),
    "label_digit_first": (lambda i: f"{i}_a", False),
    # Guard: the parser's own stamps and the dotted date the header rule knew.
    "day_month_dots": (lambda i: step(i).strftime("%d.%m.%Y %H:%M:%S"), False),
    "iso_plain": (lambda i: step(i).strftime("%Y-%m-%d %H:%M:%S"), True),
}


@pytest.mark.parametrize("rows", [30, 3])
@pytest.mark.parametrize("form", FIRST_CELLS)
@pytest.mark.parametrize("units", [False, True], ids=["", "unit_row"])
def test_every_row_loads_whatever_the_first_cell(om, tmp_path, capsys, form, rows, units):  # noqa: F811
    first, is_time = FIRST_CELLS[form]
    table = [["when", "a", "state"]]
    if units:
        table.append(["", "m", "-"])
    table += [[first(i), f"{0.5 * i - 3:g}", ["ON", "OFF"][i % 2]] for i in range(rows)]
    path = tmp_path / f"{form}.csv"
    write_rows(path, table)
    frame = pd.read_csv(path, skiprows=[1] if units else None, keep_default_na=False)
    assert len(frame) == rows
    printed(capsys)
    c = om.Container(path=str(path))
    assert sorted(vars(c)) == ["a", "state"]
    x, y = samples(c["a"])
    notices = printed(capsys)
    same(y, frame["a"].astype(float).tolist())
    if is_time:
        same(x, unix_seconds(frame["when"]))
        assert INDEXES not in notices
    else:
        same(x, list(range(rows)))
        # A first column that happens to count up needs no notice.
        assert (INDEXES in notices) == (form != "label_digit_first")
    x, y = samples(c["state"])
    assert len(x) == rows
    assert [c["state"].tag(v) for v in y] == frame["state"].tolist()


@pytest.mark.parametrize("rows", [30, 3])
def test_a_table_of_texts_only_keeps_its_rows(om, tmp_path, rows):  # noqa: F811
    # No line holds a number: no line below the header is a unit row.
    table = [["name", "colour"]] + [[f"item{i}", ["red", "blue", "green"][i % 3]] for i in range(rows)]
    path = tmp_path / "texts.csv"
    write_rows(path, table)
    frame = pd.read_csv(path)
    x, y = samples(om.Container(path=str(path))["colour"])
    same(x, list(range(rows)))
    assert [om.Container(path=str(path))["colour"].tag(v) for v in y] == frame["colour"].tolist()


# Guard: numbers as first cells keep the rules they had.
GUARD_TABLES = {
    "unit_row_under_numbers": ("time;a;b\ns;m;V\n0.0;1;2\n0.1;3;4\n0.2;5;6\n0.3;7;8\n", 1),
    "texts_under_numbers": ("t,state\n0,ON\n1,OFF\n2,ON\n3,OFF\n", None),
    "empty_cells_skipped": ("t,a,b\n0,1,\n1,,2\n2,3,4\n3,5,\n", None),
    "decimal_comma_prefix": ("t;a\n0;1,5\n1;2,5\n2;3,5\n3;4,5\n", None),
}


@pytest.mark.parametrize("name", GUARD_TABLES)
def test_tables_with_numbered_rows_read_as_before(om, tmp_path, name):  # noqa: F811
    text, skip = GUARD_TABLES[name]
    path = tmp_path / f"{name}.csv"
    path.write_text(text)
    sep = ";" if ";" in text.splitlines()[0] else ","
    frame = pd.read_csv(path, sep=sep, skiprows=[skip] if skip else None, keep_default_na=False, dtype=str)
    c = om.Container(path=str(path))
    for column in frame.columns[1:]:
        x, y = samples(c[column])
        cells = [(t, v) for t, v in zip(frame.iloc[:, 0], frame[column]) if v != ""]
        same(x, [float(t) for t, _ in cells])
        if cells[0][1][0].isalpha():
            assert [c[column].tag(v) for v in y] == [v for _, v in cells]
        else:
            # The decimal-comma cells keep the number before the comma.
            same(y, [float(re.match(r"-?[0-9.]+", v).group()) for _, v in cells])


# ---- missing and infinite spellings never decide a column's kind -------------------

MISSING = ["NA", "N/A", "None", "null", "na", "n/a", "NULL", "nOnE", "nan", "NaN"]
INFINITE = ["inf", "Infinity", "+inf", "+Infinity", "INF", "iNfInItY", "-inf", "-Infinity", "+INF"]


def spelled(text):
    if text.lower().lstrip("+-") in ("inf", "infinity"):
        return -math.inf if text.startswith("-") else math.inf
    return math.nan


@pytest.mark.parametrize("lead", [1, 2])
@pytest.mark.parametrize("spelling", MISSING + INFINITE)
def test_a_missing_or_infinite_first_value_keeps_a_number_column(om, tmp_path, capsys, spelling, lead):  # noqa: F811
    values = [spelling] * lead + ["1.5", "-2", "3.25", spelling, "4"]
    path = tmp_path / "spelled.csv"
    write_rows(path, [["t", "a", "state"]] + [[i, v, ["ON", spelling][i % 2]] for i, v in enumerate(values)])
    printed(capsys)
    c = om.Container(path=str(path))
    x, y = samples(c["a"])
    notices = printed(capsys)
    same(x, list(range(len(values))))
    same(y, [float(v) if v[0].isdigit() or v[0] == "-" and v[1].isdigit() else spelled(v) for v in values])
    unread = math.isnan(spelled(spelling)) and spelling.lower() != "nan"
    assert (NOT_NUMBERS in notices) == unread
    # A text column numbers every cell, these spellings too.
    x, y = samples(c["state"])
    assert [c["state"].tag(v) for v in y] == [["ON", spelling][i % 2] for i in range(len(values))]


def test_pandas_written_infinities_and_gaps_read_as_pandas_reads_them(om, tmp_path, capsys):  # noqa: F811
    frame = pd.DataFrame({"t": np.arange(6) * 0.5,
                          "up": [np.inf, 1.0, 2.0, np.inf, 3.0, 4.0],
                          "down": [-np.inf, 1.0, np.nan, 2.0, 3.0, 4.0],
                          "gap": [np.nan, np.nan, 1.0, 2.0, np.inf, 3.0]})
    path = tmp_path / "pandas.csv"
    frame.to_csv(path, index=False, na_rep="NA")
    read = pd.read_csv(path)
    c = om.Container(path=str(path))
    for column in ("up", "down", "gap"):
        x, y = samples(c[column])
        same(x, read["t"].tolist())
        same(y, read[column].tolist())


def test_a_column_of_missing_spellings_only_is_a_number_column(om, tmp_path):  # noqa: F811
    path = tmp_path / "all_missing.csv"
    write_rows(path, [["t", "a"]] + [[i, ["NA", "null", ""][i % 3]] for i in range(6)])
    x, y = samples(om.Container(path=str(path))["a"])
    same(x, [0, 1, 3, 4])
    same(y, [math.nan] * 4)


# ---- blanks around time cells --------------------------------------------------------

ALIGNED = {
    "printf_right_aligned": lambda t, v: [f"{t:10.4f}", f"{v:10.3f}"],
    "blank_before_time": lambda t, v: [f" {t}", f"{v}"],
    "blank_after_time": lambda t, v: [f"{t} ", f" {v}"],
    "tab_before_time": lambda t, v: [f"\t{t}", f"{v}"],
    "aligned_clock": lambda t, v: [f"  00:00:{t:06.3f}", f"{v:8.2f}"],
    "aligned_stamp": lambda t, v: [(START + dt.timedelta(seconds=t)).strftime("   %Y-%m-%d %H:%M:%S.%f")[:-3],
                                   f"{v:8.2f}"],
}


@pytest.mark.parametrize("name", ALIGNED)
def test_blanks_around_a_time_cell_are_skipped(om, tmp_path, capsys, name):  # noqa: F811
    rows = [ALIGNED[name](0.5 * i, 1.5 * i - 2) for i in range(30)]
    path = tmp_path / f"{name}.csv"
    write_rows(path, [["time", "a"]] + rows)
    frame = pd.read_csv(path, dtype=str)
    printed(capsys)
    x, y = samples(om.Container(path=str(path))["a"])
    assert INDEXES not in printed(capsys)
    same(y, frame["a"].astype(float).tolist())
    first = frame["time"].tolist()
    if ":" in first[0]:
        if "-" in first[0]:
            same(x, unix_seconds(first))
        else:
            same(x, (pd.to_timedelta([t.strip() for t in first]) / pd.Timedelta(seconds=1)).tolist())
    else:
        same(x, [float(t) for t in first])


# ---- numeric offsets: the UTC instant ------------------------------------------------

BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")
NEW_YORK = zoneinfo.ZoneInfo("America/New_York")

OFFSET_FORMS = {
    "plus_fraction": lambda t: t.astimezone(dt.timezone(dt.timedelta(hours=2))).isoformat(timespec="milliseconds"),
    "plus_micro": lambda t: t.astimezone(dt.timezone(dt.timedelta(hours=2))).isoformat(timespec="microseconds"),
    "minus_fraction": lambda t: t.astimezone(dt.timezone(dt.timedelta(hours=-5))).isoformat(timespec="milliseconds"),
    "plus_seconds": lambda t: t.astimezone(dt.timezone(dt.timedelta(hours=5, minutes=30))).isoformat(
        timespec="seconds"),
    "space_minus": lambda t: t.astimezone(dt.timezone(dt.timedelta(hours=-3))).isoformat(sep=" ",
                                                                                          timespec="milliseconds"),
    "berlin_autumn": lambda t: t.astimezone(BERLIN).isoformat(timespec="milliseconds"),
    "berlin_spring": lambda t: t.astimezone(BERLIN).isoformat(timespec="seconds"),
    "new_york_autumn": lambda t: t.astimezone(NEW_YORK).isoformat(timespec="milliseconds"),
    # Guard: 'Z' was read before.
    "z_fraction": lambda t: t.astimezone(dt.timezone.utc).replace(tzinfo=None).isoformat(
        timespec="milliseconds") + "Z",
}
CROSSINGS = {
    "berlin_autumn": dt.datetime(2024, 10, 27, 0, 0, tzinfo=dt.timezone.utc),
    "berlin_spring": dt.datetime(2024, 3, 31, 0, 0, tzinfo=dt.timezone.utc),
    "new_york_autumn": dt.datetime(2024, 11, 3, 5, 0, tzinfo=dt.timezone.utc),
}


@pytest.mark.parametrize("form", OFFSET_FORMS)
def test_a_numeric_offset_gives_the_utc_instant(om, tmp_path, capsys, form):  # noqa: F811
    start = CROSSINGS.get(form, dt.datetime(2024, 1, 2, 3, 4, 5, 250000, tzinfo=dt.timezone.utc))
    times = [start + dt.timedelta(minutes=5, milliseconds=250) * i for i in range(40)]
    texts = [OFFSET_FORMS[form](t) for t in times]
    path = tmp_path / f"{form}.csv"
    write_rows(path, [["t", "a"]] + [[s, i] for i, s in enumerate(texts)])
    printed(capsys)
    x, y = samples(om.Container(path=str(path))["a"])
    assert INDEXES not in printed(capsys)
    same(y, list(range(len(texts))))
    same(x, unix_seconds(pd.read_csv(path)["t"]))
    if "." in texts[0]:
        same(x, [t.timestamp() for t in times])
    assert all(b > a for a, b in zip(x, x[1:]))


# ---- Windows-1252 text values ----------------------------------------------------------

TEXTS_1252 = ["ON", "Öl", "Wärme", "€ 5", "Öl", "“quoted”", "Maß"]

NUMBERED = """
import json, sys, ombrix
c = ombrix.Container(path=sys.argv[1])
s = c[sys.argv[2]]
s.load()
ys = [y for _, y in s]
tags = [s.tag(v) for v in ys]
print(json.dumps({"y": ys, "tags": tags, "str": all(isinstance(t, str) for t in tags)}))
"""


def csv_1252(folder):
    path = folder / "texts.csv"
    rows = "".join(f"{i},{t},{i * 2}\n" for i, t in enumerate(TEXTS_1252))
    path.write_bytes(("t,state,n\n" + rows).encode("cp1252"))
    assert pd.read_csv(path, encoding="cp1252")["state"].tolist() == TEXTS_1252
    return path, "state"


def hdf5_fixed_1252(folder):
    path = folder / "texts.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("state", data=np.array([[t.encode("cp1252")] for t in TEXTS_1252], dtype="S12"))
    with h5py.File(path) as f:
        assert [r[0].decode("cp1252") for r in f["state"][()]] == TEXTS_1252
    return path, "state"


def hdf5_variable_1252(folder):
    path = folder / "texts_vlen.h5"
    with h5py.File(path, "w") as f:
        data = np.empty((len(TEXTS_1252), 1), dtype=object)
        for i, t in enumerate(TEXTS_1252):
            data[i, 0] = t.encode("cp1252")
        f.create_dataset("state", data=data, dtype=h5py.vlen_dtype(bytes))
    return path, "state"


def hdf5_variable_utf8(folder):
    # h5py's own text type: UTF-8 bytes of 0x80 and above.
    path = folder / "texts_utf8.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("state", data=np.array([[t] for t in TEXTS_1252], dtype=object), dtype=h5py.string_dtype())
    return path, "state"


def csv_mixed(folder):
    # The same text in UTF-8 and in Windows-1252 is one text.
    path = folder / "mixed.csv"
    lines = [b"t,state\n"] + [f"{i},".encode() + t.encode("utf-8" if i % 2 else "cp1252") + b"\n"
                              for i, t in enumerate(TEXTS_1252)]
    path.write_bytes(b"".join(lines))
    return path, "state"


@pytest.mark.parametrize("make", [csv_1252, hdf5_fixed_1252, hdf5_variable_1252, hdf5_variable_utf8, csv_mixed],
                         ids=["csv", "hdf5_fixed", "hdf5_variable", "hdf5_variable_utf8", "csv_mixed"])
def test_windows_1252_text_values_are_numbered_as_text(tmp_path, make):
    home = tmp_path / "home"
    (home / ".ombrix").mkdir(parents=True)
    table = tmp_path / "tags.tsv"
    table.write_text("Source\tValue\tTag\n")
    (home / ".ombrix" / "config.dat").write_text(json.dumps(
        {"general": {"preset": "default"}, "presets": {"default": {"tags": str(table)}}}))
    path, name = make(tmp_path)
    argv = f"import sys; sys.argv = ['child', {str(path)!r}, {name!r}]\n"
    result = subprocess.run([sys.executable, "-c", argv + NUMBERED], env=dict(os.environ, HOME=str(home)),
                            capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    got = json.loads(result.stdout.decode().strip().splitlines()[-1])
    assert got["str"]
    assert got["tags"] == TEXTS_1252
    # One number per text, in the order met.
    firsts = list(dict.fromkeys(TEXTS_1252))
    assert got["y"] == [float(firsts.index(t)) for t in TEXTS_1252]
    # The user's table holds UTF-8 only.
    written = table.read_bytes().decode("utf-8")
    for text in firsts:
        assert f"state\t{firsts.index(text)}\t{text}\n" in written


# ---- Excel: empty row elements and unit rows -------------------------------------------

def workbook(path, rows, heights=()):
    book = openpyxl.Workbook()
    sheet = book.active
    for row in rows:
        sheet.append(row)
    for r in heights:
        sheet.row_dimensions[r].height = 30
    book.save(path)


def with_sheet(path, edited, sheet_xml):
    """A copy of the workbook at path whose first sheet's XML is sheet_xml."""
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(edited, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            sheet = item.filename == "xl/worksheets/sheet1.xml"
            dst.writestr(item, sheet_xml.encode() if sheet else src.read(item.filename))
    return edited


EXCEL_ROWS = [[0.5 * i, 1.5 * i - 2, 100 - i] for i in range(12)]


def excel_height_row(folder):
    # openpyxl writes the blank row that carries a height as an empty element.
    path = folder / "height.xlsx"
    workbook(path, [["t", "a", "b"], []] + EXCEL_ROWS, heights=[2])
    assert re.search(r'<row r="2" ht="30"[^>]*(/>|></row>)',
                     zipfile.ZipFile(path).read("xl/worksheets/sheet1.xml").decode())
    return path, 1


def excel_empty_row_element(folder):
    path = folder / "plain.xlsx"
    rows = [["t", "a", "b"]] + EXCEL_ROWS
    workbook(path, rows)
    # Row elements numbered 2 and 7 stand empty; the rows after them move down.
    text = zipfile.ZipFile(path).read("xl/worksheets/sheet1.xml").decode()
    for n in range(len(rows), 1, -1):
        shift = 2 if n >= 6 else 1
        text = re.sub(rf'(<row r="){n}(")', rf"\g<1>{n + shift}\2", text)
        text = re.sub(rf'(<c r="[A-Z]+){n}(")', rf"\g<1>{n + shift}\2", text)
    text = text.replace('<row r="3"', '<row r="2"></row><row r="3"', 1)
    text = text.replace('<row r="8"', '<row r="7"></row><row r="8"', 1)
    text = re.sub(r'<dimension ref="A1:C\d+"', f'<dimension ref="A1:C{len(rows) + 2}"', text)
    edited = with_sheet(path, folder / "empty_rows.xlsx", text)
    assert '<row r="2"></row>' in zipfile.ZipFile(edited).read("xl/worksheets/sheet1.xml").decode()
    return edited, 1


def excel_unit_row(folder):
    path = folder / "units.xlsx"
    workbook(path, [["t", "a", "b"], ["s", "m", "V"]] + EXCEL_ROWS)
    return path, [1]


def excel_unit_row_blank_first(folder):
    path = folder / "units_blank.xlsx"
    workbook(path, [["t", "a", "b"], [None, "m/s", "%"], ["", "[-]", "(x)"]] + EXCEL_ROWS)
    return path, [1, 2]


@pytest.mark.parametrize("make", [excel_height_row, excel_empty_row_element, excel_unit_row,
                                  excel_unit_row_blank_first],
                         ids=["row_height", "empty_row_element", "unit_row", "unit_rows_blank_first"])
def test_excel_empty_rows_and_unit_rows_are_no_data(om, tmp_path, capsys, make):  # noqa: F811
    path, skip = make(tmp_path)
    frame = pd.read_excel(path, skiprows=skip if isinstance(skip, list) else None).dropna(how="all")
    assert len(frame) == len(EXCEL_ROWS)
    printed(capsys)
    c = om.Container(path=str(path))
    for column in ("a", "b"):
        x, y = samples(c[column])
        same(x, frame["t"].astype(float).tolist())
        same(y, frame[column].astype(float).tolist())
    assert INDEXES not in printed(capsys)


def test_excel_text_values_under_numeric_times_are_data(om, tmp_path):  # noqa: F811
    # Guard: a first data row of texts under a numeric time is no unit row.
    path = tmp_path / "states.xlsx"
    workbook(path, [["t", "state"]] + [[i, ["ON", "OFF"][i % 2]] for i in range(5)])
    c = om.Container(path=str(path))
    x, y = samples(c["state"])
    same(x, list(range(5)))
    assert [c["state"].tag(v) for v in y] == ["ON", "OFF", "ON", "OFF", "ON"]


@pytest.mark.parametrize("first", ["NA", "n/a", "None", "inf", "-Infinity"])
def test_excel_missing_first_values_keep_a_number_column(om, tmp_path, capsys, first):  # noqa: F811
    path = tmp_path / "missing.xlsx"
    workbook(path, [["t", "a"], [0, first], [1, 2.5], [2, -1], [3, first], [4, 7]])
    printed(capsys)
    x, y = samples(om.Container(path=str(path))["a"])
    notices = printed(capsys)
    same(x, list(range(5)))
    same(y, [spelled(first), 2.5, -1, spelled(first), 7])
    assert (NOT_NUMBERS in notices) == math.isnan(spelled(first))


def test_excel_dates_and_error_cells_read_as_before(om, tmp_path):  # noqa: F811
    # Guard: dates are serial numbers; an error cell is refused as before.
    path = tmp_path / "dates.xlsx"
    workbook(path, [["t", "day"]] + [[i, dt.datetime(2024, 1, 2 + i, 6)] for i in range(4)])
    x, y = samples(om.Container(path=str(path))["day"])
    same(x, list(range(4)))
    same(y, [45293.25 + i for i in range(4)])
    errors = tmp_path / "errors.xlsx"
    workbook(errors, [["t", "a"], [0, 1], [1, 2], [2, 3]])
    text = zipfile.ZipFile(errors).read("xl/worksheets/sheet1.xml").decode()
    text = text.replace('<c r="B3" t="n"><v>2</v></c>', '<c r="B3" t="e"><v>#DIV/0!</v></c>')
    assert "#DIV/0!" in text
    edited = with_sheet(errors, tmp_path / "errors_edited.xlsx", text)
    with pytest.raises(Exception, match="Check column 1"):
        om.Container(path=str(edited))["a"].load()


def test_hexadecimal_columns_read_as_before(om, tmp_path):  # noqa: F811
    path = tmp_path / "hex.csv"
    write_rows(path, [["t", "h"]] + [[i, f"0x{16 * i + 10:X}"] for i in range(5)])
    x, y = samples(om.Container(path=str(path))["h"])
    same(y, [16.0 * i + 10 for i in range(5)])

