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


# The replay model: a recorded log played by from_workspace "log" into
# to_workspace "y", through a first-order low-pass (y[k] = y[k-1] + ALPHA
# (x[k] - y[k-1]), from 0) into "f" and through a delta into "d".
ALPHA = 0.2


def replay_values(n, period):
    """A signal of amplitude 3 that changes from each sample to the next."""
    t = np.arange(n) * (period / NS)
    return 3.0 * np.sin(2 * np.pi * 2.0 * t) + 0.25 * np.cos(2 * np.pi * 11.0 * t)


def write_replay_model(path, expression, ti, tf, ts):
    """The replay model as the model builder saves it, its log named by a
    workspace expression."""
    from model_files import editor_block, editor_link, write_model

    log = editor_block("from_workspace", 1, "log", 60, 60, 0, 1, expression=expression)
    y = editor_block("to_workspace", 2, "y", 420, 60, 1, 0)
    diff = editor_block("subtract", 3, "diff", 160, 160, 2, 1)
    gain = editor_block("poly1st", 4, "gain", 260, 160, 1, 1, coeffA=repr(ALPHA), coeffB="0")
    total = editor_block("add", 5, "total", 360, 160, 2, 1)
    held = editor_block("memory", 6, "held", 260, 260, 1, 1)
    f = editor_block("to_workspace", 7, "f", 460, 160, 1, 0)
    delta = editor_block("delta", 8, "delta", 160, 360, 1, 1)
    d = editor_block("to_workspace", 9, "d", 260, 360, 1, 0)
    links = [editor_link(log, y), editor_link(log, diff), editor_link(held, diff, 1), editor_link(diff, gain),
             editor_link(held, total), editor_link(gain, total, 1), editor_link(total, held), editor_link(total, f),
             editor_link(log, delta), editor_link(delta, d)]
    return write_model(path, [log, y, diff, gain, total, held, f, delta, d], links, ti, tf, ts)


def created_replay_model(ombrix, series, ti, tf, ts):
    """The replay model made with Model.create, the series handed over."""
    m = ombrix.Model()
    m.set(ti=ti, tf=tf, ts=ts)
    log = m.create("from_workspace", obj=series, name="log")
    diff = m.create("subtract", name="diff")
    gain = m.create("poly1st", name="gain", coeffA=ALPHA, coeffB=0.0)
    total = m.create("add", name="total")
    held = m.create("memory", name="held")
    delta = m.create("delta", name="delta")
    for a, b, port in [(log, m.create("to_workspace", name="y"), 0), (log, diff, 0), (held, diff, 1),
                       (diff, gain, 0), (held, total, 0), (gain, total, 1), (total, held, 0),
                       (total, m.create("to_workspace", name="f"), 0), (log, delta, 0),
                       (delta, m.create("to_workspace", name="d"), 0)]:
        m.link(a, b, 0, port)
    return m


def replay_oracle(values, stride):
    """What the replay model gives when step k plays sample stride * k: y, f
    (scipy's lfilter from rest) and d."""
    from scipy.signal import lfilter

    played = np.asarray(values, dtype=float)[::stride]
    delta = np.concatenate([played[:1], np.diff(played)])
    return played, lfilter([ALPHA], [1.0, ALPHA - 1.0], played), delta


# The log the window's replay row binds: 100 Hz at Unix time.
WINDOW_LOG = {"base": "unix", "rate": "100Hz", "seed": 11, "samples": 1500}


def window_log():
    """(stamps in ns, values) of the window's replay log."""
    period = PERIODS[WINDOW_LOG["rate"]]
    ns = stamps(first_stamp(BASES[WINDOW_LOG["base"]], WINDOW_LOG["seed"]), period, WINDOW_LOG["samples"])
    return ns, replay_values(WINDOW_LOG["samples"], period)


def bind_window_log(namespace, ombrix, name="recorded_log"):
    """Binds the window's replay log into `namespace` as a series."""
    ns, values = window_log()
    namespace[name] = ombrix.TimeSeries(seconds(ns), values.tolist())
    return namespace[name]
