"""Recorded logs at any start time, as pandas writes them: stamps in integer
nanoseconds (numpy datetime64[ns]) at a fixed period from a first stamp at a
random millisecond, and each stamp in seconds as the double nearest to it,
which is what a reader gives. Shared by the export and model tests and the
window's, so that all of them judge the same logs."""
from fractions import Fraction

import numpy as np

NS = 10**9
MS = 10**6

# Where logs start, in ns: at Unix time, from 0, and near 1970 as a date.
BASES = {
    "unix": 1_714_989_600 * NS,  # 2024-05-06 10:00:00
    "zero": 0,
    "near-1970": 36_000 * NS,  # 1970-01-01 10:00:00
}

# Rates and their periods in ns.
PERIODS = {"10Hz": 100 * MS, "50Hz": 20 * MS, "100Hz": 10 * MS, "1kHz": MS}


def first_stamp(base, seed):
    """The base plus a random whole millisecond of its first second."""
    return base + int(np.random.default_rng(seed).integers(0, 1000)) * MS


def stamps(first, period, n):
    """n stamps from `first` every `period`, in integer ns."""
    return first + np.arange(n, dtype=np.int64) * period


def seconds(ns):
    """Each stamp in seconds as the nearest double."""
    return [float(Fraction(int(v), NS)) for v in ns]


def seconds_text(ns, decimals=3):
    """A stamp as the decimal text a user types, e.g. '1714989601.257'."""
    whole, part = divmod(int(ns), NS)
    return f"{whole}.{part // 10 ** (9 - decimals):0{decimals}d}"


def naming_values(n):
    """50 + k / 1000: the value of sample k names it in an export's text."""
    return 50.0 + np.arange(n) / 1000.0


def write_parquet(path, ns, columns):
    """The log as pandas writes it: a UTC DatetimeIndex named time and one
    column per entry of `columns`."""
    import pandas as pd

    index = pd.DatetimeIndex(np.asarray(ns, dtype="datetime64[ns]"), tz="UTC", name="time")
    pd.DataFrame({name: np.asarray(v, dtype=float) for name, v in columns.items()}, index=index).to_parquet(path)
    return path

