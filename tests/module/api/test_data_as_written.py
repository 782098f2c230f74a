"""Ordinary data that other tools write comes in as they wrote it: ISO time
stamps, blanks after the delimiter, Excel text cells and repeated headers,
Windows-1252 and UTF-16 headers, non-ASCII archive entries, a time window past
the end. Values are checked against pandas, openpyxl, zipfile, tarfile and the
7zz command."""
import io
import math

import numpy as np
import openpyxl
import pandas as pd
import pytest

from archive_packs import pack
from module_api_support import delimited_names, loads_alike, om, same, samples, session_home  # noqa: F401  (fixtures)


def printed(capsys):
    return capsys.readouterr().out


def unix_seconds(texts):
    """What pandas makes of time stamps, as Unix seconds (naive ones read as UTC)."""
    stamps = pd.to_datetime(pd.Series(texts), utc=True, format="ISO8601")
    return ((stamps - pd.Timestamp(0, tz="UTC")) / pd.Timedelta(seconds=1)).tolist()


# ---- ISO 8601 time stamps ------------------------------------------------------------

ISO_FORMS = {
    "t_millis": "%Y-%m-%dT%H:%M:%S.{ms:03d}",
    "t_millis_z": "%Y-%m-%dT%H:%M:%S.{ms:03d}Z",
    "t_z": "%Y-%m-%dT%H:%M:%SZ",
    "t_plain": "%Y-%m-%dT%H:%M:%S",
}


@pytest.mark.parametrize("rows", [30, 3])
@pytest.mark.parametrize("form", ISO_FORMS, ids=list(ISO_FORMS))
def test_iso_time_stamps_are_data(om, tmp_path, rows, form):  # noqa: F811
    start = pd.Timestamp("2024-01-02T03:04:05")
    texts = []
    for i in range(rows):
        t = start + pd.Timedelta(milliseconds=1250 * i)
        texts.append(t.strftime(ISO_FORMS[form]).format(ms=t.microsecond // 1000))
    path = tmp_path / "stamps.csv"
    path.write_text("t,a\n" + "".join(f"{s},{i}\n" for i, s in enumerate(texts)))
    frame = pd.read_csv(path)
    assert len(frame) == rows
    x, y = samples(om.Container(path=str(path))["a"])
    same(y, frame["a"].astype(float).tolist())
    same(x, unix_seconds(frame["t"]))


# ---- blanks around numbers -----------------------------------------------------------

BLANK_TABLES = {
    "after_comma": "t,a,b\n0, 1, 2\n1, 3, 4\n2, 5, 6\n",
    "around_cells": "t,a,b\n0,  1 ,2 \n1,\t3,4\n2,5 , -6.5\n",
    "tab_after_semicolon": "t;a;b\n0;\t1;2\n1; 3e2;\t-4\n2;5; 6\n",
    "hexadecimal": "t,a,b\n0, 0x1A, 1\n1, 0x1B, 2\n2, 0x1C, 3\n",
}


@pytest.mark.parametrize("name", BLANK_TABLES)
def test_blanks_around_a_number_read_as_pandas_reads_them(om, tmp_path, capsys, name):  # noqa: F811
    text = BLANK_TABLES[name]
    path = tmp_path / f"{name}.csv"
    path.write_text(text)
    delimiter = ";" if ";" in text else ","
    frame = pd.read_csv(path, sep=delimiter, converters={"a": lambda s: float(int(s, 16)) if "0x" in s else float(s)}
                        if name == "hexadecimal" else None)
    c = om.Container(path=str(path))
    printed(capsys)
    for column in ("a", "b"):
        x, y = samples(c[column])
        same(x, frame["t"].astype(float).tolist())
        same(y, frame[column].astype(float).tolist())
    assert "not numbers" not in printed(capsys)


# ---- Excel like CSV ------------------------------------------------------------------

EXCEL_TABLES = {
    "text_in_numbers": (["t", "a"], [[0, 1], [1, "n/a"], [2, 3], [3, 4]]),
    "text_first_after_a_gap": (["t", "a", "b"], [[0, 1.5, None], [1, "missing", 2], [2, 3.25, 3], [3, 4, "x"]]),
    "booleans_and_text": (["t", "a"], [[0, True], [1, 2.5], [2, "off"], [3, -1]]),
    "repeated_header": (["t", "a", "a", "b"], [[0, 1, 10, 100], [1, 2, 20, 200], [2, 3, 30, 300]]),
    "repeated_three_times": (["t", "a", "a", "a"], [[0, 1, 2, 3], [1, 4, 5, 6]]),
}


def write_workbook(path, header, rows):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(header)
    for row in rows:
        sheet.append(row)
    book.save(path)


@pytest.mark.parametrize("name", EXCEL_TABLES)
def test_excel_cells_read_as_their_csv_does(om, tmp_path, capsys, name):  # noqa: F811
    header, rows = EXCEL_TABLES[name]
    book = tmp_path / f"{name}.xlsx"
    write_workbook(book, header, rows)
    # Texts as written ("n/a" too); an empty cell is "".
    frame = pd.read_excel(book, keep_default_na=False)
    table = tmp_path / f"{name}.csv"
    table.write_text(",".join(header) + "\n" + "".join(
        ",".join("" if v is None else str(int(v) if isinstance(v, bool) else v) for v in row) + "\n" for row in rows))
    printed(capsys)
    c = om.Container(path=str(book))
    listed = printed(capsys)
    names = delimited_names(header[1:])
    assert sorted(vars(c)) == sorted(names)
    text_csv = om.Container(path=str(table))
    printed(capsys)
    for k, column in enumerate(names):
        _, y, book_notices = loads_alike(c[column], text_csv[column], capsys, book, table)
        # Where pandas reads a number the value is that number; elsewhere NaN.
        cells = frame.iloc[:, k + 1].tolist()
        wanted = [float(v) if isinstance(v, (int, float, np.number)) else math.nan for v in cells if v != ""]
        same(y, wanted)
        if any(math.isnan(v) for v in wanted):
            assert f"Column '{column}' of file '{book}'" in book_notices
            assert "are not numbers and read as nan" in book_notices
    if len(set(header)) < len(header):
        assert f"repeats the name 'a' and is listed as 'a_2'" in listed


# ---- names from other tools ----------------------------------------------------------

LATIN_HEADERS = [
    ("umlaut", ["t", "Höhe", "Tür"]),
    ("signs", ["time", "°C", "µs", "±"]),
    ("windows_only", ["t", "€ cost", "“quoted”"]),
]


@pytest.mark.parametrize("case, header", LATIN_HEADERS, ids=[c[0] for c in LATIN_HEADERS])
def test_a_windows_1252_header_gives_readable_names(om, tmp_path, case, header):  # noqa: F811
    path = tmp_path / f"{case}.csv"
    rows = "".join(",".join(str(i * 10 + k) for k in range(len(header))) + "\n" for i in range(4))
    path.write_bytes((",".join(header) + "\n").encode("cp1252") + rows.encode())
    frame = pd.read_csv(path, encoding="cp1252")
    c = om.Container(path=str(path))
    assert len(c) == len(frame.columns) - 1
    for name in frame.columns[1:]:
        s = c[name]
        assert s.get_main_name() == name
        assert isinstance(s.get_full_name(), str) and name in s.get_full_name()
        x, y = samples(s)
        same(x, frame.iloc[:, 0].astype(float).tolist())
        same(y, frame[name].astype(float).tolist())


@pytest.mark.parametrize("encoding", ["utf-16", "utf-16-le", "utf-16-be", "utf-32"])
def test_wide_text_is_refused_naming_its_encoding(om, tmp_path, encoding):  # noqa: F811
    path = tmp_path / "wide.csv"
    pd.DataFrame({"t": [0.0, 1.0, 2.0, 3.0], "Höhe": [1.0, 2.0, 3.0, 4.0]}).to_csv(path, index=False,
                                                                                  encoding=encoding)
    assert pd.read_csv(path, encoding=encoding)["Höhe"].tolist() == [1.0, 2.0, 3.0, 4.0]
    wanted = "UTF-32" if encoding == "utf-32" else "UTF-16"
    with pytest.raises(Exception, match=wanted) as raised:
        c = om.Container(path=str(path))
        for name in vars(c):
            samples(c[name])
    assert "\x00" not in str(raised.value)


# ---- archive entries with non-ASCII names --------------------------------------------

ROWS = b"t,v\n0,1.5\n1,2.5\n2,3.5\n"


@pytest.mark.parametrize("name", ["Höhe.csv", "données_été.csv", "測定.csv"])
@pytest.mark.parametrize("kind", ["zip", "tar.gz", "7z"])
def test_an_archive_entry_with_a_unicode_name_opens(om, tmp_path, kind, name):  # noqa: F811
    path = pack(tmp_path, kind, {name: ROWS})
    x, y = samples(om.Container(path=str(path))["v"])
    frame = pd.read_csv(io.BytesIO(ROWS))
    same(x, frame["t"].astype(float).tolist())
    same(y, frame["v"].tolist())


# ---- a time window past the end ------------------------------------------------------

@pytest.mark.parametrize("tini, tend, want_x, first", [
    (10.0, 1e300, [-5.0, -4.0, -3.0, -2.0, -1.0, 0.0], 0),
    (10.0, 20.0, [-5.0, -4.0, -3.0, -2.0, -1.0, 0.0], 0),
    (5.0, 9.0, [0.0], 5),
    (-10.0, -5.0, [0.0], 0),
])
def test_a_window_outside_the_data_keeps_it(om, tmp_path, tini, tend, want_x, first):  # noqa: F811
    path = tmp_path / "six.csv"
    pd.DataFrame({"t": np.arange(6.0), "v": np.arange(6.0) * 10 + 1}).to_csv(path, index=False)
    x, y = samples(om.Container(path=str(path), tini=tini, tend=tend)["v"])
    assert x == want_x
    assert y == [v * 10 + 1 for v in range(first, first + len(want_x))]
