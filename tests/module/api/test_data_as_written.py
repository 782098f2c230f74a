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
