"""DataFlash logs with half-float (`g`) columns and multi-instance messages
(IMU and BARO, whose FMTU record marks the instance column with '#'), packed
by hand as the log format lays them out and read back by pymavlink's log
reader, the oracle: one series per instance, instance 0 under the message's
own name and instance k under NAME[k]."""
import contextlib
import io
import struct

import pytest
from pymavlink import DFReader

from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)

HEAD = b"\xa3\x95"
FMT_TYPE = 0x80
STRUCT = {"B": "B", "H": "H", "h": "h", "f": "f", "g": "e", "Q": "Q", "n": "4s", "N": "16s", "Z": "64s"}

FMTU = (0xC0, "FMTU", "QBNN", "TimeUS,FmtType,UnitIds,MultIds")
HLF = (0x81, "HLF", "Qgfhg", "TimeUS,Half,F,H,Tail")
IMU = (0x82, "IMU", "QBffg", "TimeUS,I,AccX,AccY,Tmp")
BARO = (0x83, "BARO", "QBfgH", "TimeUS,I,Alt,Temp,Cnt")
ATT = (0x84, "ATT", "Qff", "TimeUS,Roll,Pitch")
UNITS = {0x82: "s#oo-", 0x83: "s#mO-", 0x84: "sdd"}  # ATT has units but no instance


def _struct(fmt):
    return "<" + "".join(STRUCT[c] for c in fmt)


def _length(fmt):
    return 3 + struct.calcsize(_struct(fmt))


def fmt_record(mtype, name, fmt, labels):
    return HEAD + bytes([FMT_TYPE]) + struct.pack("<BB4s16s64s", mtype, _length(fmt), name.encode(), fmt.encode(),
                                                  labels.encode())


def half(v):
    """v as the log stores it in a `g` column."""
    return struct.unpack("<e", struct.pack("<e", v))[0]


def messages(baros=2, count=40):
    """(type, values) in log order: HLF, then the instances of IMU and BARO
    interleaved (IMU k holds AccX = 100 k + n), then ATT."""
    out = []
    for n in range(count):
        t = 1_000_000 + 2500 * n
        out.append((HLF[0], [t, half(0.5 + n), 1.25 + n, -7 - n, half(-2.0 * n)]))
        for k in range(2):
            out.append((IMU[0], [t + k, k, 100.0 * k + n, -float(n), half(20.0 + k + n / 8)]))
        for k in range(baros if n % 3 else 1):
            out.append((BARO[0], [t + 10 + k, k, 50.0 * k + n / 4, half(15.5 + k), n]))
        out.append((ATT[0], [t + 20, 0.5 * n, -0.25 * n]))
    return out


def units_record(mtype, t=1000):
    return HEAD + bytes([FMTU[0]]) + struct.pack(_struct(FMTU[2]), t, mtype, UNITS[mtype].encode(), b"")


def binary(recs, with_units=True, units_after=0):
    """The .bin bytes: FMT records first, each FMTU record `units_after`
    messages into the data (or none without units)."""
    by_type = {m[0]: m for m in (HLF, IMU, BARO, ATT)}
    parts = [fmt_record(FMT_TYPE, "FMT", "BBnNZ", "Type,Length,Name,Format,Columns")]
    parts += [fmt_record(*m) for m in (FMTU, HLF, IMU, BARO, ATT)]
    units = b"".join(units_record(t) for t in UNITS) if with_units else b""
    for n, (mtype, values) in enumerate(recs):
        if n == units_after:
            parts.append(units)
        parts.append(HEAD + bytes([mtype]) + struct.pack(_struct(by_type[mtype][2]), *values))
    return b"".join(parts)


def text(recs, units_after=0):
    """The text form of binary(recs): ", " between fields."""
    by_type = {m[0]: m for m in (HLF, IMU, BARO, ATT)}
    lines = ["FMT, 128, 89, FMT, BBnNZ, Type,Length,Name,Format,Columns"]
    lines += [f"FMT, {t}, {_length(f)}, {n}, {f}, {labels}" for t, n, f, labels in (FMTU, HLF, IMU, BARO, ATT)]
    units = [f"FMTU, 1000, {t}, {u}, {'-' * len(u)}" for t, u in UNITS.items()]
    for n, (mtype, values) in enumerate(recs):
        if n == units_after:
            lines += units
        _, name, _, _ = by_type[mtype]
        lines.append(", ".join([name] + [repr(v) for v in values]))
    return ("\n".join(lines) + "\n").encode()


def oracle(reader):
    """Every numeric column as pymavlink reads it, one series per instance."""
    series = {}
    while (m := reader.recv_msg()) is not None:
        name = m.get_type()
        labels = m.get_fieldnames()
        time_label = next((label for label in labels if "Time" in label), None)
        if name == "FMT" or time_label is None:
            continue
        if m.fmt.instance_field is not None:
            k = int(getattr(m, m.fmt.instance_field))
            name = name if k == 0 else f"{name}[{k}]"
        scale = {"TimeUS": 1e-6, "TimeMS": 1e-3}.get(time_label, 1.0)
        for label in labels:
            v = getattr(m, label)
            if label == time_label or isinstance(v, (str, bytes)):
                continue
            s = series.setdefault(f"{name}.{label}", ([], []))
            s[0].append(getattr(m, time_label) * scale)
            s[1].append(float(v))
    return series


def read_with_pymavlink(path, kind):
    make = DFReader.DFReader_binary if kind == "bin" else DFReader.DFReader_text
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return oracle(make(str(path), zero_time_base=True))


def write(tmp_path, kind, recs):
    path = tmp_path / f"flight.{'bin' if kind == 'bin' else 'log'}"
    path.write_bytes(binary(recs) if kind == "bin" else text(recs))
    return path


@pytest.mark.parametrize("baros", [2, 3])
@pytest.mark.parametrize("kind", ["bin", "text"])
def test_every_series_matches_pymavlink_per_instance(om, tmp_path, kind, baros):  # noqa: F811
    path = write(tmp_path, kind, messages(baros))
    want = read_with_pymavlink(path, kind)
    assert {"IMU.AccX", "IMU[1].AccX", "BARO[1].Temp", "HLF.F"} <= set(want)
    c = om.Container(path=str(path))
    assert len(c) == len({name.split(".")[0] for name in want})
    for name, (x, y) in want.items():
        got_x, got_y = samples(c[name])
        same(got_x, x)
        same(got_y, y)


@pytest.mark.parametrize("kind", ["bin", "text"])
def test_an_instance_is_reached_by_its_name(om, tmp_path, kind):  # noqa: F811
    c = om.Container(path=str(write(tmp_path, kind, messages())))
    _, first = samples(c["IMU.AccX"])
    _, second = samples(c["IMU[1].AccX"])
    assert first == [float(n) for n in range(40)]
    assert second == [100.0 + n for n in range(40)]
    assert samples(c["IMU[1]"]["AccX"])[1] == second
    assert samples(c.IMU_1_.AccX)[1] == second
    with pytest.raises(KeyError, match=r"'IMU\[2\].AccX' is not a valid key"):
        c["IMU[2].AccX"]


def test_a_half_float_column_takes_two_bytes(om, tmp_path):  # noqa: F811
    c = om.Container(path=str(write(tmp_path, "bin", messages())))
    assert samples(c["HLF.Half"])[1][:3] == [0.5, 1.5, 2.5]
    assert samples(c["HLF.F"])[1][:3] == [1.25, 2.25, 3.25]
    assert samples(c["HLF.H"])[1][:3] == [-7.0, -8.0, -9.0]
    assert samples(c["HLF.Tail"])[1][:3] == [0.0, -2.0, -4.0]


@pytest.mark.parametrize("kind", ["bin", "text"])
def test_units_written_after_the_first_messages_split_them_all(om, tmp_path, kind):  # noqa: F811
    # pymavlink leaves the messages before the FMTU record unsplit; here the
    # mark holds for the message type, so every message goes to its instance.
    recs = messages()
    recs.insert(2, (IMU[0], [1_000_005, 2, 200.0, 0.0, half(1.0)]))  # IMU 2 only before the units
    path = tmp_path / f"late.{kind}"
    path.write_bytes(binary(recs, units_after=9) if kind == "bin" else text(recs, units_after=9))
    c = om.Container(path=str(path))
    for k, group in enumerate(["IMU", "IMU[1]", "IMU[2]"]):
        written = [(v[0] * 1e-6, v[2]) for t, v in recs if t == IMU[0] and v[1] == k]
        x, y = samples(c[f"{group}.AccX"])
        same(x, [w[0] for w in written])
        same(y, [w[1] for w in written])


def test_a_log_without_units_reads_as_one_series(om, tmp_path):  # noqa: F811
    path = tmp_path / "plain.bin"
    path.write_bytes(binary(messages(), with_units=False))
    want = read_with_pymavlink(path, "bin")
    assert "IMU[1].AccX" not in want
    c = om.Container(path=str(path))
    with pytest.raises(KeyError):
        c["IMU[1]"]
    for name in ("IMU.AccX", "IMU.I", "BARO.Alt", "ATT.Roll"):
        group, label = name.split(".")
        x, y = samples(c[group][label])
        same(x, want[name][0])
        same(y, want[name][1])
