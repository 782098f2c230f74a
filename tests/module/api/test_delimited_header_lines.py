"""Tables whose first line is not their header: an instrument's `key,value`
preamble above the table (with ',' and ';', a blank line before the table, a
unit row under the header, data lines ending in a delimiter, the preamble
padded to the table's width) and a header narrower than its data. Every data
column is listed, under its header name where it has one, and holds what
pandas reads with `read_csv(skiprows=<first data line>, header=None)`; the
lines left out and the columns without a header cell are named in one notice
each, when the file is opened. The clipboard reads the same texts alike."""
import io
import shutil
import subprocess
import time

import numpy as np
import pandas as pd
import pytest

from module_api_support import delimited_names, display, om, same, samples, session_home  # noqa: F401  (fixtures)

ROWS = 600
PREAMBLE = [["Device", "DL-200"], ["Serial", "A12345"], ["Start", "2024-03-01 12:00:00"], ["Interval (s)", "0.1"],
            ["Operator", "jk"]]
HEADER = ["time", "temp", "press", "hum"]
UNITS = ["s", "degC", "hPa", "%"]


def values(columns):
    """ROWS data rows of a time and columns - 1 values."""
    rng = np.random.default_rng(columns)
    rows = []
    for i in range(ROWS):
        rows.append([f"{0.1 * i:.1f}"] + [f"{v:.6f}" for v in rng.uniform(-50, 1050, columns - 1)])
    return rows


def table(sep, preamble=(), pad=False, blank=False, header=HEADER, units=False, trailing=False, columns=4):
    """The text of a table, and the index of its first data line and of its header line."""
    lines = [sep.join(row + [""] * (columns - len(row) if pad else 0)) for row in preamble]
    if blank:
        lines.append("")
    header_at = len(lines)
    lines.append(sep.join(header))
    if units:
        lines.append(sep.join(UNITS[:len(header)] if units is True else units))
    first_data = len(lines)
    lines += [sep.join(row) + (sep if trailing else "") for row in values(columns)]
    return "\n".join(lines) + "\n", first_data, header_at


def lines_notice(where, last):
    if last == 1:
        return f"Line 1 of {where} holds fewer cells than its data and is not read"
    return f"Lines 1\u2013{last} of {where} hold fewer cells than its data and are not read"


def columns_notice(where, first, names):
    """Columns first, first + 1, ... (counted from 1 at the time column) listed by names."""
    listed = ", ".join(f"'{n}'" for n in names) if len(names) <= 3 else f"'{names[0]}', '{names[1]}', …, '{names[-1]}'"
    if len(names) == 1:
        return f"Column {first} of {where} has no header cell and is listed as {listed}"
    return f"Columns {first}\u2013{first + len(names) - 1} of {where} have no header cell and are listed as {listed}"


def peer(text, sep, first_data):
    """What pandas reads under the header, without the empty column a trailing delimiter gives."""
    frame = pd.read_csv(io.StringIO(text), sep=sep, skiprows=first_data, header=None)
    if frame.iloc[:, -1].isna().all():
        frame = frame.iloc[:, :-1]
    return frame


def check(container, frame, names, notices, expected):
    """Every data column listed under its name, with pandas' values; the notices given."""
    assert len(container) == len(names) == frame.shape[1] - 1
    for k, name in enumerate(names):
        assert container[name].get_main_name() == name
        x, y = samples(container[name])
        same(x, frame[0].tolist())
        same(y, frame[k + 1].tolist())
    for notice in expected:
        assert notices.count(notice) == 1, notices
    assert notices.count("of file") + notices.count("of the clipboard data") == len(expected), notices


# id: the table's options
CASES = {
    "comma": dict(sep=",", preamble=PREAMBLE),
    "semicolon": dict(sep=";", preamble=PREAMBLE),
    "blank_line": dict(sep=",", preamble=PREAMBLE, blank=True),
    "semicolon_blank_line": dict(sep=";", preamble=PREAMBLE, blank=True),
    "unit_row": dict(sep=",", preamble=PREAMBLE, units=True),
    "semicolon_blank_line_unit_row": dict(sep=";", preamble=PREAMBLE, blank=True, units=True),
    "trailing_delimiter": dict(sep=",", preamble=PREAMBLE, trailing=True),
    "semicolon_unit_row_trailing_delimiter": dict(sep=";", preamble=PREAMBLE, units=True, trailing=True),
    "padded": dict(sep=",", preamble=PREAMBLE, pad=True),
    "semicolon_padded_blank_line": dict(sep=";", preamble=PREAMBLE, pad=True, blank=True),
    "padded_unit_row_trailing_delimiter": dict(sep=",", preamble=PREAMBLE, pad=True, units=True, trailing=True),
    # One line over the table (padded: the first three lines hold the
    # delimiter equally often): line 1 alone is left out.
    "one_line_preamble": dict(sep=",", preamble=PREAMBLE[:1], pad=True),
    # A unit row whose last column has no unit.
    "unit_row_without_its_last_unit": dict(sep=",", preamble=PREAMBLE, units=["s", "degC", "hPa", ""]),
    # Headers narrower than their data on purpose (but wider than the
    # preamble): the columns past them are unnamed.
    "narrow_header": dict(sep=",", preamble=PREAMBLE, header=HEADER[:3], columns=5),
    "narrow_header_one_extra": dict(sep=";", preamble=PREAMBLE, header=HEADER[:3]),
    "narrow_header_blank_line_unit_row": dict(sep=",", preamble=PREAMBLE, blank=True, header=HEADER[:3], units=True,
                                              columns=5),
    "narrow_header_trailing_delimiter": dict(sep=";", preamble=PREAMBLE, header=HEADER[:3], trailing=True,
                                             columns=5),
    "narrow_header_padded": dict(sep=",", preamble=PREAMBLE, pad=True, header=HEADER[:3], columns=6),
    "narrow_header_many_extras": dict(sep=",", preamble=PREAMBLE, header=HEADER[:3], columns=8),
    # Line 0 as wide as the data: the rule as before.
    "header_first": dict(sep=",", units=True),
}


def expectations(options, where):
    text, first_data, header_at = table(**options)
    frame = peer(text, options["sep"], first_data)
    header = options.get("header", HEADER)
    extra = frame.shape[1] - len(header)
    names = delimited_names(header[1:] + [""] * extra)
    expected = [lines_notice(where, header_at)] if header_at > 0 else []
    if extra > 0:
        expected.append(columns_notice(where, len(header) + 1, names[-extra:]))
    return text, frame, names, expected


@pytest.mark.parametrize("name", CASES)
def test_every_data_column_is_listed_with_pandas_values(om, tmp_path, capsys, name):  # noqa: F811
    path = tmp_path / f"{name}.csv"
    text, frame, names, expected = expectations(CASES[name], f"file '{path}'")
    path.write_text(text)
    capsys.readouterr()
    c = om.Container(path=str(path))
    notices = capsys.readouterr().out
    check(c, frame, names, notices, expected)
    # Loading says nothing more about the header.
    assert "header cell" not in capsys.readouterr().out


def put_on_clipboard(text):
    data = text.encode()
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=data, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)  # xclip stays to serve the selection
    # The serving xclip takes the selection after the first one has returned.
    for _ in range(200):
        if subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True).stdout == data:
            return
        time.sleep(0.05)
    raise AssertionError("the clipboard never held the table")


CLIPBOARD_CASES = ["comma", "semicolon_blank_line_unit_row", "padded_unit_row_trailing_delimiter", "narrow_header",
                   "narrow_header_many_extras", "header_first"]


@pytest.mark.skipif(shutil.which("Xvfb") is None or shutil.which("xclip") is None, reason="needs Xvfb and xclip")
@pytest.mark.parametrize("name", CLIPBOARD_CASES)
def test_the_clipboard_lists_every_data_column_alike(om, display, monkeypatch, capsys, name):  # noqa: F811
    monkeypatch.setenv("DISPLAY", display)
    text, frame, names, expected = expectations(CASES[name], "the clipboard data")
    put_on_clipboard(text)
    capsys.readouterr()
    c = om.create_from_clipboard()
    notices = capsys.readouterr().out
    check(c, frame, names, notices, expected)
