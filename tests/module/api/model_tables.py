"""Model files with lookup tables and workspace inputs, written the way the
model builder saves them (every parameter a text), the workspace series that
the workspace inputs read, and what each model must give. Shared by the
module's tests and the window's, so both judge the same files.

A case is (label, file name, refusal): the refusal is the text of the
ValueError that validate and run raise (the window shows it with a final
period), or None for a model that runs."""
import functools
import math
import pathlib

import numpy as np

from model_files import editor_block, editor_link, write_model

PROPERTIES = "Invalid properties value"
ASCENDING = "must be finite and strictly ascending"

# lut1d: time -> table "by_temperature" -> y, the input recorded as u, over
# inputs below, inside and above the breakpoints.
LUT1D_TIMES = (-1.0, 3.5, 0.125)
LUT1D_CASES = [
    # (label, bp1, out, refusal)
    ("ascending", "[0, 0.5, 2, 3]", "[10, 20, 25, 40]", None),
    ("one breakpoint", "[1]", "[7]", None),
    ("descending", "[2, 1, 0]", "[40, 20, 10]",
     f"{PROPERTIES}: lut1d 'by_temperature': Breakpoints {ASCENDING} (value 1 is 1)"),
    ("out of order", "[1, 0, 2]", "[20, 10, 40]",
     f"{PROPERTIES}: lut1d 'by_temperature': Breakpoints {ASCENDING} (value 1 is 0)"),
    ("repeated", "[0, 1, 1, 2]", "[10, 20, 30, 40]",
     f"{PROPERTIES}: lut1d 'by_temperature': Breakpoints {ASCENDING} (value 2 is 1)"),
    ("nan", "[0, nan, 2]", "[10, 20, 40]",
     f"{PROPERTIES}: lut1d 'by_temperature': Breakpoints {ASCENDING} (value 1 is nan)"),
    ("nan by expression", "[0, 1, float('nan')]", "[10, 20, 40]",
     f"{PROPERTIES}: lut1d 'by_temperature': Breakpoints {ASCENDING} (value 2 is nan)"),
    ("sizes", "[0, 1, 2]", "[10, 20]", "Dimensions mismatch"),
    ("sizes and descending", "[2, 1, 0]", "[10, 20]", "Dimensions mismatch"),
]

# lut2d: time along the rows, a sine along the columns -> table
# "by_altitude" -> y; the inputs recorded as u and v.
LUT2D_TIMES = (-0.5, 3.0, 0.0625)
LUT2D_ROWS = "[0, 1, 2.5]"
LUT2D_COLUMNS = "[-0.75, -0.25, 0.5, 0.9]"
LUT2D_OUT = "[[1, 2, 3, 4], [5, 7, 6, 8], [9, 10, 12, 11]]"
LUT2D_CASES = [
    # (label, bp1, bp2, out, refusal)
    ("ascending", LUT2D_ROWS, LUT2D_COLUMNS, LUT2D_OUT, None),
    ("one row", "[1]", LUT2D_COLUMNS, "[[1, 2, 3, 4]]", None),
    ("rows descending", "[2.5, 1, 0]", LUT2D_COLUMNS, LUT2D_OUT,
     f"{PROPERTIES}: lut2d 'by_altitude': Breakpoints 1 (rows) {ASCENDING} (value 1 is 1)"),
    ("columns out of order", LUT2D_ROWS, "[-0.75, 0.5, -0.25, 0.9]", LUT2D_OUT,
     f"{PROPERTIES}: lut2d 'by_altitude': Breakpoints 2 (columns) {ASCENDING} (value 2 is -0.25)"),
    ("nan column", LUT2D_ROWS, "[-0.75, -0.25, nan, 0.9]", LUT2D_OUT,
     f"{PROPERTIES}: lut2d 'by_altitude': Breakpoints 2 (columns) {ASCENDING} (value 2 is nan)"),
    ("sizes", LUT2D_ROWS, "[-0.75, 0.5, 0.9]", LUT2D_OUT, "Dimensions mismatch"),
]

# from_workspace "recorded" -> y, reading a series of the workspace.
WORKSPACE_TIMES = (0.0, 0.5, 0.05)
# Sample times away from the step times, so the hold never rests on a rounding.
WORKSPACE_SERIES = {
    # name: (times, values, refusal)
    "ws_increasing": ([0.02, 0.13, 0.21, 0.33, 0.41], [1, 2, 3, 4, 5], None),
    "ws_equal_neighbours": ([0.02, 0.13, 0.13, 0.33, 0.33, 0.41], [1, 2, 3, 4, 5, 6], None),
    "ws_one_out_of_order": ([0.0, 0.1, 0.2, 0.15, 0.3, 0.4], [0, 1, 2, 3, 4, 5], "index 3 is 0.15"),
    "ws_reversed": ([0.42, 0.33, 0.21, 0.13, 0.02], [1, 2, 3, 4, 5], "index 1 is 0.33"),
    "ws_nan": ([0.02, 0.13, math.nan, 0.33], [1, 2, 3, 4], "index 2 is nan"),
}

def _file_name(kind, label):
    return f"{kind}_{label.replace(' ', '_')}.txt"


def _lut1d_model(path, bp1, out):
    time = editor_block("time", 1, "time1", 60, 60, 0, 1)
    lut = editor_block("lut1d", 2, "by_temperature", 240, 60, 1, 1, bp1=bp1, out=out)
    y = editor_block("to_workspace", 3, "y", 420, 60, 1, 0)
    u = editor_block("to_workspace", 4, "u", 240, 160, 1, 0)
    write_model(path, [time, lut, y, u], [editor_link(time, lut), editor_link(lut, y), editor_link(time, u)],
                *LUT1D_TIMES)


def _lut2d_model(path, bp1, bp2, out):
    time = editor_block("time", 1, "time1", 60, 60, 0, 1)
    sine = editor_block("sinewave", 2, "sinewave1", 60, 160, 0, 1, frequency="0.3", phase="20")
    lut = editor_block("lut2d", 3, "by_altitude", 240, 100, 2, 1, bp1=bp1, bp2=bp2, out=out)
    y = editor_block("to_workspace", 4, "y", 420, 100, 1, 0)
    u = editor_block("to_workspace", 5, "u", 240, 220, 1, 0)
    v = editor_block("to_workspace", 6, "v", 240, 300, 1, 0)
    links = [editor_link(time, lut), editor_link(sine, lut, 1), editor_link(lut, y), editor_link(time, u),
             editor_link(sine, v)]
    write_model(path, [time, sine, lut, y, u, v], links, *LUT2D_TIMES)


def _workspace_model(path, expression):
    source = editor_block("from_workspace", 1, "recorded", 60, 60, 0, 1, expression=expression)
    y = editor_block("to_workspace", 2, "y", 240, 60, 1, 0)
    write_model(path, [source, y], [editor_link(source, y)], *WORKSPACE_TIMES)


def _workspace_refusal(detail):
    return f"{PROPERTIES}: from_workspace 'recorded': sample times must not decrease ({detail})"


def _cases():
    """[(label, file name, refusal, writer of the file at a path)]."""
    cases = []
    for label, bp1, out, refusal in LUT1D_CASES:
        write = functools.partial(_lut1d_model, bp1=bp1, out=out)
        cases.append((f"lut1d {label}", _file_name("lut1d", label), refusal, write))
    for label, bp1, bp2, out, refusal in LUT2D_CASES:
        write = functools.partial(_lut2d_model, bp1=bp1, bp2=bp2, out=out)
        cases.append((f"lut2d {label}", _file_name("lut2d", label), refusal, write))
    for name, (_, _, detail) in WORKSPACE_SERIES.items():
        write = functools.partial(_workspace_model, expression=name)
        cases.append((f"from_workspace {name}", _file_name("workspace", name), detail and _workspace_refusal(detail),
                      write))
    return cases


# (label, file name, refusal) of every case.
CASES = [(label, name, refusal) for label, name, refusal, _ in _cases()]


def write_cases(folder):
    """Writes every case's model file into `folder`; [(label, path, refusal)]."""
    written = []
    for label, name, refusal, write in _cases():
        path = pathlib.Path(folder) / name
        write(path)
        written.append((label, str(path), refusal))
    return written


def bind_workspace(namespace, ombrix):
    """Binds the series the workspace inputs read into `namespace` (the
    __main__ of the process that runs the models): series made in Python,
    which may go back in time or hold a NaN time."""
    for name, (times, values, _) in WORKSPACE_SERIES.items():
        namespace[name] = ombrix.TimeSeries([float(t) for t in times], [float(v) for v in values])


def step_times(times):
    ti, tf, ts = times
    return ti + np.arange(int(math.floor((tf - ti) / ts * (1 + 4 * np.finfo(float).eps))) + 1) * ts


def held(times, values, t):
    """What a workspace input plays at step times t: the last sample at or
    before t (the last of equal times), the first before the series starts."""
    at = np.searchsorted(np.asarray(times, float), t, side="right") - 1
    return np.asarray(values, float)[np.maximum(at, 0)]
