"""Every reader's time is the double nearest to the stamp it reads, opened
through ombrix.Container: DataFlash counts of microseconds and milliseconds
(read back by pymavlink), WAV frames written by `wave`, the time stamps of
delimited text (calendar texts with fractions and offsets, elapsed clocks).
The oracle is the exact stamp as a fractions.Fraction, rounded once."""
import calendar
import datetime as dt
from fractions import Fraction
import importlib.util
import random
import struct
import wave

import numpy as np
import pandas as pd
import pytest

from conftest import SOURCE
from module_api_support import om, samples, session_home  # noqa: F401  (fixtures)


def nearest(exact):
    return [float(t) for t in exact]


def off_by(got, exact):
    """The rows whose time is not the double nearest to its exact stamp."""
    want = nearest(exact)
    assert len(got) == len(want)
    return [k for k, (g, w) in enumerate(zip(got, want)) if g != w]


# ---- DataFlash logs ---------------------------------------------------------------


def ardupilot_writer():
    path = SOURCE / "tests" / "fixtures" / "writers" / "ardupilot.py"
    spec = importlib.util.spec_from_file_location("ardupilot_writer", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


AP = ardupilot_writer()
# A 10 Hz message on whole tenths, a 50 Hz one at random microseconds, and a
# message of milliseconds; each value names its sample.
TENTHS = (0xA1, "POS", "Qf", "TimeUS,Val")
JITTER = (0xA2, "IMU", "Qd", "TimeUS,Val")
MILLIS = (0xA3, "BARO", "If", "TimeMS,Val")


def dataflash_records(seed):
    rng = random.Random(seed)
    records = [(TENTHS[0], [100_000 * k, float(k)]) for k in range(1000)]
    start = rng.randrange(10**6, 10**10)
    us = sorted(rng.sample(range(start, start + 60 * 10**6), 3000))
    records += [(JITTER[0], [t, float(k)]) for k, t in enumerate(us)]
    ms = sorted(rng.sample(range(10**3, 5 * 10**8), 3000))
    records += [(MILLIS[0], [t, float(k)]) for k, t in enumerate(ms)]
    return records


def write_binary(path, records):
    path.write_bytes(AP.binary(records, extra_formats=(TENTHS, JITTER, MILLIS)))


def write_text(path, records):
    by_type = {m[0]: m for m in (TENTHS, JITTER, MILLIS)}
    lines = ["FMT, 128, 89, FMT, BBnNZ, Type,Length,Name,Format,Columns"]
    for mtype, name, fmt, labels in by_type.values():
        length = 3 + struct.calcsize(AP._struct(fmt))
        lines.append(f"FMT, {mtype}, {length}, {name}, {fmt}, {labels}")
    for mtype, (t, v) in records:
        lines.append(f"{by_type[mtype][1]}, {t}, {v!r}")
    path.write_text("\n".join(lines) + "\n")


WRITERS = {"flight.bin": (write_binary, AP._read_bin), "flight.log": (write_text, AP._read_text)}


def pymavlink_times(read, path):
    """Each message's times as pymavlink reads them back (the fixture writer's
    oracle: its counts as the nearest double), in log order."""
    return {name.split(".")[0]: series["x"] for name, series in read(path).items()}


@pytest.mark.parametrize("name", sorted(WRITERS))
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_dataflash_times_are_the_nearest_double(om, tmp_path, name, seed):  # noqa: F811
    write, _ = WRITERS[name]
    records = dataflash_records(seed)
    path = tmp_path / name
    write(path, records)
    c = om.Container(path=str(path))
    for (mtype, message, _, labels), per in ((TENTHS, 10**6), (JITTER, 10**6), (MILLIS, 10**3)):
        counts = [values[0] for t, values in records if t == mtype]
        x, y = samples(c[f"{message}.Val"])
        assert y == [float(k) for k in range(len(counts))], message
        assert off_by(x, [Fraction(n, per) for n in counts]) == [], message


@pytest.mark.parametrize("name", sorted(WRITERS))
def test_dataflash_counts_are_those_pymavlink_reads(tmp_path, name):
    # The writers above store the counts the oracle is built from.
    write, read = WRITERS[name]
    records = dataflash_records(4)
    path = tmp_path / name
    write(path, records)
    by_type = {m[0]: m for m in (TENTHS, JITTER, MILLIS)}
    for mtype, message, _, labels in by_type.values():
        per = 10**6 if labels.startswith("TimeUS") else 10**3
        counts = [values[0] for t, values in records if t == mtype]
        assert pymavlink_times(read, path)[message] == nearest(Fraction(n, per) for n in counts)


@pytest.mark.parametrize("name", sorted(WRITERS))
def test_dataflash_window_starts_at_its_stamp(om, tmp_path, name):  # noqa: F811
    write, _ = WRITERS[name]
    path = tmp_path / name
    write(path, dataflash_records(5))
    c = om.Container(path=str(path), tini=62.6, tend=67.6)
    x, y = samples(c["POS.Val"])
    # Samples 626 to 676 of the 10 Hz message, moved to start at 0.
    assert y == [float(k) for k in range(626, 677)]
    assert x[0] == 0.0 and x[-1] == 67.6 - 62.6


def test_dataflash_text_times_with_fractions_are_the_nearest_double(om, tmp_path):  # noqa: F811
    # Counts written with a fraction or an exponent: the number over 10^3.
    texts = ["1234.5", "62600.1", "62600.7", "6.26011e4", "62601.14", "99999.999"]
    lines = ["FMT, 128, 89, FMT, BBnNZ, Type,Length,Name,Format,Columns", "FMT, 163, 11, BARO, If, TimeMS,Val"]
    lines += [f"BARO, {t}, {k}.0" for k, t in enumerate(texts)]
    path = tmp_path / "fractions.log"
    path.write_text("\n".join(lines) + "\n")
    x, y = samples(om.Container(path=str(path))["BARO.Val"])
    assert y == [float(k) for k in range(len(texts))]
    assert off_by(x, [Fraction(t) / 1000 for t in texts]) == []


# ---- WAV ----------------------------------------------------------------------------


@pytest.mark.parametrize("rate", [44_100, 48_000, 96_000])
def test_wav_frame_k_is_at_k_over_rate(om, tmp_path, rate):  # noqa: F811
    frames = 3 * rate // 2
    path = tmp_path / f"tone_{rate}.wav"
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes((np.arange(frames) % 30000).astype("<i2").tobytes())
    x, y = samples(om.Container(path=str(path)).channel1)
    assert y == [float(k % 30000) for k in range(frames)]
    assert off_by(x, [Fraction(k, rate) for k in range(frames)]) == []


# ---- delimited text ----------------------------------------------------------------

EPOCH = dt.datetime(1970, 1, 1)
UNIX = dt.datetime(2024, 5, 6, 10, 0, 0)


def calendar_text(whole, digits, offset_minutes=0, sep=" "):
    """The stamp of whole UTC seconds with fraction digits, written in a
    zone offset_minutes ahead of UTC (with the offset, unless it is None)."""
    local = EPOCH + dt.timedelta(seconds=whole + 60 * (offset_minutes or 0))
    text = local.strftime(f"%Y-%m-%d{sep}%H:%M:%S") + (f".{digits}" if digits else "")
    if offset_minutes is not None and offset_minutes != 0:
        sign = "-" if offset_minutes < 0 else "+"
        text += f"{sign}{abs(offset_minutes) // 60:02d}:{abs(offset_minutes) % 60:02d}"
    return text


def clock_text(whole, digits, layout):
    """An elapsed clock of whole seconds and fraction digits."""
    days, rest = divmod(whole, 86400)
    hours, rest = divmod(rest, 3600)
    minutes, seconds = divmod(rest, 60)
    fraction = f".{digits}" if digits else ""
    if layout == "hh":
        return f"{days * 24 + hours:02d}:{minutes:02d}:{seconds:02d}{fraction}"
    if layout == "mm":
        return f"{hours * 60 + minutes:02d}:{seconds:02d}{fraction}"
    if layout == "dd":
        return f"{days:02d}:{hours:02d}:{minutes:02d}:{seconds:02d}{fraction}"
    return f"{days:03d}:{hours:02d}:{minutes:02d}:{seconds:02d}{fraction}"


def exact(whole, digits):
    return whole + (Fraction(int(digits), 10 ** len(digits)) if digits else 0)


def summed(whole, digits, offset):
    """The stamp as sums of rounded parts: date and clock plus the fraction,
    less the offset; minutes plus the seconds field."""
    fraction = float("0." + digits)
    seconds = whole % 60
    return {float(whole + offset) + fraction - offset, float(whole) + fraction,
            float(whole - seconds) + float(f"{seconds}.{digits}")}


def stamps(rng, first, span, digits, offset=0, n=1500):
    """n rising stamps from `first` whole seconds over `span` seconds: whole
    seconds and fraction digits (each stamp with `digits` of them). Stamps
    that a sum of rounded parts puts off the nearest double are chosen on
    purpose, up to a third of them."""
    def stamp(t):
        return first + t // 10**digits, str(t % 10**digits).zfill(digits)

    candidates = rng.sample(range(span * 10**digits), 4 * n)
    hard = [t for t in candidates[:3 * n] if summed(*stamp(t), offset) != {float(exact(*stamp(t)))}][:n // 3]
    return [stamp(t) for t in sorted(hard + candidates[3 * n:4 * n - len(hard)])]


UNIX_WHOLE = calendar.timegm(UNIX.timetuple())

# name: (first whole second, span in seconds, zone offset in seconds, text of
# (whole, digits))
STAMP_TABLES = {
    "near_1970": (0, 3000, 0, lambda w, d: calendar_text(w, d)),
    "before_1970": (-3000, 2900, 0, lambda w, d: calendar_text(w, d)),
    "unix_time": (UNIX_WHOLE, 3000, 0, lambda w, d: calendar_text(w, d, sep="T")),
    "unix_time_z": (UNIX_WHOLE, 3000, 0, lambda w, d: calendar_text(w, d, sep="T") + "Z"),
    "offset_east": (UNIX_WHOLE, 3000, 19_800, lambda w, d: calendar_text(w, d, 330, sep="T")),
    "offset_west": (UNIX_WHOLE, 3000, -28_800, lambda w, d: calendar_text(w, d, -480)),
    # Written an hour ahead of UTC just after 1970: below 0 once the offset is off.
    "offset_across_1970": (-1500, 3000, 3600, lambda w, d: calendar_text(w, d, 60, sep="T")),
    "clock_over_a_day": (86_400 + 3_600, 3000, 0, lambda w, d: clock_text(w, d, "hh")),
    "clock_minutes": (0, 3000, 0, lambda w, d: clock_text(w, d, "mm")),
    "clock_days": (3 * 86_400, 3000, 0, lambda w, d: clock_text(w, d, "dd")),
    "clock_three_day_digits": (123 * 86_400, 3000, 0, lambda w, d: clock_text(w, d, "ddd")),
}


@pytest.mark.parametrize("digits", range(1, 10))
@pytest.mark.parametrize("table", sorted(STAMP_TABLES))
def test_delimited_stamps_are_the_nearest_double(om, tmp_path, table, digits):  # noqa: F811
    first, span, offset, text = STAMP_TABLES[table]
    rng = random.Random(f"{table}-{digits}")
    rows = stamps(rng, first, span, digits, offset)
    path = tmp_path / f"{table}.csv"
    pd.DataFrame({"time": [text(w, d) for w, d in rows], "v": np.arange(len(rows), dtype=float)}).to_csv(
        path, index=False)
    x, y = samples(om.Container(path=str(path)).v)
    assert y == [float(k) for k in range(len(rows))]
    assert off_by(x, [exact(w, d) for w, d in rows]) == []


def test_delimited_stamps_past_nine_digits_are_the_nearest_double(om, tmp_path):  # noqa: F811
    # Digits a double can still tell apart, near 1970 and at Unix time.
    rng = random.Random(12)
    rows = stamps(rng, 0, 2, 15, n=400) + stamps(rng, UNIX_WHOLE, 50, 12, n=400)
    rows = sorted(set(rows), key=lambda r: exact(*r))
    path = tmp_path / "long.csv"
    pd.DataFrame({"time": [calendar_text(w, d) for w, d in rows], "v": np.arange(len(rows), dtype=float)}).to_csv(
        path, index=False)
    x, _ = samples(om.Container(path=str(path)).v)
    assert off_by(x, [exact(w, d) for w, d in rows]) == []
