"""Sheets and archives as their writers leave them: pandas `to_excel` with NaN
(an inline string cell with no text), openpyxl blank cells that carry a fill or
a border, every other way a cell element can hold no value, and archives packed
on other desktops (Finder's `__MACOSX/…/._x.csv`, `.DS_Store`, `Thumbs.db`,
`desktop.ini`) by zipfile, tarfile and the 7zz command. Every series is
compared with what pandas reads from the same file."""
import io
import re
import subprocess
import tarfile
import zipfile

import numpy as np
import openpyxl
import pandas as pd
import pytest
from openpyxl.styles import Border, PatternFill, Side

from archive_packs import pack
from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)

ROWS = 12
NOT_COMPATIBLE = "File is not compatible with any built-in loaders or plugins"


def printed(capsys):
    return capsys.readouterr().out


def sheet_xml(path):
    return zipfile.ZipFile(path).read("xl/worksheets/sheet1.xml").decode()


def assert_like_pandas(om, path, frame, capsys):  # noqa: F811
    """Each column of the pandas frame (indexed by time) against the container:
    pandas' missing cells are no samples, numbers are equal, texts are tagged."""
    printed(capsys)
    c = om.Container(path=str(path))
    assert len(c) == len(frame.columns)
    for name in frame.columns:
        kept = frame[name].dropna()
        series = c[str(name)]
        if kept.empty:
            # As a column of empty cells in a delimited file.
            with pytest.raises(Exception, match="X-Axis data is empty"):
                series.load()
            assert len(series) == 0
            continue
        x, y = samples(series)
        same(x, kept.index.astype(float).tolist())
        if pd.api.types.is_numeric_dtype(kept):
            same(y, kept.astype(float).tolist())
        else:
            assert [series.tag(v) for v in y] == kept.tolist()
    notices = printed(capsys)
    assert "Formulas are not supported" not in notices and "not numbers" not in notices
    assert "vector of indexes" not in notices


# ---- pandas to_excel with NaN ------------------------------------------------------------

def values(where):
    """A value column of ROWS numbers with NaN at the named rows."""
    a = np.linspace(-2.5, 9.0, ROWS)
    rows = {"first": [0], "middle": [5, 6], "last": [ROWS - 1], "every_other": list(range(0, ROWS, 2)),
            "whole_column": list(range(ROWS))}[where]
    a[rows] = np.nan
    return a


NAN_PLACES = ["first", "middle", "last", "every_other", "whole_column"]


@pytest.mark.parametrize("index", [False, True], ids=["time_column", "frame_index"])
@pytest.mark.parametrize("where", NAN_PLACES)
def test_pandas_nan_cells_are_empty_cells(om, tmp_path, capsys, where, index):  # noqa: F811
    t = np.arange(ROWS) * 0.25
    frame = pd.DataFrame({"a": values(where), "b": np.arange(ROWS, dtype=float) ** 2,
                          "state": [None if i % 4 == 1 else ["IDLE", "RUN"][i % 2] for i in range(ROWS)]})
    path = tmp_path / "frame.xlsx"
    if index:
        frame.index = t
        frame.to_excel(path)
    else:
        frame.insert(0, "t", t)
        frame.to_excel(path, index=False)
    assert re.search(r'<c r="[A-Z]+\d+" t="inlineStr"></c>', sheet_xml(path))
    assert_like_pandas(om, path, pd.read_excel(path, index_col=0), capsys)


# ---- openpyxl blank cells that carry formatting ---------------------------------------

FILL = PatternFill("solid", fgColor="FFFF00")
BORDER = Border(left=Side(style="thin"), bottom=Side(style="thin"))


def formatted_blanks(path, cells, rows=()):
    """A sheet t, a, state whose `cells` (e.g. "B2") are blank with a fill or a
    border, and whose `rows` are blank across with a fill."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["t", "a", "state"])
    for i in range(ROWS):
        sheet.append([0.5 * i, 1.5 * i - 4, ["ON", "OFF"][i % 2]])
    for k, ref in enumerate(cells):
        sheet[ref].value = None
        if k % 2:
            sheet[ref].border = BORDER
        else:
            sheet[ref].fill = FILL
    for r in rows:
        sheet.insert_rows(r)
        for col in "ABCDE":
            sheet[f"{col}{r}"].fill = FILL
    book.save(path)
    return path


BLANKS = {
    "first_row": (["B2", "C2"], ()),
    "middle_rows": (["B5", "C6", "B8", "C8"], ()),
    "last_row": ([f"B{ROWS + 1}", f"C{ROWS + 1}"], ()),
    "whole_column": ([f"B{r}" for r in range(2, ROWS + 2)], ()),
    "styled_rows_between_data": (["B9"], (5, 10)),
    "styled_cells_below_the_table": (["D3", f"D{ROWS + 3}", f"E{ROWS + 3}"], ()),
    # Guard: a blank row under the header was passed over before.
    "styled_row_under_header": ([], (2,)),
}


@pytest.mark.parametrize("name", BLANKS)
def test_formatted_blank_cells_are_empty_cells(om, tmp_path, capsys, name):  # noqa: F811
    cells, rows = BLANKS[name]
    path = formatted_blanks(tmp_path / f"{name}.xlsx", cells, rows)
    assert re.search(r'<c r="[A-Z]+\d+" s="\d+"[^>]*?(/>|></c>)', sheet_xml(path))
    frame = pd.read_excel(path, index_col=0, usecols="A:C").dropna(how="all")
    assert_like_pandas(om, path, frame, capsys)


# ---- every way a cell element holds no value ------------------------------------------

VALUELESS = {
    "no_child": '<c r="{ref}"/>',
    "style_only": '<c r="{ref}" s="1"/>',
    "empty_v": '<c r="{ref}"><v/></c>',
    "number_empty_v": '<c r="{ref}" t="n"><v></v></c>',
    "inline_without_is": '<c r="{ref}" t="inlineStr"></c>',
    "inline_empty_is": '<c r="{ref}" t="inlineStr"><is/></c>',
    "inline_empty_t": '<c r="{ref}" t="inlineStr"><is><t/></is></c>',
    "inline_empty_run": '<c r="{ref}" t="inlineStr"><is><r><t></t></r></is></c>',
    "shared_without_v": '<c r="{ref}" t="s"/>',
    "shared_empty_v": '<c r="{ref}" t="s"><v/></c>',
    "shared_empty_string": '<c r="{ref}" t="s"><v>1</v></c>',
    "string_without_v": '<c r="{ref}" t="str"/>',
    "string_empty_v": '<c r="{ref}" t="str"><v></v></c>',
    "boolean_without_v": '<c r="{ref}" t="b"/>',
    "error_without_v": '<c r="{ref}" t="e"/>',
    "date_without_v": '<c r="{ref}" t="d"/>',
}

SHARED = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">'
          '<si><t>unused</t></si><si><t/></si></sst>')
SHARED_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"
SHARED_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"


def edited_workbook(path, edited, edit):
    """A copy of the workbook with edit(sheet xml) as its first sheet and a shared
    string table whose string 1 is empty."""
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(edited, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename).decode()
            if item.filename == "xl/worksheets/sheet1.xml":
                data = edit(data)
            elif item.filename == "[Content_Types].xml":
                data = data.replace("</Types>", f'<Override PartName="/xl/sharedStrings.xml" '
                                                 f'ContentType="{SHARED_TYPE}"/></Types>')
            elif item.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace("</Relationships>", f'<Relationship Type="{SHARED_REL}" '
                                                        f'Target="sharedStrings.xml" Id="rIdS"/></Relationships>')
            dst.writestr(item, data.encode())
        dst.writestr("xl/sharedStrings.xml", SHARED.encode())
    return edited


@pytest.mark.parametrize("rows", [[2], [6, 7], [ROWS + 1]], ids=["first", "middle", "last"])
@pytest.mark.parametrize("form", VALUELESS)
def test_every_valueless_cell_is_an_empty_cell(om, tmp_path, capsys, form, rows):  # noqa: F811
    plain = tmp_path / "plain.xlsx"
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["t", "a", "state"])
    for i in range(ROWS):
        sheet.append([i, 0.75 * i - 3, ["ON", "OFF", "IDLE"][i % 3]])
    book.save(plain)

    def edit(text):
        for r in rows:
            for col in "BC":
                cell = re.compile(rf'<c r="{col}{r}"[^>]*>.*?</c>')
                assert cell.search(text)
                text = cell.sub(VALUELESS[form].format(ref=f"{col}{r}"), text, count=1)
        return text

    path = edited_workbook(plain, tmp_path / f"{form}.xlsx", edit)
    frame = pd.read_excel(path, index_col=0)
    assert frame.iloc[[r - 2 for r in rows]].isna().all(axis=None)
    assert_like_pandas(om, path, frame, capsys)


GUARDS = {
    "formula_with_empty_value": ('<c r="B4"><f>A4*2</f><v/></c>', "Check column 1"),
    "formula_without_value": ('<c r="B4"><f>A4*2</f></c>', "Check column 1"),
    "error_value": ('<c r="B4" t="e"><v>#N/A</v></c>', "Check column 1"),
    "blank_time_beside_a_value": ('<c r="A4" s="1"/>', "Check column A"),
}


@pytest.mark.parametrize("name", GUARDS)
def test_formulas_errors_and_blank_times_are_still_refused(om, tmp_path, name):  # noqa: F811
    # Guard: only cells without any value text are empty cells.
    cell, message = GUARDS[name]
    plain = tmp_path / "plain.xlsx"
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["t", "a"])
    for i in range(6):
        sheet.append([i, i * 2.5])
    book.save(plain)
    ref = re.match(r'<c r="([A-Z]+\d+)"', cell).group(1)
    path = edited_workbook(plain, tmp_path / f"{name}.xlsx",
                           lambda text: re.sub(rf'<c r="{ref}"[^>]*>.*?</c>', cell, text, count=1))
    with pytest.raises(Exception, match=message):
        om.Container(path=str(path))["a"].load()


# ---- archives packed on other desktops -------------------------------------------------

DATA = pd.DataFrame({"t": np.arange(6) * 0.5, "v": [1.5, -2.0, 3.25, 4e3, 0.0, 7.0]}).to_csv(index=False).encode()
OTHER = pd.DataFrame({"t": [0.0, 1.0], "w": [9.0, 10.0]}).to_csv(index=False).encode()
# An AppleDouble header as Finder writes it beside each file, and a Finder
# folder-settings file: neither is a table.
APPLE_DOUBLE = b"\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        \x00\x02" + bytes(64)
DS_STORE = b"\x00\x00\x00\x01Bud1" + bytes(120)
THUMBS = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(120)
DESKTOP_INI = b"[.ShellClassInfo]\r\nIconResource=C:\\Windows\\system32\\imageres.dll,-3\r\n"


def finder(folder, *names):
    """Finder's zip of a folder: the files, then __MACOSX with a ._ fork each."""
    files = {f"{folder}/{name}": data for name, data in names}
    files.update({f"__MACOSX/{folder}/._{name}": APPLE_DOUBLE for name, _ in names})
    return files


PACKS = {
    "finder_run_lower": (finder("run 1", ("x.csv", DATA)), "run 1/x.csv"),
    "finder_run_with_ds_store": (finder("run 1", ("x.csv", DATA), (".DS_Store", DS_STORE)), "run 1/x.csv"),
    "finder_two_runs": ({**finder("run 2", ("y.csv", OTHER)), **finder("run 1", ("x.csv", DATA))}, "run 1/x.csv"),
    "ds_store_beside": ({".DS_Store": DS_STORE, "x.csv": DATA}, "x.csv"),
    "ds_store_lower_in_folder": ({"data/.ds_store": DS_STORE, "data/x.csv": DATA}, "data/x.csv"),
    "fork_beside": ({"._x.csv": APPLE_DOUBLE, "x.csv": DATA}, "x.csv"),
    "thumbs_beside": ({"Thumbs.db": THUMBS, "x.csv": DATA}, "x.csv"),
    "thumbs_upper_in_folder": ({"run 1/THUMBS.DB": THUMBS, "run 1/x.csv": DATA}, "run 1/x.csv"),
    "desktop_ini_beside": ({"desktop.ini": DESKTOP_INI, "x.csv": DATA}, "x.csv"),
    "desktop_ini_mixed_case": ({"run 1/Desktop.INI": DESKTOP_INI, "run 1/x.csv": DATA}, "run 1/x.csv"),
    "every_kind_before_two_tables": ({".DS_Store": DS_STORE, "._a.csv": APPLE_DOUBLE, "Thumbs.db": THUMBS,
                                      "b.csv": OTHER, "a.csv": DATA, "desktop.ini": DESKTOP_INI},
                                     "a.csv"),
    # Guards: the table came first by name before.
    "finder_run_upper": (finder("Run 1", ("x.csv", DATA)), "Run 1/x.csv"),
    "finder_single_file": ({"x.csv": DATA, "__MACOSX/._x.csv": APPLE_DOUBLE}, "x.csv"),
}

KINDS = ["zip", "tar.gz", "7z"]


def member(path, kind, name):
    """The member's bytes as the archive's own reader gives them."""
    if kind == "zip":
        with zipfile.ZipFile(path) as z:
            return z.read(name)
    if kind == "tar.gz":
        with tarfile.open(path) as t:
            return t.extractfile(name).read()
    return subprocess.run(["7zz", "e", "-so", str(path), name], check=True, capture_output=True).stdout


@pytest.mark.parametrize("case", PACKS)
@pytest.mark.parametrize("kind", KINDS)
def test_desktop_metadata_is_passed_over(om, tmp_path, kind, case):  # noqa: F811
    files, data_file = PACKS[case]
    path = pack(tmp_path, kind, files)
    frame = pd.read_csv(io.BytesIO(member(path, kind, data_file)))
    c = om.Container(path=str(path))
    assert len(c) == len(frame.columns) - 1
    for name in frame.columns[1:]:
        x, y = samples(c[name])
        same(x, frame[frame.columns[0]].tolist())
        same(y, frame[name].tolist())


ONLY_METADATA = {
    "ds_store": {".DS_Store": DS_STORE},
    "finder_forks": {"__MACOSX/run 1/._x.csv": APPLE_DOUBLE, "__MACOSX/run 1/._y.csv": APPLE_DOUBLE},
    "thumbs_and_desktop_ini": {"Thumbs.db": THUMBS, "desktop.ini": DESKTOP_INI},
}


@pytest.mark.parametrize("case", ONLY_METADATA)
@pytest.mark.parametrize("kind", KINDS)
def test_an_archive_of_metadata_only_opens_its_first_file(om, tmp_path, kind, case):  # noqa: F811
    # Guard: with nothing else to open, the first file is opened as before.
    path = pack(tmp_path, kind, ONLY_METADATA[case])
    with pytest.raises(Exception) as raised:
        om.Container(path=str(path))
    assert str(raised.value) == f"Error while loading file '{path}': {NOT_COMPATIBLE}"
