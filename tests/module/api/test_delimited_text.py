"""Delimited text opened through ombrix.Container: quoted cells, mixed line
ends, lines longer than a read block, repeated names, a file rewritten or
swapped after it was opened. Values are compared with pandas.read_csv of the
same file; notices are checked for the file, line and column they name."""
import csv
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)

# A line longer than this was read in pieces.
BLOCK = 2 * 1024 * 1024


def matches_pandas(c, path, numbers=(), texts=(), **read):
    """The named columns of the container hold what pandas reads from path."""
    frame = pd.read_csv(path, **read)
    time = frame.iloc[:, 0].astype(float).tolist()
    for name in numbers:
        x, y = samples(c[name])
        same(x, time)
        same(y, frame[name].astype(float).tolist())
    for name in texts:
        x, y = samples(c[name])
        same(x, time)
        assert [c[name].tag(v) for v in y] == [one_line(t) for t in frame[name]]
    return frame


def one_line(text):
    """A text as the tag table keeps it: tabs and line breaks become spaces."""
    return text.replace("\t", " ").replace("\r", " ").replace("\n", " ")


def printed(capsys):
    return capsys.readouterr().out


TEXTS = ["plain", "a,b", 'say "hi"', "two\nlines", "crlf\r\ninside", '"', ",", "end"]


@pytest.mark.parametrize("quoting", [csv.QUOTE_MINIMAL, csv.QUOTE_ALL, csv.QUOTE_NONNUMERIC])
@pytest.mark.parametrize("ending", ["\n", "\r\n"])
def test_quoted_cells_read_as_pandas_reads_them(om, tmp_path, quoting, ending):  # noqa: F811
    rows = 40
    frame = pd.DataFrame(
        {
            "time": np.arange(rows) * 0.5,
            "note": [TEXTS[i % len(TEXTS)] for i in range(rows)],
            "value": np.arange(rows) * 1.25 - 3,
            "label, with comma": [f"L{i % 3}" for i in range(rows)],
        }
    )
    path = tmp_path / "quoted.csv"
    frame.to_csv(path, index=False, quoting=quoting, lineterminator=ending)
    c = om.Container(path=str(path))
    assert len(c) == 3
    matches_pandas(c, path, numbers=["value"], texts=["note", "label, with comma"])


def test_quoted_line_breaks_across_read_ranges(om, tmp_path):  # noqa: F811
    # Most of the file lies inside quoted cells holding line ends, so the
    # ranges read side by side start inside them.
    rows = 1200
    note = "line\n" * 500
    frame = pd.DataFrame({"t": np.arange(rows) * 0.1, "note": [note] * rows, "v": np.arange(rows) * 3.0})
    path = tmp_path / "multiline.csv"
    frame.to_csv(path, index=False)
    assert path.stat().st_size > BLOCK
    c = om.Container(path=str(path))
    matches_pandas(c, path, numbers=["v"])
    matches_pandas(c, path, numbers=["v"])  # the second load reads by the layout the first one found


@pytest.mark.parametrize("long_row", [0, 37, 199])
def test_a_line_longer_than_a_block_is_one_row(om, tmp_path, long_row):  # noqa: F811
    rows = 200
    notes = ["n"] * rows
    notes[long_row] = "x" * (BLOCK + 700_000)
    frame = pd.DataFrame({"t": np.arange(rows) * 1.0, "note": notes, "v": np.arange(rows) * 2.0 + 1})
    path = tmp_path / "long.csv"
    frame.to_csv(path, index=False)
    c = om.Container(path=str(path))
    matches_pandas(c, path, numbers=["v"])


def test_a_row_of_150000_columns_is_one_row(om, tmp_path):  # noqa: F811
    columns = 150_000
    rng = np.random.default_rng(3)
    values = rng.uniform(1000, 2000, (3, columns))
    path = tmp_path / "wide.csv"
    with open(path, "w") as f:
        f.write("t," + ",".join(f"c{i}" for i in range(columns)) + "\n")
        for r in range(3):
            f.write(f"{r}," + ",".join(f"{v:.12f}" for v in values[r]) + "\n")
    assert path.stat().st_size > BLOCK
    c = om.Container(path=str(path))
    last = f"c{columns - 1}"
    assert len(c) == columns
    matches_pandas(c, path, numbers=["c0", last], usecols=["t", "c0", last])


def test_lone_cr_line_ends_among_lf_ones(om, tmp_path):  # noqa: F811
    path = tmp_path / "mixed.csv"
    path.write_bytes(b"t,a,b\n1,2,3\n2,5,6\r3,7,8\r4,9,10\n5,1,1\r\n6,2,2\n")
    c = om.Container(path=str(path))
    frame = matches_pandas(c, path, numbers=["a", "b"])
    assert len(frame) == 6


def test_blank_line_ends_the_data_with_a_notice(om, tmp_path, capsys):  # noqa: F811
    path = tmp_path / "footer.csv"
    path.write_text("t,a\n0,1\n1,2\n2,3\n\nrows,3\nwritten by,me\n\n")
    c = om.Container(path=str(path))
    printed(capsys)
    x, y = samples(c["a"])
    assert (x, y) == ([0, 1, 2], [1, 2, 3])
    out = printed(capsys)
    assert f"File '{path}'" in out and "line 5" in out and "2 lines after it are not read" in out
    samples(c["a"])
    assert "not read" not in printed(capsys)  # once per file


def test_repeated_names_get_numbered(om, tmp_path, capsys):  # noqa: F811
    frame = pd.DataFrame(np.arange(24.0).reshape(6, 4), columns=["time", "a", "a", "a"])
    path = tmp_path / "repeats.csv"
    frame.to_csv(path, index=False)
    printed(capsys)
    c = om.Container(path=str(path))
    out = printed(capsys)
    assert len(c) == 3
    for name, pandas_name in (("a", "a"), ("a_2", "a.1"), ("a_3", "a.2")):
        x, y = samples(c[name])
        same(y, pd.read_csv(path)[pandas_name].tolist())
    assert str(path) in out and "'a_2'" in out and "'a_3'" in out


def test_text_after_a_number_keeps_the_number_with_a_notice(om, tmp_path, capsys):  # noqa: F811
    path = tmp_path / "units.csv"
    path.write_text("t;a;b;c\n0;1,5;2kg;1\n1;2,5;3;2\n2;3;4kg;3\n")
    c = om.Container(path=str(path))
    printed(capsys)
    assert samples(c["a"])[1] == [1, 2, 3]
    out = printed(capsys)
    assert f"Column 'a' of file '{path}': 2 cells hold text after their number" in out and "line 2: '1,5'" in out
    assert samples(c["b"])[1] == [2, 3, 4]
    assert "Column 'b'" in printed(capsys)
    assert samples(c["c"])[1] == [1, 2, 3]
    assert printed(capsys) == ""


def test_file_rewritten_with_other_columns(om, tmp_path):  # noqa: F811
    path = tmp_path / "rewritten.csv"
    pd.DataFrame({"t": [0.0, 1.0, 2.0], "a": [1.0, 2.0, 3.0], "b": [4.0, 5.0, 6.0]}).to_csv(path, index=False)
    c = om.Container(path=str(path))
    moved = pd.DataFrame({"t": [0.0, 1.0, 2.0, 3.0], "x": [9.0] * 4, "a": [7.0, 8.0, 9.0, 10.0]})
    moved.to_csv(path, index=False)
    matches_pandas(c, path, numbers=["a"])
    with pytest.raises(Exception, match=f"'b' is no longer in file '{path}'"):
        c["b"].load()


def test_file_swapped_for_a_pipe_is_refused(om, tmp_path):  # noqa: F811
    path = tmp_path / "swapped.csv"
    path.write_text("t,a\n0,1\n1,2\n2,3\n")
    c = om.Container(path=str(path))
    path.unlink()
    os.mkfifo(path)
    # A writer that waits for a reader: a load that opened the pipe would get
    # its end of file instead of blocking, and so would not pass.
    writer = subprocess.Popen([sys.executable, "-c", f"open({str(path)!r}, 'wb').close()"])
    try:
        with pytest.raises(Exception, match=f"File '{path}' is not a regular file"):
            c["a"].load()
    finally:
        freeing = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        writer.wait()
        os.close(freeing)
