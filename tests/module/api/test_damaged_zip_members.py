"""Zip members whose deflated data are damaged: Python's zipfile writes a
5,000-row CSV, and one bit is flipped at every k-th byte of the member's data,
one file each. Whatever zipfile refuses fails our open or load with an error
naming the archive; every other file loads zipfile's values, and no load gives
other values. A damaged stream that ends before the member's recorded size
(minizip then reports nothing and checks no CRC) fails the extraction, and a
workbook part damaged so fails the workbook's open."""
import io
import pathlib
import re
import sys
import zipfile
import zlib

import numpy as np
import openpyxl
import pandas as pd
import pytest

from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "fixtures" / "writers"))
from archives import flip_bit, member_data_span, short_ending_flip  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[3]
REGRESSIONS = SOURCE / "tests" / "module" / "data" / "readers" / "regressions"
ROWS = 5000
STEP = 53
MEMBER = "x.csv"
SIZE_DIFFERS = "size differs from the recorded size"


def table():
    rng = np.random.default_rng(7)
    return pd.DataFrame({"t": np.arange(ROWS) * 0.01, "a": rng.standard_normal(ROWS).round(6),
                         "b": rng.integers(0, 1000, ROWS)})


def zipped(members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members.items():
            z.writestr(name, data)
    return buffer.getvalue()


def peer_read(path, member):
    """zipfile's bytes of the member, or None when it refuses them."""
    try:
        with zipfile.ZipFile(path) as z:
            return z.read(member)
    except (zipfile.BadZipFile, zlib.error, EOFError):
        return None


ARCHIVE = zipped({MEMBER: table().to_csv(index=False)})
START, LENGTH = member_data_span(ARCHIVE, MEMBER)


@pytest.mark.parametrize("offset", range(0, LENGTH, STEP))
def test_a_flipped_bit_fails_where_zipfile_refuses_and_loads_its_values_elsewhere(om, tmp_path, offset):  # noqa: F811
    path = tmp_path / f"flipped_{offset}.zip"
    path.write_bytes(flip_bit(ARCHIVE, START + offset))
    read = peer_read(path, MEMBER)
    if read is None:
        with pytest.raises(Exception, match=re.escape(f"'{path}'")):
            c = om.Container(path=str(path))
            for name in ("a", "b"):
                c[name].load()
        return
    want = pd.read_csv(io.BytesIO(read))
    c = om.Container(path=str(path))
    for name in ("a", "b"):
        x, y = samples(c[name])
        same(x, want["t"].tolist())
        same(y, want[name].astype(float).tolist())


@pytest.mark.parametrize("name, damaged", [
    ("short.zip", lambda: flip_bit(ARCHIVE, short_ending_flip(ARCHIVE, MEMBER))),
    ("zip_member_damaged.zip", lambda: (REGRESSIONS / "zip_member_damaged.zip").read_bytes()),
], ids=["inflates_short", "found_file"])
def test_a_member_that_inflates_short_fails_its_extraction(om, tmp_path, name, damaged):  # noqa: F811
    path = tmp_path / name
    path.write_bytes(damaged())
    assert peer_read(path, MEMBER) is None
    with pytest.raises(Exception, match=re.escape(f"'{path}'") + ".*" +
                       re.escape(f"Error processing zip internal file {MEMBER}: {SIZE_DIFFERS}")):
        om.Container(path=str(path))


def test_a_workbook_part_that_inflates_short_fails_the_open(om, tmp_path):  # noqa: F811
    plain = tmp_path / "plain.xlsx"
    book = openpyxl.Workbook()
    book.active.append(["t", "a"])
    for i in range(2000):
        book.active.append([0.01 * i, (i * 7919) % 1000 / 7.0])
    book.save(plain)
    part = "xl/worksheets/sheet1.xml"
    data = plain.read_bytes()
    path = tmp_path / "short.xlsx"
    path.write_bytes(flip_bit(data, short_ending_flip(data, part)))
    with pytest.raises(Exception, match=re.escape(
            f"Error processing xlsx internal file '{part}' of file '{path}': {SIZE_DIFFERS}")):
        om.Container(path=str(path))
