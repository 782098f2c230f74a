"""Ordinary data that other tools write comes in as they wrote it: ISO time
stamps, blanks after the delimiter, Excel text cells and repeated headers,
Windows-1252 and UTF-16 headers, non-ASCII archive entries, a time window past
the end. Values are checked against pandas, openpyxl, zipfile, tarfile and the
7zz command."""
import io
import math
import subprocess
import tarfile
import zipfile

import numpy as np
import openpyxl
import pandas as pd
import pytest

from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)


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
