"""Files written again at the same path after ombrix.Container opened them.
Each format is written by its own writer (scipy.io.savemat plain and
compressed, h5py for HDF5 and MAT 7.3, pandas to_excel and to_parquet, wave,
DataFlash logs packed with struct in binary and text form, zip, tar.gz and 7z
of a CSV from pandas), then changed: its columns swapped, fewer rows, more
rows, a name removed, another file renamed into its place, the file moved
away, deleted (also right after a rewrite) or swapped for a pipe. Every load
gives what the peer (scipy, h5py, pandas, pyarrow, wave, pymavlink) reads
under that name from the file as it is now, or an error naming the file; a
MAT file of version 5, which the reader holds open, keeps loading from the
file it holds while that one is unchanged, whatever the path names. The
rewrite's modification time is set a second past the first: within one clock
tick a rewrite of the same size keeps the stamp the reader compares."""
import contextlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass
from typing import Callable

import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import pytest
import h5py
import scipy.io
from pymavlink import DFReader

from archive_packs import pack
from module_api_support import om, session_home  # noqa: F401  (fixtures)

SECOND_NS = 1_000_000_000
RATE = 8000
# Distinct values per name and version, whole numbers that every format's
# column type holds exactly (int16 samples, float32 log columns).
STEPS = {"a": (37, 71), "b": (53, 29), "n": (11, 13)}


def values(version, name, rows):
    i = np.arange(rows)
    return ((i * STEPS[name][version] + 17 * version) % 2000 - 1000).astype(float)


def columns(version, names, rows):
    return {name: values(version, name, rows) for name in names}


# Writers, and the peers' reading of the same file: {reader's name: (x, y)}.

def write_mat(path, cols, compressed):
    scipy.io.savemat(path, {k: (v.astype(np.int16) if k == "n" else v).reshape(1, -1) for k, v in cols.items()},
                     do_compression=compressed)


def read_mat(path):
    m = scipy.io.loadmat(path)
    return {k: (np.arange(v.size, dtype=float), v.ravel().astype(float)) for k, v in m.items() if not k.startswith("__")}


# HDF5 and MAT 7.3 (HDF5 behind a 512-byte MAT header) are written by h5py in
# a process of its own that does not take the library's file lock, which the
# reader's process holds while the file is open: as writers on file systems
# that refuse locks, and writers older than the lock, rewrite such a file.
H5_WRITER = """
import sys
import time
import h5py
import numpy as np

path, columns, mat = sys.argv[1], np.load(sys.argv[2]), sys.argv[3] == "mat"
with h5py.File(path, "w", userblock_size=512 if mat else None) as f:
    for name in columns.files:
        # MAT 7.3 stores a 1 x N row vector column-major: N x 1 in HDF5.
        data = columns[name].reshape(-1, 1) if mat else columns[name]
        ds = f.create_dataset(name, data=data)
        if mat:
            ds.attrs["MATLAB_class"] = np.bytes_("int16" if name == "n" else "double")
if mat:
    text = ("MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: "
            + time.strftime("%a %b %d %H:%M:%S %Y", time.gmtime(1_000_000_000)) + " HDF5 schema 1.00 .")
    with open(path, "r+b") as raw:
        raw.write((text.encode("ascii").ljust(116, b" ") + b" " * 8 + b"\\x00\\x02IM").ljust(512, b"\\x00"))
"""
H5_TYPES = {"a": np.float64, "b": np.float32, "n": np.int16}


def write_h5(path, cols, mat):
    with tempfile.TemporaryDirectory() as folder:
        staged = os.path.join(folder, "columns.npz")
        np.savez(staged, **{k: v.astype(H5_TYPES[k]) for k, v in cols.items()})
        subprocess.run([sys.executable, "-c", H5_WRITER, str(path), staged, "mat" if mat else "h5"], check=True,
                       env=dict(os.environ, HDF5_USE_FILE_LOCKING="FALSE"))


def read_h5(path, mat):
    with h5py.File(path, "r") as f:
        return {k: (np.arange(f[k].size, dtype=float), (f[k][()].T if mat else f[k][()]).ravel().astype(float))
                for k in f}


def frame(cols):
    rows = len(next(iter(cols.values())))
    return pd.DataFrame({"t": np.arange(rows) * 0.5, **cols})


def read_table(f):
    t = f.iloc[:, 0].astype(float).to_numpy()
    return {k: (t, f[k].astype(float).to_numpy()) for k in f.columns[1:]}


def write_parquet(path, cols):
    rows = len(next(iter(cols.values())))
    pd.DataFrame({"t": pd.to_datetime(np.arange(rows) * 10, unit="ms"), **cols}).to_parquet(path, index=False)


def read_parquet(path):
    table = pq.read_table(path)
    t = table.column("t").cast(pa.timestamp("ns")).cast(pa.int64()).to_numpy() / 1e9
    return {k: (t, table.column(k).to_numpy().astype(float)) for k in table.column_names if k != "t"}


def write_wav(path, cols):
    samples = np.stack([v.astype("<i2") for v in cols.values()], axis=1)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(samples.shape[1])
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def read_wav(path):
    with wave.open(str(path), "rb") as w:
        channels, rate = w.getnchannels(), w.getframerate()
        samples = np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, channels)
    t = np.arange(len(samples)) / rate
    return {f"channel{k + 1}": (t, samples[:, k].astype(float)) for k in range(channels)}


HEAD = b"\xa3\x95"
FMT_OF_FMT = ("FMT", 0x80, "BBnNZ", "Type,Length,Name,Format,Columns", 89)
ATT = 0x81


def time_us(rows):
    return 1_000_000 + 20_000 * np.arange(rows)


def dataflash_layout(cols):
    fmt = "Q" + "f" * len(cols)
    labels = ",".join(["TimeUS"] + [k.upper() for k in cols])
    return fmt, labels, 3 + struct.calcsize("<" + fmt)


def write_bin(path, cols):
    fmt, labels, length = dataflash_layout(cols)
    name, mtype, fmt_fmt, fmt_labels, fmt_length = FMT_OF_FMT
    parts = [HEAD + bytes([mtype]) + struct.pack("<BB4s16s64s", mtype, fmt_length, name.encode(), fmt_fmt.encode(),
                                                 fmt_labels.encode()),
             HEAD + bytes([0x80]) + struct.pack("<BB4s16s64s", ATT, length, b"ATT", fmt.encode(), labels.encode())]
    rows = zip(time_us(len(next(iter(cols.values())))), *cols.values())
    parts += [HEAD + bytes([ATT]) + struct.pack("<" + fmt, int(t), *v) for t, *v in rows]
    path.write_bytes(b"".join(parts))


def write_log(path, cols):
    fmt, labels, length = dataflash_layout(cols)
    name, mtype, fmt_fmt, fmt_labels, fmt_length = FMT_OF_FMT
    lines = [f"FMT, {mtype}, {fmt_length}, {name}, {fmt_fmt}, {fmt_labels}", f"FMT, {ATT}, {length}, ATT, {fmt}, {labels}"]
    rows = zip(time_us(len(next(iter(cols.values())))), *cols.values())
    lines += [", ".join(["ATT", str(int(t))] + [repr(float(x)) for x in v]) for t, *v in rows]
    path.write_text("\n".join(lines) + "\n")


def read_dataflash(path, text):
    make = DFReader.DFReader_text if text else DFReader.DFReader_binary
    series = {}
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        reader = make(str(path), zero_time_base=True)
        while (m := reader.recv_msg()) is not None:
            if m.get_type() != "ATT":
                continue
            for label in m.get_fieldnames()[1:]:
                xs, ys = series.setdefault(f"ATT.{label}", ([], []))
                xs.append(m.TimeUS * 1e-6)
                ys.append(float(getattr(m, label)))
    return series


@dataclass
class kind_t:
    name: str
    suffix: str
    names: list
    rows: int
    fewer: int
    more: int
    write: Callable
    read: Callable
    held: bool = False  # the reader holds the file open
    full_name: Callable = lambda name: name  # the reader's name for a variable

    def __repr__(self):
        return self.name


KINDS = [
    kind_t("mat", "mat", ["a", "b", "n"], 10000, 10, 12000, lambda p, c: write_mat(p, c, False), read_mat, True),
    kind_t("mat_compressed", "mat", ["a", "b", "n"], 10000, 10, 12000, lambda p, c: write_mat(p, c, True), read_mat,
           True),
    kind_t("hdf5", "h5", ["a", "b", "n"], 10000, 10, 12000, lambda p, c: write_h5(p, c, False),
           lambda p: read_h5(p, False), full_name=lambda name: f"/{name}/"),
    kind_t("mat73", "mat", ["a", "b", "n"], 10000, 10, 12000, lambda p, c: write_h5(p, c, True),
           lambda p: read_h5(p, True), full_name=lambda name: f"/{name}/"),
    kind_t("xlsx", "xlsx", ["a", "b"], 300, 10, 400, lambda p, c: frame(c).to_excel(p, index=False),
           lambda p: read_table(pd.read_excel(p))),
    kind_t("parquet", "parquet", ["a", "b"], 10000, 10, 12000, write_parquet, read_parquet),
    kind_t("wav", "wav", ["a", "b"], 10000, 10, 12000, write_wav, read_wav),
    kind_t("dataflash_bin", "bin", ["a", "b"], 300, 10, 400, write_bin, lambda p: read_dataflash(p, False)),
    kind_t("dataflash_text", "log", ["a", "b"], 300, 10, 400, write_log, lambda p: read_dataflash(p, True)),
]
CHANGES = ["swapped", "fewer", "more", "removed", "replaced", "moved", "deleted", "rewritten_then_deleted", "pipe"]
# Changes after which the path no longer names the file the reader holds.
AWAY = ("replaced", "moved", "deleted", "pipe")


def later_version(kind, change):
    """The columns of the file written again."""
    names, rows = kind.names, kind.rows
    if change == "swapped":
        names = names[::-1]
    elif change == "fewer":
        rows = kind.fewer
    elif change == "more":
        rows = kind.more
    elif change == "removed":
        names = [n for n in names if n != "b"]
    return columns(1, names, rows)


def set_apart(path, before):
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns + SECOND_NS))


def change_file(kind, path, change, tmp_path):
    before = path.stat()
    if change in ("deleted", "pipe"):
        path.unlink()
        if change == "pipe":
            os.mkfifo(path)
    elif change == "moved":
        path.rename(tmp_path / f"moved.{kind.suffix}")
    elif change == "replaced":
        staged = tmp_path / "staged" / path.name
        staged.parent.mkdir()
        kind.write(staged, later_version(kind, change))
        os.replace(staged, path)
        set_apart(path, before)
    else:
        kind.write(path, later_version(kind, change))
        set_apart(path, before)
        if change == "rewritten_then_deleted":
            path.unlink()


@contextlib.contextmanager
def writer_at(path):
    """A writer waiting at a pipe: a load that opened it would get its end of
    file instead of blocking, and so would not pass."""
    if not path.is_fifo():
        yield
        return
    writer = subprocess.Popen([sys.executable, "-c", f"open({str(path)!r}, 'wb').close()"])
    try:
        yield
    finally:
        freeing = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        writer.wait()
        os.close(freeing)


def check(series, x, y):
    series.load()
    got = np.array([[a, b] for a, b in series]).reshape(-1, 2)
    assert len(got) == len(y)
    np.testing.assert_allclose(got[:, 0], x, rtol=1e-12, atol=1e-9)
    np.testing.assert_allclose(got[:, 1], y, rtol=1e-12, atol=1e-9)


def refused(series, text):
    with pytest.raises(Exception, match=re.escape(text)):
        series.load()


@pytest.mark.parametrize("warm", [False, True], ids=["cold", "one_loaded_before"])
@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_a_load_reads_the_file_as_it_is_or_names_it(om, tmp_path, kind, change, warm):  # noqa: F811
    path = tmp_path / f"data.{kind.suffix}"
    kind.write(path, columns(0, kind.names, kind.rows))
    first = kind.read(path)
    names = sorted(first)
    c = om.Container(path=str(path))
    if warm:
        # A load before the change: the reader may keep what it learnt then.
        check(c[names[0]], *first[names[0]])
        names = names[1:]
    change_file(kind, path, change, tmp_path)
    now = kind.read(path) if path.is_file() else None
    with writer_at(path):
        for name in names:
            if kind.held and change in AWAY:
                check(c[name], *first[name])  # the file held, unchanged
            elif change == "pipe":
                refused(c[name], f"File '{path}' is not a regular file")
            elif now is None:
                refused(c[name], f"Cannot read file '{path}'")
            elif name not in now:
                refused(c[name], f"Variable '{kind.full_name(name)}' is no longer in file '{path}'")
            else:
                check(c[name], *now[name])


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_a_file_written_again_twice_is_listed_again_each_time(om, tmp_path, kind):  # noqa: F811
    path = tmp_path / f"data.{kind.suffix}"
    kind.write(path, columns(0, kind.names, kind.rows))
    c = om.Container(path=str(path))
    names = sorted(kind.read(path))
    change_file(kind, path, "swapped", tmp_path)
    check(c[names[0]], *kind.read(path)[names[0]])
    change_file(kind, path, "fewer", tmp_path)
    check(c[names[1]], *kind.read(path)[names[1]])


# The library keeps one open file per file in a process, and a second open of
# it gets what the first read: containers opened before the rewrite, and one
# opened after it while an older one lives, each read the file as it is.
H5_KINDS = [k for k in KINDS if k.name in ("hdf5", "mat73")]


@pytest.mark.parametrize("before,after", [(2, 0), (1, 1)], ids=["two_before", "one_before_one_after"])
@pytest.mark.parametrize("change", ["swapped", "fewer", "more", "removed"])
@pytest.mark.parametrize("kind", H5_KINDS, ids=repr)
def test_every_container_of_an_hdf5_file_reads_it_as_it_is(om, tmp_path, kind, change, before, after):  # noqa: F811
    path = tmp_path / f"data.{kind.suffix}"
    kind.write(path, columns(0, kind.names, kind.rows))
    names = sorted(kind.read(path))
    containers = [om.Container(path=str(path)) for _ in range(before)]
    # A load before the change, whose samples the series keeps.
    check(containers[0][names[0]], *kind.read(path)[names[0]])
    change_file(kind, path, change, tmp_path)
    now = kind.read(path)
    containers += [om.Container(path=str(path)) for _ in range(after)]
    for newer in containers[before:]:
        assert newer.get_size() == len(now)
    for name in names:
        for i, c in enumerate(containers):
            if i == 0 and name == names[0]:
                continue
            if name in now:
                check(c[name], *now[name])
            elif i < before:
                refused(c[name], f"Variable '{kind.full_name(name)}' is no longer in file '{path}'")
            else:
                with pytest.raises(KeyError):
                    c[name]


# A file that no longer reads as its format: the error names the file, then
# gives the reader's own text (for Parquet, Arrow's).
@pytest.mark.parametrize("into", ["empty", "cut", "text"])
@pytest.mark.parametrize("kind", [k for k in KINDS if k.name in ("parquet", "hdf5", "mat73")], ids=repr)
def test_a_file_rewritten_into_another_kind_names_the_file(om, tmp_path, kind, into):  # noqa: F811
    path = tmp_path / f"data.{kind.suffix}"
    kind.write(path, columns(0, kind.names, kind.rows))
    c = om.Container(path=str(path))
    before = path.stat()
    whole = path.read_bytes()
    path.write_bytes({"empty": b"", "cut": whole[: len(whole) // 2], "text": csv_of(columns(1, ["a"], 10))}[into])
    set_apart(path, before)
    text = f"Cannot read file '{path}': "
    if kind.name == "parquet":
        with pytest.raises(pa.ArrowInvalid) as arrow:
            pq.ParquetFile(path)
        text += f"Invalid: {arrow.value}"
    refused(c["a"], text)


# Archives: the CSV's bytes are the peer's input, packed by zipfile, tarfile
# or 7zz.

def csv_of(cols):
    return frame(cols).to_csv(index=False).encode()


def read_csv(data):
    return read_table(pd.read_csv(io.BytesIO(data)))


def place(tmp_path, version, kind, member, data, path):
    """Packs member into an archive and writes it to path (in place when it is there)."""
    folder = tmp_path / f"v{version}"
    folder.mkdir()
    shutil.copyfile(pack(folder, kind, {member: data}), path)


def extractions(session_home, path):  # noqa: F811
    return {p.name for p in (session_home / ".ombrix" / "cache").glob(f"{path.name}-*")}


ARCHIVE_ROWS = 300


@pytest.mark.parametrize("change", ["swapped", "fewer", "more", "removed", "other_member", "deleted"])
@pytest.mark.parametrize("kind", ["zip", "tar.gz", "7z"])
def test_an_archive_written_again_is_extracted_again(om, session_home, tmp_path, kind, change):  # noqa: F811
    path = tmp_path / f"run.{kind}"
    first = csv_of(columns(0, ["a", "b"], ARCHIVE_ROWS))
    place(tmp_path, 0, kind, "x.csv", first, path)
    earlier = extractions(session_home, path)  # of other tests' archives of this name
    old = om.Container(path=str(path))
    om.Container(path=str(path))  # unchanged: the extraction is used again
    assert len(extractions(session_home, path) - earlier) == 1
    before = path.stat()
    if change == "deleted":
        path.unlink()
        with pytest.raises(Exception, match=re.escape(str(path))):
            om.Container(path=str(path))
    else:
        names = {"swapped": ["b", "a"], "removed": ["a"]}.get(change, ["a", "b"])
        rows = {"fewer": 10, "more": 400}.get(change, ARCHIVE_ROWS)
        later = csv_of(columns(1, names, rows))
        place(tmp_path, 1, kind, "y.csv" if change == "other_member" else "x.csv", later, path)
        set_apart(path, before)
        new = om.Container(path=str(path))
        want = read_csv(later)
        assert len(new) == len(want)
        for name, (x, y) in want.items():
            check(new[name], x, y)
        assert len(extractions(session_home, path) - earlier) == 2
    # The first container still reads the file it opened, kept until clean-up.
    for name, (x, y) in read_csv(first).items():
        check(old[name], x, y)
