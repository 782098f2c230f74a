"""Header rows of workbooks, found by their first cell as a CSV file's header
lines are: each table is written both by pandas `to_csv` and `to_excel` (a
test rig's export by openpyxl and the csv module), with pivot tables,
`unstack` and `groupby().agg` results whose sub-level keys are numbers (years,
channels) or texts, their level and index names present or absent, channel
and unit rows, label time columns, and first time cells that are empty or no
number. Every column gives the same x and y from the two files, and what
pandas reads from the workbook; the workbook alone names header rows that hold
numbers in one notice, when it is opened. Sheets and shared strings that
cannot be parsed fail the open, naming the part and the file."""
import csv
import pathlib
import shutil
import zipfile

import numpy as np
import openpyxl
import pandas as pd
import pytest

from module_api_support import delimited_names, loads_alike, om, same, samples, session_home  # noqa: F401  (fixtures)

SOURCE = pathlib.Path(__file__).resolve().parents[3]
REGRESSIONS = SOURCE / "tests" / "module" / "data" / "readers" / "regressions"
ROWS = 6
TIMES = [0.5 * i for i in range(ROWS)]
SHEET = "xl/worksheets/sheet1.xml"
HEADER_ROWS = "read as header row"


def printed(capsys):
    return capsys.readouterr().out


def rows_notice(path, first, last):
    if first == last:
        return f"Row {first} of file '{path}' is read as a header row: its first cell is not a number or a time"
    return f"Rows {first}\u2013{last} of file '{path}' are read as header rows: their first cell is not a number or a time"


# ---- the tables ---------------------------------------------------------------------------

def long_frame(keys, name):
    """Long data: a time, a key and two values per row, one row per time and key."""
    rng = np.random.default_rng(len(keys))
    n = ROWS * len(keys)
    return pd.DataFrame({"t": np.tile(TIMES, len(keys)), name: np.repeat(keys, ROWS),
                         "v": rng.standard_normal(n).round(6), "w": rng.standard_normal(n).round(6)})


YEARS = [2022, 2023, 2024]
SITES = ["north", "south"]
CHANNELS = [101, 102, 103]


def pivot(keys):
    return long_frame(keys, "year").pivot_table(index="t", columns="year", values=["v", "w"])


def unstacked(keys):
    d = long_frame(keys, "ch").rename(columns={"v": "V", "w": "I"})
    # The last channel never measured I: a column of NaN under the merged 'I'.
    d.loc[d["ch"] == keys[-1], "I"] = np.nan
    return d.groupby(["t", "ch"])[["V", "I"]].mean().unstack()


def aggregated(keys):
    # A wide frame with (quantity, key) columns, averaged per time by agg.
    d = long_frame(keys, "k")
    wide = d.pivot(index="t", columns="k", values=["v", "w"])
    repeated = pd.concat([wide, wide + 1.0])
    return repeated.groupby(level=0).agg("mean")


def pandas_two_levels(make, keys, level_names, index_name=None):
    """A frame whose columns pandas writes as two header rows, the second the
    keys; its level names and index name kept or left out (index_name None:
    as level_names)."""
    def write(xlsx, table):
        frame = make(keys).copy()
        if not level_names:
            frame.columns.names = [None] * frame.columns.nlevels
        if not (level_names if index_name is None else index_name):
            frame.index.name = None
        frame.to_excel(xlsx)
        frame.to_csv(table)
        return pd.read_excel(xlsx, header=[0, 1], index_col=0)
    return write


def rows_both_ways(rows):
    """A rig's export: the rows as cells of a sheet (openpyxl) and as lines of a CSV file."""
    def write(xlsx, table):
        book = openpyxl.Workbook()
        for row in rows:
            book.active.append(row)
        book.save(xlsx)
        with open(table, "w", newline="") as f:
            csv.writer(f).writerows(["" if v is None else v for v in row] for row in rows)
    return write


def rig(rows, skip):
    def write(xlsx, table):
        rows_both_ways(rows)(xlsx, table)
        return pd.read_excel(xlsx, skiprows=skip, index_col=0)
    return write


def data_rows(times, columns):
    return [[times[i]] + [c[i] for c in columns] for i in range(len(times))]


A = [round(1.25 * i - 2.0, 6) for i in range(ROWS)]
B = [round(0.5 * i * i, 6) for i in range(ROWS)]
STATES = [["IDLE", "RUN", "STOP"][i % 3] for i in range(ROWS)]
LABELS = [f"S{i:03d}" for i in range(ROWS)]


def first_time(first):
    """pandas' frame whose first index value is `first` (a text, or NaN written as an empty cell)."""
    def write(xlsx, table):
        frame = pd.DataFrame({"a": A, "b": B}, index=pd.Index([first] + TIMES[1:], name="t", dtype=object))
        frame.to_excel(xlsx)
        frame.to_csv(table)
        return pd.read_excel(xlsx, index_col=0)
    return write


# name: (writer, peer rows read as header rows, header rows of the notice (first, last) or None)
CASES = {
    "pivot_years_named": (pandas_two_levels(pivot, YEARS, True), 0, (2, 3)),
    "pivot_years_unnamed": (pandas_two_levels(pivot, YEARS, False), 0, (2, 2)),
    "pivot_years_level_names_only": (pandas_two_levels(pivot, YEARS, True, False), 0, (2, 2)),
    "pivot_years_index_name_only": (pandas_two_levels(pivot, YEARS, False, True), 0, (2, 3)),
    "pivot_sites_named": (pandas_two_levels(pivot, SITES, True), 0, None),
    "pivot_sites_unnamed": (pandas_two_levels(pivot, SITES, False), 0, None),
    "unstack_channels_named": (pandas_two_levels(unstacked, CHANNELS, True), 0, (2, 3)),
    "unstack_channels_unnamed": (pandas_two_levels(unstacked, CHANNELS, False), 0, (2, 2)),
    "unstack_sites_named": (pandas_two_levels(unstacked, SITES, True), 0, None),
    "unstack_sites_unnamed": (pandas_two_levels(unstacked, SITES, False), 0, None),
    "agg_channels_named": (pandas_two_levels(aggregated, CHANNELS, True), 0, (2, 3)),
    "agg_channels_unnamed": (pandas_two_levels(aggregated, CHANNELS, False), 0, (2, 2)),
    "agg_sites_named": (pandas_two_levels(aggregated, SITES, True), 0, None),
    "agg_sites_unnamed": (pandas_two_levels(aggregated, SITES, False), 0, None),
    "rig_channel_and_unit_rows": (rig([["time", "T1", "T2"], ["channel", 101, 102], ["s", "degC", "degC"]]
                                      + data_rows(TIMES, [A, B]), [1, 2]), 0, (2, 3)),
    "unit_row": (rig([["t", "a", "b"], ["s", "m", "V"]] + data_rows(TIMES, [A, B]), [1]), 0, None),
    "labels_with_unit_row": (rig([["step", "a", "b"], ["unit", "m", "V"]] + data_rows(LABELS, [A, B]), [1]), 0,
                             None),
    "labels_first_row_without_value": (rig([["step", "a", "state"]]
                                           + data_rows(LABELS, [[None] + A[1:], STATES]), None), 0, None),
    "first_time_NA": (first_time("NA"), 1, (2, 2)),
    "first_time_start": (first_time("start"), 1, (2, 2)),
    "first_time_empty": (first_time(np.nan), 1, (2, 2)),
}


# ---- the names each file lists --------------------------------------------------------------

def csv_names(table):
    with open(table, newline="") as f:
        return delimited_names(next(csv.reader(f))[1:])


def book_names(xlsx, listed):
    """The workbook's names of its listed columns (1 = B), in column order: header
    texts first, then the columns without a header cell named as empty headers."""
    header = {c.column - 1: c.value for c in openpyxl.load_workbook(xlsx).worksheets[0][1]
              if c.value is not None and c.column > 1}
    headed = [c for c in listed if c in header]
    unheaded = [c for c in listed if c not in header]
    names = delimited_names([str(header[c]) for c in headed] + [""] * len(unheaded))
    by_column = dict(zip(headed + unheaded, names))
    return [by_column[c] for c in listed]


@pytest.mark.parametrize("name", CASES)
def test_every_column_loads_alike_from_the_workbook_and_the_csv(om, tmp_path, capsys, name):  # noqa: F811
    write, skipped, notice_rows = CASES[name]
    xlsx, table = tmp_path / f"{name}.xlsx", tmp_path / f"{name}.csv"
    peer = write(xlsx, table).iloc[skipped:]
    printed(capsys)
    book = om.Container(path=str(xlsx))
    book_listing = printed(capsys)
    text = om.Container(path=str(table))
    csv_listing = printed(capsys)
    # Column k of the peer is sheet column k + 1; a column of NaN holds values
    # only in header rows and is not listed.
    listed = [k + 1 for k in range(peer.shape[1]) if peer.iloc[:, k].notna().any()]
    book_column = dict(zip(listed, book_names(xlsx, listed)))
    text_column = csv_names(table)
    assert len(book) == len(listed) and len(text) == peer.shape[1]
    for column in listed:
        kept = peer.iloc[:, column - 1].dropna()
        x, y, _ = loads_alike(book[book_column[column]], text[text_column[column - 1]], capsys, xlsx, table)
        if pd.api.types.is_numeric_dtype(kept):
            same(y, kept.astype(float).tolist())
        else:
            assert [book[book_column[column]].tag(v) for v in y] == kept.tolist()
        if all(isinstance(t, (int, float)) for t in kept.index):
            same(x, [float(t) for t in kept.index])
    assert HEADER_ROWS not in csv_listing
    if notice_rows:
        assert rows_notice(xlsx, *notice_rows) in book_listing.splitlines()
    else:
        assert HEADER_ROWS not in book_listing
    assert "Formulas are not supported" not in book_listing


def test_the_notice_comes_once_when_the_file_is_opened(om, tmp_path, capsys):  # noqa: F811
    xlsx, table = tmp_path / "pivot.xlsx", tmp_path / "pivot.csv"
    pandas_two_levels(pivot, YEARS, True)(xlsx, table)
    printed(capsys)
    c = om.Container(path=str(xlsx))
    assert printed(capsys).count(HEADER_ROWS) == 1
    samples(c["v"])
    samples(c["w"])
    assert HEADER_ROWS not in printed(capsys)


def test_a_three_row_sheet_reads_its_unit_row_as_header(om, tmp_path, capsys):  # noqa: F811
    # The CSV's rule that a short file has one header line is no rule of sheets.
    xlsx, table = tmp_path / "short.xlsx", tmp_path / "short.csv"
    rows_both_ways([["t", "a"], ["s", "V"], [0, 1]])(xlsx, table)
    assert samples(om.Container(path=str(xlsx))["a"]) == ([0.0], [1.0])
    assert len(samples(om.Container(path=str(table))["a"])[1]) == 2


def test_the_found_pivot_of_year_keys_loads_as_pandas_reads_it(om, tmp_path, capsys):  # noqa: F811
    path = tmp_path / "pivot_year_keys.xlsx"
    shutil.copy(REGRESSIONS / "pivot_year_keys.xlsx", path)
    peer = pd.read_excel(path, header=[0, 1], index_col=0)
    printed(capsys)
    c = om.Container(path=str(path))
    assert rows_notice(path, 2, 3) in printed(capsys)
    names = book_names(path, list(range(1, peer.shape[1] + 1)))
    assert len(c) == len(names)
    for k, name in enumerate(names):
        x, y = samples(c[name])
        same(x, peer.index.astype(float).tolist())
        same(y, peer.iloc[:, k].tolist())
    assert "invalid time vector" not in printed(capsys)


# ---- parts that cannot be parsed ------------------------------------------------------------

def cut_part(src, dst, part):
    """A copy of the workbook whose part keeps only its first half."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            zout.writestr(item, data[:len(data) // 2] if item.filename == part else data)
    return dst


def with_shared_text_cells(path):
    """openpyxl's workbook of inline header cells whose text data cells are shared strings."""
    rows = [["t", "a", "state"]] + data_rows(TIMES, [A, STATES])
    inline = path.with_name("inline_" + path.name)
    book = openpyxl.Workbook()
    for row in rows:
        book.active.append(row)
    book.save(inline)
    strings = sorted(set(STATES))
    shared = "".join(f"<si><t>{s}</t></si>" for s in strings)
    with zipfile.ZipFile(inline) as zin, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            text = zin.read(item.filename).decode()
            if item.filename == SHEET:
                for s in strings:
                    text = text.replace(f't="inlineStr"><is><t>{s}</t></is>', f't="s"><v>{strings.index(s)}</v>')
            elif item.filename == "[Content_Types].xml":
                text = text.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                    'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
            elif item.filename == "xl/_rels/workbook.xml.rels":
                text = text.replace("</Relationships>", '<Relationship Type="http://schemas.openxmlformats.org/'
                                    'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml" '
                                    'Id="rIdS"/></Relationships>')
            zout.writestr(item, text)
        zout.writestr("xl/sharedStrings.xml", '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/'
                      f'main" count="{ROWS}" uniqueCount="{len(strings)}">{shared}</sst>')
    return path


@pytest.mark.parametrize("part", [SHEET, "xl/sharedStrings.xml"])
def test_a_part_that_cannot_be_parsed_fails_the_open(om, tmp_path, part):  # noqa: F811
    whole = with_shared_text_cells(tmp_path / "whole.xlsx")
    frame = pd.read_excel(whole, index_col=0)
    assert frame["state"].tolist() == STATES
    same(samples(om.Container(path=str(whole))["state"])[0], TIMES)
    cut = cut_part(whole, tmp_path / "cut.xlsx", part)
    with pytest.raises(Exception):
        pd.read_excel(cut, index_col=0)
    with pytest.raises(Exception, match=f"Error processing xlsx internal file '{part}' of file '{cut}': "
                                        r".+ at offset \d+"):
        om.Container(path=str(cut))


def test_a_sheet_written_again_cut_fails_the_load(om, tmp_path):  # noqa: F811
    path = with_shared_text_cells(tmp_path / "book.xlsx")
    c = om.Container(path=str(path))
    whole = path.read_bytes()
    cut_part(tmp_path / "book.xlsx", tmp_path / "cut.xlsx", SHEET)
    shutil.move(tmp_path / "cut.xlsx", path)
    assert path.read_bytes() != whole
    with pytest.raises(Exception, match=f"Error processing xlsx internal file '{SHEET}' of file '{path}'"):
        c["a"].load()
