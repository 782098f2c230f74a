"""Layouts the MAT, HDF5 and reader-choice code once lost or misread without a
word, written at test time and checked against scipy, h5py and wave."""
import struct
import wave

import h5py
import numpy as np
import pyarrow as pa
import pyarrow.parquet as pq
import pytest
import scipy.io

import hand_made_mat as hm
from module_api_support import om, session_home  # noqa: F401  (fixtures)


def samples(series):
    series.load()
    return [x for x, _ in series], [y for _, y in series]


def values_of(series):
    x, y = samples(series)
    assert x == list(range(len(y)))
    return y


SPEED = [1.5, 2.0, 3.25, 4.0, 5.5, 6.0, 7.75]


def plain(name, **kw):
    return hm.matrix(name, SPEED, **kw)


# (case, bytes, name the variable is listed under, what scipy calls it)
MAT_CASES = [
    ("dims_uint32", hm.mat_file(plain("speed", dims_kind=hm.MI_UINT32)), "speed", "speed"),
    ("dims_uint32_compressed", hm.mat_file(hm.compressed(plain("speed", dims_kind=hm.MI_UINT32))), "speed", "speed"),
    ("name_utf8", hm.mat_file(plain("speed", name_kind=hm.MI_UTF8)), "speed", "speed"),
    ("name_utf8_compressed", hm.mat_file(hm.compressed(plain("speed", name_kind=hm.MI_UTF8))), "speed", "speed"),
    ("name_utf8_not_ascii", hm.mat_file(plain("vitesse_é", name_kind=hm.MI_UTF8)), "vitesse_é", None),
    ("after_a_retyped_one", hm.mat_file(plain("first", dims_kind=hm.MI_UINT32), plain("speed")), "speed", "speed"),
]


@pytest.mark.parametrize("case, data, name, scipy_name", MAT_CASES, ids=[c[0] for c in MAT_CASES])
def test_mat_tags_other_tools_write(om, tmp_path, case, data, name, scipy_name):  # noqa: F811
    path = tmp_path / f"{case}.mat"
    path.write_bytes(data)
    if scipy_name is not None:
        want = scipy.io.loadmat(path)[scipy_name].ravel().tolist()
    else:  # scipy refuses names that are not ASCII
        want = SPEED
    c = om.Container(path=str(path))
    assert values_of(c[name]) == want


def test_mat_function_workspace_is_not_a_series(om, tmp_path):  # noqa: F811
    path = tmp_path / "handles.mat"
    path.write_bytes(hm.mat_file(plain("speed"), hm.matrix("", range(40), mat_class=hm.CLASS_UINT8)))
    assert "__function_workspace__" in scipy.io.loadmat(path)
    c = om.Container(path=str(path))
    assert sorted(vars(c)) == ["speed"]
    assert values_of(c["speed"]) == SPEED


def test_mat_repeated_fields_each_get_a_series(om, tmp_path, capsys):  # noqa: F811
    fields = [("t", hm.matrix("", SPEED)), ("t", hm.matrix("", [v * 10 for v in SPEED])),
              ("t_2", hm.matrix("", [v * 100 for v in SPEED])), ("t", hm.matrix("", [v * 1000 for v in SPEED]))]
    path = tmp_path / "repeats.mat"
    path.write_bytes(hm.mat_file(hm.matrix("s", dims=(1, 1), mat_class=hm.CLASS_STRUCT, fields=fields)))
    s = scipy.io.loadmat(path)["s"][0, 0]
    # scipy keeps the repeats as _1_t, _2_t; here they take the first free suffix.
    want = {"t": s["t"], "t_3": s["_1_t"], "t_2": s["t_2"], "t_4": s["_2_t"]}
    capsys.readouterr()
    c = om.Container(path=str(path))
    printed = capsys.readouterr().out
    assert sorted(vars(c["s"])) == sorted(want)
    for name, values in want.items():
        assert values_of(c["s"][name]) == values.ravel().tolist()
    assert printed.count("is repeated") == 2
    assert str(path) in printed and "'s.t_3'" in printed and "'s.t_4'" in printed


# (shape, dtype): vectors stored with one side 1 load as vectors.
SINGLETON_CASES = [((7, 1), "f8"), ((1, 7), "f8"), ((7, 1), "i4"), ((1, 7), "u2"), ((7,), "f4")]


@pytest.mark.parametrize("shape, dtype", SINGLETON_CASES)
def test_hdf5_vector_with_a_side_of_one(om, tmp_path, shape, dtype):  # noqa: F811
    path = tmp_path / "v.h5"
    with h5py.File(path, "w") as f:
        f["v"] = np.arange(7, dtype=dtype).reshape(shape) * 3
    with h5py.File(path, "r") as f:
        want = f["v"][()].ravel().astype(float).tolist()
    c = om.Container(path=str(path))
    assert values_of(c["v"]) == want


@pytest.mark.parametrize("shape, rank", [((3, 4), 2), ((2, 3, 4), 3), ((), 0)])
def test_hdf5_other_ranks_are_refused(om, tmp_path, shape, rank):  # noqa: F811
    path = tmp_path / "m.h5"
    with h5py.File(path, "w") as f:
        f["m"] = np.ones(shape)
    c = om.Container(path=str(path))
    with pytest.raises(Exception, match=f"Rank '{rank}' is not supported"):
        samples(c["m"])


def test_mat_v73_loads_its_variables(om, tmp_path):  # noqa: F811
    """A version 7.3 file: HDF5 behind a 512-byte block that starts with the
    MAT header; vectors are stored 1 x N."""
    path = tmp_path / "v73.mat"
    speed = np.array(SPEED)
    counts = np.arange(10, dtype=np.int32)
    with h5py.File(path, "w", userblock_size=512) as f:
        f["speed"] = speed.reshape(1, -1)
        f["speed"].attrs["MATLAB_class"] = np.bytes_("double")
        f["counts"] = counts.reshape(-1, 1)
        f["counts"].attrs["MATLAB_class"] = np.bytes_("int32")
    with open(path, "r+b") as f:
        f.write(b"MATLAB 7.3 MAT-file, hand made".ljust(116, b" ") + b"\0" * 8 + struct.pack("<H", 0x0200) + b"IM")
    with h5py.File(path, "r") as f:
        want = {name: f[name][()].ravel().astype(float).tolist() for name in ("speed", "counts")}
    c = om.Container(path=str(path))
    for name, values in want.items():
        assert values_of(c[name]) == values


def passes_delimited_probe(data, delimiter):
    """The delimited probe: the first three lines hold the same number (at least
    one) of delimiters, whichever of CR, LF or CRLF ends a line."""
    for lines in (data.split(b"\n"), data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")):
        counts = [line.count(delimiter) for line in lines[:3]]
        if len(counts) < 3 or counts[0] < 1 or len(set(counts)) != 1:
            return False
    return True


def test_wave_whose_bytes_look_delimited_is_read_as_wave(om, tmp_path):  # noqa: F811
    path = tmp_path / "tabs.wav"
    frames = np.tile(np.array([9, 10], dtype="<i2"), 100)  # bytes 09 00 0a 00: a tab, then a line end
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(frames.tobytes())
    assert passes_delimited_probe(path.read_bytes(), b"\t")
    c = om.Container(path=str(path))
    x, y = samples(c["channel1"])
    with wave.open(str(path), "rb") as w:
        want = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    assert len(y) == len(want)
    assert x[1] == pytest.approx(1 / 8000)


def parquet_that_looks_delimited(tmp_path):
    """A valid Parquet file whose first lines pass the delimited probe: texts of
    tabs and line ends, written plain; the first row count that passes."""
    path = tmp_path / "tabs.parquet"
    for rows in range(1, 200):
        table = pa.table({"t": pa.array(np.arange(rows, dtype=np.float64)), "s": ["\t\n"] * rows})
        pq.write_table(table, path, compression="none", use_dictionary=False, write_statistics=False)
        if passes_delimited_probe(path.read_bytes(), b"\t"):
            return path, table
    pytest.fail("no row count gives a Parquet file that looks delimited")


def test_parquet_whose_bytes_look_delimited_is_read_as_parquet(om, tmp_path):  # noqa: F811
    path, table = parquet_that_looks_delimited(tmp_path)
    want = pq.read_table(path)
    assert want.equals(table)
    c = om.Container(path=str(path))
    assert "t" in vars(c)
    assert values_of(c["t"]) == want["t"].to_pylist()


def dataflash_that_looks_delimited(path):
    """A DataFlash log whose message type 10 is a line feed: the format labels
    and a text field each hold four commas between the line ends."""

    def fmt(kind, length, name, form, labels):
        return b"\xa3\x95\x80" + struct.pack("<BB4s16s64s", kind, length, name.encode(), form.encode(),
                                             labels.encode())

    data = fmt(0x80, 89, "FMT", "BBnNZ", "Type,Length,Name,Format,Columns")
    data += fmt(0x0A, 3 + 8 + 16, "TST", "Qnnnn", "TimeUS,A,B,C,D")
    for k in range(1, 6):
        data += b"\xa3\x95\x0a" + struct.pack("<Q4s4s4s4s", 1000 * k, b",,,,", b"ab", b"cd", b"ef")
    path.write_bytes(data)


def test_dataflash_whose_bytes_look_delimited_is_read_as_a_log(om, tmp_path):  # noqa: F811
    from pymavlink import DFReader

    path = tmp_path / "flight.bin"
    dataflash_that_looks_delimited(path)
    assert passes_delimited_probe(path.read_bytes(), b",")
    log = DFReader.DFReader_binary(str(path))
    times = []
    while (message := log.recv_msg()) is not None:
        if message.get_type() == "TST":
            times.append(message.TimeUS * 1e-6)
    c = om.Container(path=str(path))
    x, _ = samples(c.TST["B"])
    assert x == pytest.approx(times)
