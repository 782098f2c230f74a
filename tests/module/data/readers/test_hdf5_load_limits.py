"""HDF5 loads that end quickly and cleanly, each in a child interpreter with a
fresh HOME (and, outside the sanitizer's build, an address-space cap; the time
limit guards against a hang, it times nothing):
- a text dataset whose read loops in the library fails with its message, and
  the same version of the file fails again without a second read (the log
  says so), while a changed version is read again;
- a sound dataset of 10^6 texts loads whole;
- a dataset that only a fill value fills, claiming more samples than the
  memory budget can hold, is refused with MemoryError before anything is
  allocated, and the file's other datasets load."""
import json
import os
import resource
import shutil
import subprocess
import sys

import h5py
import numpy as np
import pytest

from conftest import SOURCE, log_text

HANG_GUARD = 120
ADDRESS_SPACE = 4 << 30
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
REGRESSIONS = SOURCE / "tests" / "module" / "data" / "readers" / "regressions"
NUMBERS = np.arange(10.0)


def bounded():
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def run_child(code, home):
    env = dict(os.environ, HOME=str(home))
    try:
        result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                                timeout=HANG_GUARD, preexec_fn=bounded)
    except subprocess.TimeoutExpired:
        pytest.fail("the child interpreter hangs")
    assert result.returncode == 0, result.stderr[-2000:]
    return result.stdout


# Two loads of the dataset, two more through a second container of the same
# file, then two after the file's modification time has moved on.
LOAD_TWICE = """
import json, ombrix, os
def load_twice(c):
    for attempt in range(2):
        try:
            c.{name}.load()
            print("loaded")
        except Exception as e:
            print("error:", type(e).__name__, e)
for round in range(2):
    c = ombrix.Container(path={path!r})
    load_twice(c)
c.value.load()
print("then", json.dumps(c.value.ydata.to_list()))
print("touched")
info = os.stat({path!r})
os.utime({path!r}, ns=(info.st_atime_ns, info.st_mtime_ns + 1_000_000_000))
load_twice(ombrix.Container(path={path!r}))
"""


def write_spinning_texts(path):
    """The regression file: its text column's read loops inside the library."""
    shutil.copyfile(REGRESSIONS / "hdf5_slow.h5", path)
    with h5py.File(path, "r") as f:
        return "state", f["value"][:].tolist()


def write_long_claim(path):
    """A text whose record claims 2 GB of a heap object that holds a few bytes."""
    with h5py.File(path, "w") as f:
        f.create_dataset("state", data=np.array([f"s{i}" for i in range(200)], dtype=object).reshape(-1, 1),
                         dtype=h5py.string_dtype())
        f.create_dataset("value", data=NUMBERS)
    with h5py.File(path, "r") as f:
        offset = f["state"].id.get_offset()
    data = bytearray(path.read_bytes())
    data[offset + 16 * 50:offset + 16 * 50 + 4] = (0x7FFFFFFF).to_bytes(4, "little")
    path.write_bytes(bytes(data))
    return "state", NUMBERS.tolist()


@pytest.mark.parametrize("write", [write_spinning_texts, write_long_claim])
def test_damaged_texts_fail_once_per_file_version(tmp_path, temp_home, write):
    path = tmp_path / "damaged.h5"
    name, numbers = write(path)
    lines = run_child(LOAD_TWICE.format(path=str(path), name=name), temp_home).splitlines()
    message = f"Dataset '/{name}/' of file '{path}'"
    errors = [line for line in lines if line.startswith("error:")]
    assert len(errors) == 6 and all(message in e for e in errors), lines
    # Every later load gives the first load's message.
    assert len(set(errors)) == 1, errors
    assert f"then {json.dumps(numbers)}" in lines, lines
    # Read once per version of the file: the first load of each version.
    skipped = f"HDF5 read of '/{name}/' in '{path}' failed before on this version of the file; not read again"
    log = log_text(temp_home)
    assert log.count(skipped) == 3 + 1, log[-3000:]
    assert log.index(skipped) > log.index(message)


def test_replaced_file_is_read_again(tmp_path, temp_home):
    """A sound file moved into the damaged one's place, same size and time: read, not refused."""
    path = tmp_path / "texts.h5"
    write_long_claim(path)
    sound = tmp_path / "sound.h5"
    sound.write_bytes(path.read_bytes())
    with h5py.File(sound, "r") as f:
        offset = f["state"].id.get_offset()
    data = bytearray(sound.read_bytes())
    # The claim put back to the text's own length ("s50": 3 bytes).
    data[offset + 16 * 50:offset + 16 * 50 + 4] = (3).to_bytes(4, "little")
    sound.write_bytes(bytes(data))
    stat = path.stat()
    os.utime(sound, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    code = f"""
import ombrix, os
path = {str(path)!r}
c = ombrix.Container(path=path)
try:
    c.state.load()
    print("loaded")
except Exception as e:
    print("error:", e)
os.replace({str(sound)!r}, path)
c = ombrix.Container(path=path)
c.state.load()
print("then", len(c.state.ydata.to_list()))
"""
    lines = run_child(code, temp_home).splitlines()
    assert lines[0].startswith("error: Dataset '/state/'"), lines
    assert lines[-1] == "then 200", lines


def test_million_texts_load(tmp_path, temp_home):
    rows = 10**6
    texts = np.array([f"state {i % 1000}" for i in range(rows)], dtype=object)
    path = tmp_path / "many.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("many", data=texts.reshape(-1, 1), dtype=h5py.string_dtype())
    code = f"""
import json, ombrix
c = ombrix.Container(path={str(path)!r})
c.many.load()
y = c.many.ydata.to_list()
print(json.dumps([len(c.many.xdata.to_list()), y[:2000]]))
"""
    count, first = json.loads(run_child(code, temp_home).splitlines()[-1])
    assert count == rows
    # One tag number per distinct text, the same for the same text.
    number = {}
    for text, value in zip(texts[:2000], first, strict=True):
        assert number.setdefault(text, value) == value, text
    assert len(set(number.values())) == 1000


def beyond_memory():
    """A sample count whose doubles exceed this machine's memory, so any budget."""
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    return 1 << (memory // 8).bit_length()


FILL = [
    ("float64", "f8", 2**40, 1.5),
    ("int16", "i2", 2**40, 7),
    ("uint64", "u8", 2**40, 3),
    ("float64_beyond_memory", "f8", beyond_memory(), 1.5),
    ("fixed_text", "S4", 2**40, b"ON"),
    ("variable_text", h5py.string_dtype(), 2**40, None),
]

LOAD_BIG = """
import json, ombrix
c = ombrix.Container(path={path!r})
try:
    c.big.load()
    print("loaded")
except MemoryError as e:
    print("MemoryError:", e)
except Exception as e:
    print("other:", type(e).__name__, e)
c.value.load()
print("then", json.dumps(c.value.ydata.to_list()))
"""


@pytest.mark.parametrize("name,dtype,count,fill", FILL, ids=[c[0] for c in FILL])
def test_fill_value_beyond_budget_is_refused(tmp_path, temp_home, name, dtype, count, fill):
    path = tmp_path / "fill.h5"
    text = dtype in ("S4",) or not isinstance(dtype, str)
    with h5py.File(path, "w") as f:
        shape = (count, 1) if text else (count,)
        f.create_dataset("big", shape=shape, dtype=dtype, fillvalue=fill)
        f.create_dataset("value", data=NUMBERS)
    assert path.stat().st_size < 10_000
    lines = run_child(LOAD_BIG.format(path=str(path)), temp_home).splitlines()
    want = f"MemoryError: Dataset '/big/' of file '{path}' ({count} samples) needs "
    assert lines[0].startswith(want) and "more than the memory budget of" in lines[0], lines
    assert lines[-1] == f"then {json.dumps(NUMBERS.tolist())}", lines


@pytest.mark.skipif(SANITIZED, reason="the address-space cap is off under the sanitizer")
def test_failed_allocation_is_memory_error(tmp_path, temp_home):
    """Within the budget of most machines, beyond the child's address space."""
    path = tmp_path / "fill.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("big", shape=(ADDRESS_SPACE // 8 * 2,), dtype="f8", fillvalue=1.5)
        f.create_dataset("value", data=NUMBERS)
    lines = run_child(LOAD_BIG.format(path=str(path)), temp_home).splitlines()
    assert lines[0].startswith("MemoryError"), lines
    assert lines[-1] == f"then {json.dumps(NUMBERS.tolist())}", lines
