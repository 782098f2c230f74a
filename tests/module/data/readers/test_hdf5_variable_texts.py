"""Variable-length HDF5 texts: h5py writes them, then the test damages the
file byte-wise, in the dataset's records (length, global heap address and
object index per element) or in the global heap collection ("GCOL") they point
into. Each damaged file is loaded in a child interpreter with a time limit and
a 4 GB address-space cap: the load raises a Python error naming the file and
the dataset, and the interpreter lives and still loads the file's other data.
Sound files load as h5py reads them."""
import json
import os
import resource
import struct
import subprocess
import sys

import h5py
import numpy as np
import pytest

ROWS = 5000
DATASET = "many"
HANG_GUARD = 120
ADDRESS_SPACE = 4 << 30
# The address sanitizer reserves far more address space than it uses, so under it the cap is left off.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
# One element's record in the dataset: sequence length, heap collection address, object index.
RECORD = struct.Struct("<IQI")
# A heap collection: "GCOL", version, 3 reserved bytes, its size; then its objects, each with
# index, reference count, 4 reserved bytes and size before its data, padded to 8 bytes.
COLLECTION_HEADER = 16
OBJECT = struct.Struct("<HHIQ")


NUMBERS = np.arange(10.0)


def write_texts(path, texts):
    with h5py.File(path, "w") as f:
        f.create_dataset(DATASET, data=np.array(texts, dtype=object).reshape(-1, 1), dtype=h5py.string_dtype())
        f.create_dataset("value", data=NUMBERS)
    with h5py.File(path, "r") as f:
        return f[DATASET].id.get_offset()


def records(data, offset):
    """(record offset, length, address, index) of every element, each address at a "GCOL"."""
    out = []
    for i in range(ROWS):
        at = offset + i * RECORD.size
        length, address, index = RECORD.unpack_from(data, at)
        assert data[address:address + 4] == b"GCOL", (i, address)
        out.append((at, length, address, index))
    return out


def heap_objects(data, address):
    """(object offset, index, size) of every object of the collection at address."""
    (size,) = struct.unpack_from("<Q", data, address + 8)
    out, at, end = [], address + COLLECTION_HEADER, address + size
    while at + OBJECT.size <= end:
        index, _, _, length = OBJECT.unpack_from(data, at)
        if index == 0:
            break  # the free space, last
        out.append((at, index, length))
        at += OBJECT.size + (length + 7) // 8 * 8
    return out


def damage_record_index(data, offset):
    for i, (at, length, address, _) in enumerate(records(data, offset)):
        if i % 7 == 0:
            RECORD.pack_into(data, at, length, address, 0xFFFF)


def damage_record_length(data, offset):
    at, _, address, index = records(data, offset)[100]
    RECORD.pack_into(data, at, 0x7FFFFFFF, address, index)


def damage_object_size(data, offset):
    address = records(data, offset)[0][2]
    at, index, _ = heap_objects(data, address)[3]
    OBJECT.pack_into(data, at, index, 1, 0, 0x7FFFFFFF)


LOAD = """
import json, ombrix
c = ombrix.Container(path={path!r})
try:
    s = c.{name}
    s.load()
    print("loaded", json.dumps([s.xdata.to_list(), s.ydata.to_list()]))
except Exception as e:
    print("error:", e)
c.value.load()
print("then", json.dumps(c.value.ydata.to_list()))
print("alive")
"""


def bounded():
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def load_in_child(path, home):
    env = dict(os.environ, HOME=str(home))
    try:
        return subprocess.run([sys.executable, "-c", LOAD.format(path=str(path), name=DATASET)], env=env,
                              capture_output=True, text=True, timeout=HANG_GUARD, preexec_fn=bounded)
    except subprocess.TimeoutExpired:
        pytest.fail("the child interpreter hangs")


@pytest.mark.parametrize("damage", [damage_record_index, damage_record_length, damage_object_size])
def test_damaged_texts_raise_on_load(tmp_path, temp_home, damage):
    path = tmp_path / "damaged.h5"
    offset = write_texts(path, [f"s{i}" for i in range(ROWS)])
    data = bytearray(path.read_bytes())
    damage(data, offset)
    path.write_bytes(bytes(data))
    result = load_in_child(path, temp_home)
    assert result.returncode == 0, result.stderr[-2000:]
    assert f"error: Dataset '/{DATASET}/' of file '{path}'" in result.stdout, result.stdout[:500]
    # The file's other data still loads.
    assert result.stdout.endswith(f"then {json.dumps(NUMBERS.tolist())}\nalive\n"), result.stdout[-500:]


TEXTS = {
    "blocks": [f"s{i % 7}" for i in range(ROWS)],
    "unicode and empty": ["", "ümlaut", "日本", "", "a b\tc"] * 1000,
    "long": ["x" * 100_000, "y", "x" * 100_000, "z" * 70_000] * 1250,
}


@pytest.mark.parametrize("name", list(TEXTS))
def test_sound_texts_load_as_h5py_reads_them(tmp_path, temp_home, name):
    path = tmp_path / "texts.h5"
    write_texts(path, TEXTS[name])
    with h5py.File(path, "r") as f:
        texts = [t.decode() for t in f[DATASET][:, 0]]
    lines = load_in_child(path, temp_home).stdout.splitlines()
    assert lines[-1] == "alive" and lines[0].startswith("loaded "), lines[0][:500]
    x, y = json.loads(lines[0].removeprefix("loaded "))
    assert x == list(range(len(texts)))
    # One tag number per distinct text, the same for the same text.
    number = {}
    for text, value in zip(texts, y, strict=True):
        assert number.setdefault(text, value) == value, text
    assert len(set(number.values())) == len(number)
