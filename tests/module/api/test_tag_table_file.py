"""The user's tag table survives a process whose first load numbers texts: the
file's numbers are used for the sources it names, and writing it back keeps
every line it held and adds only the new pairs. Each case runs in a child
interpreter with a fresh HOME whose selected preset names the table."""
import json
import pathlib
import sys

import h5py
import numpy as np
import pytest

from module_api_support import run_python

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "fixtures" / "writers"))
import ardupilot  # noqa: E402

TABLE = ("Source\tValue\tTag\n"
         "state\t1\tON\n"
         "state\t0\tOFF\n"
         "gear\t0\tPARK\n"
         "gear\t1\tDRIVE\n"
         "gear\t2\tNEUTRAL\ta note of the user\n")
STATES = ["ON", "OFF", "ON", "STANDBY", "OFF"]
# The file's numbers, and the first free one for the new text.
WANTED = [1.0, 0.0, 1.0, 2.0, 0.0]


def csv_column(folder):
    path = folder / "states.csv"
    path.write_text("t,state\n" + "".join(f"{i},{s}\n" for i, s in enumerate(STATES)))
    return path, ["state"]


def hdf5_fixed(folder):
    path = folder / "states.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("state", data=np.array([[s.encode()] for s in STATES], dtype="S8"))
    return path, ["state"]


def hdf5_variable(folder):
    path = folder / "states_vlen.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("state", data=np.array([[s] for s in STATES], dtype=object), dtype=h5py.string_dtype())
    return path, ["state"]


def dataflash(folder):
    path = folder / "states.bin"
    fmt = (0x90, "STAT", "QN", "TimeUS,state")
    recs = [(0x90, [1_000_000 + 1000 * k, s.encode()]) for k, s in enumerate(STATES)]
    path.write_bytes(ardupilot.binary(recs, extra_formats=[fmt]))
    read = ardupilot._read_bin(path)["STAT.state"]["y"]
    assert read == STATES
    return path, ["STAT", "state"]


CHILD = """
import json, sys, ombrix
c = ombrix.Container(path=sys.argv[1])
s = c
for part in json.loads(sys.argv[2]):
    s = s[part]
s.load()
ys = [y for _, y in s]
print(json.dumps({"y": ys, "tags": [s.tag(v) for v in ys], "main": s.get_main_name()}))
"""

LATER = """
import json, sys, ombrix
c = ombrix.Container(path=sys.argv[1])
s = c
for part in json.loads(sys.argv[2]):
    s = s[part]
s.load()
print(json.dumps([s.tag(v) for _, v in s]))
"""


def run_child(code, home, path, parts):
    argv = f"import sys; sys.argv = ['child', {str(path)!r}, {json.dumps(parts)!r}]\n"
    result = run_python(argv + code, home)
    return json.loads(result.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("make", [csv_column, hdf5_fixed, hdf5_variable, dataflash],
                         ids=["csv", "hdf5_fixed", "hdf5_variable", "dataflash"])
def test_the_table_survives_the_first_load_of_a_process(tmp_path, make):
    home = tmp_path / "home"
    (home / ".ombrix").mkdir(parents=True)
    table = tmp_path / "tags.tsv"
    table.write_text(TABLE)
    (home / ".ombrix" / "config.dat").write_text(json.dumps(
        {"general": {"preset": "default"}, "presets": {"default": {"tags": str(table)}}}))
    path, parts = make(tmp_path)

    got = run_child(CHILD, home, path, parts)
    assert got["main"] == "state"
    assert got["y"] == WANTED
    assert got["tags"] == STATES
    # Every line as it was, then the one new pair.
    assert table.read_text() == TABLE + "state\t2\tSTANDBY\n"
    assert not list(tmp_path.glob("tags.tsv.tmp-*"))

    # A later process reads the same numbers; nothing is added twice.
    assert run_child(LATER, home, path, parts) == STATES
    assert table.read_text() == TABLE + "state\t2\tSTANDBY\n"
