"""Workbooks as pandas and openpyxl write them: two-level columns whose top
level is merged over its sub-columns, header rows with a styled empty cell or
a stray value far to the right, time columns of texts (inline strings, and
shared strings as Excel stores them), write-only sheets without a size and
sheets whose size is shorter than their rows. Every column that holds values
is listed and loads what pandas reads from the same file, and x, the names and
the notices are those of the same table saved as CSV. A first value written
with the minus sign U+2212 keeps a number column, in CSV files and workbooks."""
import datetime as dt
import math
import re
import zipfile

import numpy as np
import openpyxl
import pandas as pd
import pytest
from openpyxl.styles import Font

from module_api_support import delimited_names, loads_alike, om, same, samples, session_home  # noqa: F401  (fixtures)

ROWS = 12
SHEET = "xl/worksheets/sheet1.xml"


def printed(capsys):
    return capsys.readouterr().out


def a_values():
    return [round(1.75 * i - 4.5, 6) for i in range(ROWS)]


def states():
    return [["ON", "OFF", "IDLE"][i % 3] for i in range(ROWS)]


def rewritten(src, dst, change):
    """A copy of the workbook whose parts pass through change(name, text)."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            new = change(item.filename, data.decode())
            zout.writestr(item, data if new is None else new.encode())
    return dst


def sheet_xml(path):
    return zipfile.ZipFile(path).read(SHEET).decode()


# ---- texts moved into the shared string table, as Excel stores them --------------------

INLINE = re.compile(r'<c r="([A-Z]+\d+)"((?: s="\d+")?) t="inlineStr"><is><t( xml:space="preserve")?>(.*?)</t></is></c>')
SHARED_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"
SHARED_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"
SST = '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="{n}" uniqueCount="{u}">{items}</sst>'


def with_shared_strings(src, dst):
    """openpyxl's workbook with every inline string of its sheet moved into
    xl/sharedStrings.xml (each text once, in the order met)."""
    strings = {}
    cells = [0]

    def shared(m):
        cells[0] += 1
        i = strings.setdefault((m.group(3) or "", m.group(4)), len(strings))
        return f'<c r="{m.group(1)}"{m.group(2)} t="s"><v>{i}</v></c>'

    def change(name, text):
        if name == SHEET:
            return INLINE.sub(shared, text)
        if name == "[Content_Types].xml":
            return text.replace("</Types>", f'<Override PartName="/xl/sharedStrings.xml" '
                                            f'ContentType="{SHARED_TYPE}"/></Types>')
        if name == "xl/_rels/workbook.xml.rels":
            return text.replace("</Relationships>", f'<Relationship Type="{SHARED_REL}" '
                                                    f'Target="sharedStrings.xml" Id="rIdS"/></Relationships>')
        return None

    rewritten(src, dst, change)
    assert strings and "inlineStr" not in sheet_xml(dst)
    items = "".join(f"<si><t{space}>{text}</t></si>" for space, text in strings)
    with zipfile.ZipFile(dst, "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/sharedStrings.xml", SST.format(n=cells[0], u=len(strings), items=items))
    return dst


# ---- the writers -------------------------------------------------------------------------

def openpyxl_book(path, rows, write_only=False, styled_header=False, merge=None):
    book = openpyxl.Workbook(write_only=write_only)
    sheet = book.create_sheet() if write_only else book.active
    for row in rows:
        sheet.append(row)
    if styled_header:
        for cell in sheet[1]:
            cell.font = Font(bold=True)
    if merge:
        sheet.merge_cells(merge)
    book.save(path)
    return path


def plain_rows(times):
    """A header and ROWS rows: the times, a number column with a gap, a text column."""
    a = a_values()
    return [["t", "a", "state"]] + [[times[i], None if i == 4 else a[i], states()[i]] for i in range(ROWS)]


NUMBER_TIMES = [0.25 * i for i in range(ROWS)]


def two_level_frame():
    columns = pd.MultiIndex.from_tuples([("Temperature", "inlet"), ("Temperature", "outlet"), ("flow", "mean")])
    return pd.DataFrame(np.column_stack([a_values(), np.arange(ROWS) * 0.5 + 20, np.arange(ROWS) ** 2.0]),
                        columns=columns, index=pd.Index(NUMBER_TIMES, name="time"))


def pandas_two_level_named_index(path):
    two_level_frame().to_excel(path)
    return path, [0, 1]


def pandas_two_level_unnamed_index(path):
    frame = two_level_frame()
    frame.index.name = None
    frame.to_excel(path)
    return path, [0, 1]


def pandas_groupby_agg(path):
    # groupby().agg([...]) gives a two-level header, each top name merged over two.
    long = pd.DataFrame({"k": np.repeat(np.arange(ROWS), 3), "a": np.linspace(-3, 9, 3 * ROWS),
                         "b": np.cos(np.arange(3 * ROWS))})
    long.groupby("k").agg(["mean", "max"]).to_excel(path)
    return path, [0, 1]


def openpyxl_merged_header(path):
    rows = [["t", "Temperature", None, "flow"], [None, "inlet", "outlet", "mean"]]
    rows += [[NUMBER_TIMES[i], a_values()[i], 20 + 0.5 * i, float(i * i)] for i in range(ROWS)]
    return openpyxl_book(path, rows, merge="B1:C1"), [0, 1]


def openpyxl_styled_header_gap(path):
    # The bold header row writes the empty C1 as a cell element of its own.
    rows = [["t", "a", None, "b"]] + [[NUMBER_TIMES[i], a_values()[i], 3.0 * i, -1.0 * i] for i in range(ROWS)]
    openpyxl_book(path, rows, styled_header=True)
    assert re.search(r'<c r="C1" s="\d+"[^>]*?(/>|></c>)', sheet_xml(path))
    return path, 0


def openpyxl_two_gaps_and_a_stray_value(path):
    rows = [["t", "a", None, "b", None]] + [[NUMBER_TIMES[i], a_values()[i], 3.0 * i, -1.0 * i, 0.5 * i]
                                            for i in range(ROWS)]
    book = openpyxl_book(path, rows)
    sheet = openpyxl.load_workbook(book)
    sheet.active["H6"] = 99.5
    sheet.active["H9"] = -7.25
    sheet.save(path)
    return path, 0


def write_only_sheet(path):
    openpyxl_book(path, plain_rows(NUMBER_TIMES), write_only=True)
    assert "<dimension" not in sheet_xml(path)
    return path, 0


def dimension_edited(ref):
    def make(path):
        src = openpyxl_book(path.with_name("src_" + path.name), plain_rows(NUMBER_TIMES))
        pattern = re.compile(r'<dimension ref="[^"]*"/>')
        rewritten(src, path, lambda name, text: pattern.sub(f'<dimension ref="{ref}"/>', text) if name == SHEET
                  else None)
        assert f'<dimension ref="{ref}"/>' in sheet_xml(path)
        return path, 0
    return make


CLOCK_START = dt.datetime(2024, 1, 2, 13, 59, 58)
MIDNIGHT = dt.datetime(2024, 1, 1, 23, 59, 54)


def step(start, ms):
    return [start + dt.timedelta(milliseconds=ms * i) for i in range(ROWS)]


# First-column texts as loggers and scripts write them.
TIME_TEXTS = {
    # time.isoformat(): no fraction on a whole second.
    "clock": lambda: [t.time().isoformat() for t in step(CLOCK_START, 100)],
    "minutes": lambda: [t.time().isoformat()[3:] for t in step(dt.datetime(2024, 1, 2, 0, 59, 58), 250)],
    "iso_stamps": lambda: [t.isoformat(sep=" ", timespec="milliseconds") for t in step(CLOCK_START, 1250)],
    # The number before the text rises over midnight, or over the hour.
    "dotted_date_past_midnight": lambda: [t.strftime("%d.%m.%Y %H:%M:%S") for t in step(MIDNIGHT, 1000)],
    "hour_clock_past_the_hour": lambda: [f"{t.hour}:{t.minute:02d}:{t.second:02d}"
                                         for t in step(dt.datetime(2024, 1, 1, 0, 59, 55), 1000)],
    "labels": lambda: [f"S{i:03d}" for i in range(ROWS)],
    "numbers_as_text": lambda: [repr(t) for t in NUMBER_TIMES],
}


def text_times(form, shared):
    def make(path):
        book = openpyxl_book(path.with_name("inline_" + path.name), plain_rows(TIME_TEXTS[form]()))
        assert 'A2" t="inlineStr"' in sheet_xml(book)
        return (with_shared_strings(book, path) if shared else book), 0
    return make


def pandas_text_times(path):
    frame = pd.DataFrame({"t": TIME_TEXTS["clock"](), "a": a_values(), "state": states()})
    frame.to_excel(path, index=False)
    assert 'A2" t="inlineStr"' in sheet_xml(path)
    return path, 0


BOOKS = {
    "pandas_two_level_named_index": pandas_two_level_named_index,
    "pandas_two_level_unnamed_index": pandas_two_level_unnamed_index,
    "pandas_groupby_agg": pandas_groupby_agg,
    "openpyxl_merged_header": openpyxl_merged_header,
    "openpyxl_styled_header_gap": openpyxl_styled_header_gap,
    "openpyxl_two_gaps_and_a_stray_value": openpyxl_two_gaps_and_a_stray_value,
    "write_only": write_only_sheet,
    "dimension_a1": dimension_edited("A1"),
    "dimension_short": dimension_edited("A1:C4"),
    "pandas_text_times": pandas_text_times,
    **{f"{form}_{where}": text_times(form, where == "shared") for form in TIME_TEXTS for where in ("inline", "shared")},
}


# ---- the same table as CSV --------------------------------------------------------------

def as_csv(book, table):
    """The sheet's cells, row for row, as a CSV file, columns without any cell
    left out; its header texts, and the sheet's column of each CSV column."""
    raw = pd.read_excel(book, header=None, dtype=object).dropna(axis=1, how="all")
    raw.to_csv(table, header=False, index=False)
    header = ["" if isinstance(v, float) and math.isnan(v) else str(v) for v in raw.iloc[0, 1:]]
    return header, list(raw.columns)


def in_sheet_columns(notices, columns):
    """Notices about the CSV's columns ("Column 3 of file"), numbered as the sheet's."""
    return re.sub(r"Column (\d+) of file", lambda m: f"Column {columns[int(m.group(1)) - 1] + 1} of file", notices)


@pytest.mark.parametrize("name", BOOKS)
def test_every_column_loads_as_pandas_and_the_csv_read_it(om, tmp_path, capsys, name):  # noqa: F811
    book, header = BOOKS[name](tmp_path / f"{name}.xlsx")
    frame = pd.read_excel(book, header=header, index_col=0).dropna(axis=1, how="all")
    table = tmp_path / f"{name}.csv"
    header_texts, columns = as_csv(book, table)
    names = delimited_names(header_texts)
    assert len(names) == len(frame.columns)
    printed(capsys)
    c = om.Container(path=str(book))
    book_listing = printed(capsys)
    text = om.Container(path=str(table))
    csv_listing = printed(capsys)
    assert book_listing.replace(str(book), "F") == in_sheet_columns(csv_listing, columns).replace(str(table), "F")
    assert len(c) == len(text) == len(names)
    for k, column in enumerate(names):
        x, y, _ = loads_alike(c[column], text[column], capsys, book, table)
        kept = frame.iloc[:, k].dropna()
        if pd.api.types.is_numeric_dtype(kept):
            same(y, kept.astype(float).tolist())
        else:
            assert [c[column].tag(v) for v in y] == kept.tolist()
        if pd.api.types.is_numeric_dtype(frame.index):
            same(x, kept.index.astype(float).tolist())
    assert "Formulas are not supported" not in book_listing


def test_a_column_without_a_header_cell_leaves_the_others_their_names(om, tmp_path, capsys):  # noqa: F811
    # C holds values under no header cell; E1 is an empty header cell that carries a style.
    path = tmp_path / "names.xlsx"
    book = openpyxl.Workbook()
    sheet = book.active
    for row in [["t", "a", None, "b", None]] + [[NUMBER_TIMES[i], a_values()[i], 3.0 * i, -1.0 * i, 0.5 * i]
                                               for i in range(ROWS)]:
        sheet.append(row)
    sheet["E1"].font = Font(bold=True)
    book.save(path)
    assert '<c r="C1"' not in sheet_xml(path) and re.search(r'<c r="E1" s="\d+"', sheet_xml(path))
    frame = pd.read_excel(path, index_col=0)
    printed(capsys)
    c = om.Container(path=str(path))
    assert printed(capsys) == f"Column 3 of file '{path}' repeats the name '' and is listed as '_2'\n"
    assert len(c) == len(frame.columns)
    for k, name in enumerate(["a", "_2", "b", ""]):
        x, y = samples(c[name])
        same(x, frame.index.tolist())
        same(y, frame.iloc[:, k].tolist())


# ---- a minus sign (U+2212) before the first value ---------------------------------------------

MINUS = "\u2212"


def minus_table(kind, path, first):
    rows = [[0, first], [1, 2.5], [2, -1.25], [3, first], [4, 7]]
    if kind == "csv":
        pd.DataFrame(rows, columns=["t", "a"]).to_csv(path, index=False)
        return pd.read_csv(path)
    openpyxl_book(path, [["t", "a"]] + rows)
    return pd.read_excel(path)


@pytest.mark.parametrize("first", [f"{MINUS}20.5", f"{MINUS}.5", f"{MINUS}3e2"])
@pytest.mark.parametrize("kind", ["csv", "xlsx"])
def test_a_minus_sign_first_keeps_a_number_column(om, tmp_path, capsys, kind, first):  # noqa: F811
    path = tmp_path / f"minus.{kind}"
    read = minus_table(kind, path, first)
    printed(capsys)
    x, y = samples(om.Container(path=str(path))["a"])
    same(x, read["t"].astype(float).tolist())
    same(y, pd.to_numeric(read["a"], errors="coerce").tolist())
    assert (f"Column 'a' of file '{path}': 2 cells are not numbers and read as nan (the first, line 2: '{first}')"
            in printed(capsys))


@pytest.mark.parametrize("first", [f"{MINUS}x", "\u00d6l"])
@pytest.mark.parametrize("kind", ["csv", "xlsx"])
def test_other_non_ascii_first_values_keep_a_text_column(om, tmp_path, kind, first):  # noqa: F811
    # Guard: only the sign before a number is passed over.
    path = tmp_path / f"texts.{kind}"
    read = minus_table(kind, path, first)
    series = om.Container(path=str(path))["a"]
    x, y = samples(series)
    same(x, read["t"].astype(float).tolist())
    assert [series.tag(v) for v in y] == [str(v) if isinstance(v, str) else repr(v) for v in read["a"]]
