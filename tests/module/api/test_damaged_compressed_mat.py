"""Compressed MAT files damaged by one flipped bit in a compressed element's
data (after its 8-byte tag), one file per bit: scipy.io.savemat's top-level
variables and a structure's fields at every 53rd byte, and at every 7th byte a
hand-made variable that the library reads from a retyped copy. Where
scipy.io.loadmat refuses the file, opening or loading it here fails with an
error naming the file, or (a damaged header) the variable is not listed and a
notice names the file; every other variable loads what scipy reads from the
sound file, and no load ever gives other values. A child rewriting a
compressed file in place races loads here: each gives one version's values or
an error naming the file, also when every element moves with each rewrite."""
import io
import os
import re
import struct
import subprocess
import sys

import numpy as np
import pytest
import scipy.io

import hand_made_mat as hm
from module_api_support import om, session_home  # noqa: F401  (fixtures)

STEP = 53


def sound_file():
    i = np.arange(4000)
    variables = {
        "a": (1000.0 + i).reshape(1, -1),
        "b": ((i * 37) % 2001 - 1000).astype(np.int16).reshape(1, -1),
        "m": np.stack([np.sin(i[:600] / 50.0), np.cos(i[:600] / 70.0), i[:600] * 0.25], axis=1),
        "s": {"f": (i * 0.5).reshape(1, -1), "g": ((i * 11) % 5003).astype(np.int32).reshape(1, -1),
              "inner": {"v": (np.sqrt(i[:900]) * 3.0).reshape(1, -1)}},
        "z": np.arange(10, dtype=np.uint8).reshape(1, -1),
    }
    out = io.BytesIO()
    scipy.io.savemat(out, variables, do_compression=True)
    return out.getvalue()


def elements(data):
    """(start of its data, byte count) of each top-level element."""
    out, position = [], 128
    while position + 8 <= len(data):
        kind, count = struct.unpack_from("<II", data, position)
        assert kind == hm.MI_COMPRESSED
        out.append((position + 8, count))
        position += 8 + count
    return out


def entries(name, value):
    """The series a variable gives here, by full name: a vector whole, a
    matrix's vector c (its column c, or row c when it is wider), a structure
    its fields, a text none."""
    if value.dtype.names:
        out = {}
        for field in value.dtype.names:
            out.update(entries(f"{name}.{field}", value[field][0, 0]))
        return out
    if value.dtype.kind not in "biuf":
        return {}  # a text: no series
    d0, d1 = value.shape
    flat = value.flatten(order="F").astype(float)
    vector = [flat[c * d0:(c + 1) * d0] if d0 >= d1 else flat[c::d0] for c in range(min(d0, d1))]
    out = {name: vector[0]}
    if (d0 > 5 and d1 != 1) or (d1 > 5 and d0 != 1):
        out.update({f"{name}.index_{c:03d}": v for c, v in enumerate(vector)})
    return out


def peer(data):
    """scipy's series of a file, or None when it refuses it."""
    try:
        read = scipy.io.loadmat(io.BytesIO(data))
    except Exception:  # noqa: BLE001  (any refusal)
        return None
    out = {}
    for name, value in read.items():
        if not name.startswith("__"):
            out.update(entries(name, value))
    return out


SOUND = sound_file()
ELEMENTS = elements(SOUND)
NAMES = ["a", "b", "m", "s", "z"]  # in file order
SOUND_SERIES = peer(SOUND)
CASES = [(NAMES[e], offset) for e, (_, count) in enumerate(ELEMENTS) for offset in range(0, count, STEP)]


def leaves(node, prefix=""):
    out = []
    for name in vars(node):
        full = f"{prefix}{name}"
        child = node[name]
        out.append((full, child))
        out += leaves(child, f"{full}.")
    return out


def in_element(full_name, element):
    return full_name == element or full_name.startswith(element + ".")


def flipped(sound, start, offset):
    data = bytearray(sound)
    data[start + offset] ^= 1 << (offset // STEP % 8)
    return bytes(data)


def check_damaged(om, capsys, path, data, element, sound_series):  # noqa: F811
    """Opens the damaged file and loads every variable: see the top."""
    path.write_bytes(data)
    theirs = peer(data)
    named = f"'{path}'"
    capsys.readouterr()
    try:
        c = om.Container(path=str(path))
    except Exception as error:  # noqa: BLE001
        assert theirs is None and named in str(error)
        return
    printed = capsys.readouterr().out
    want = theirs if theirs is not None else sound_series
    listed = dict(leaves(c))
    # Only the damaged element's variables may be left out.
    unlisted = [n for n in want if n not in listed]
    assert all(theirs is None and in_element(n, element) for n in unlisted), unlisted
    noticed = unlisted and f"File {named}" in printed
    refused = []
    for name, series in listed.items():
        if name not in want and vars(series):
            continue  # a structure, which holds no samples of its own
        try:
            series.load()
        except Exception as error:  # noqa: BLE001
            assert named in str(error), (name, str(error))
            refused.append(name)
            continue
        # A name that the file does not hold (a damaged header's) never loads.
        assert name in want, name
        np.testing.assert_array_equal(np.array([y for _, y in series]), want[name], err_msg=name)
    if theirs is None:
        assert refused or noticed
        assert all(in_element(n, element) or n not in want for n in refused), refused


@pytest.mark.parametrize("element, offset", CASES, ids=[f"{e}-{o:05d}" for e, o in CASES])
def test_a_flipped_bit_never_loads_as_values(om, tmp_path, capsys, element, offset):  # noqa: F811
    start, _ = ELEMENTS[NAMES.index(element)]
    check_damaged(om, capsys, tmp_path / "damaged.mat", flipped(SOUND, start, offset), element, SOUND_SERIES)


# A variable whose dimensions are stored as miUINT32, which the library reads
# from a copy with the tag retyped, before a sound one: the copy never carries
# its damaged data under a fresh checksum.
RETYPED = hm.mat_file(hm.compressed(hm.matrix("first", [float(v) for v in range(300)], dims_kind=hm.MI_UINT32)),
                      hm.compressed(hm.matrix("speed", [v * 0.5 for v in range(200)])))
RETYPED_ELEMENTS = elements(RETYPED)
RETYPED_OFFSETS = range(0, RETYPED_ELEMENTS[0][1], 7)


@pytest.mark.parametrize("offset", RETYPED_OFFSETS)
def test_a_flipped_bit_in_a_retyped_variable_never_loads_as_values(om, tmp_path, capsys, offset):  # noqa: F811
    data = flipped(RETYPED, RETYPED_ELEMENTS[0][0], offset)
    check_damaged(om, capsys, tmp_path / "retyped.mat", data, "first", peer(RETYPED))


# Two versions of one file whose elements have the same sizes: random int32
# numbers, which zlib stores as they are (the second version is the first
# seed's whose elements come out as long as the first's), so that a rewrite
# changes the numbers and no variable's header.
RACE_ROWS = 20000


def race_version(seed):
    rng = np.random.default_rng(seed)
    numbers = {"a": rng.integers(-2**31, 2**31, RACE_ROWS, dtype=np.int32).reshape(1, -1),
               "s": {"f": rng.integers(-2**31, 2**31, RACE_ROWS // 4, dtype=np.int32).reshape(1, -1)}}
    out = io.BytesIO()
    scipy.io.savemat(out, numbers, do_compression=True)
    return out.getvalue(), {"a": numbers["a"].ravel().astype(float), "s.f": numbers["s"]["f"].ravel().astype(float)}


# The child's writing of a version over the file in place: from its start, in
# blocks, then cut to the version's length.
WRITE_OVER = """
import os, sys
def write_over(path, data, block):
    with open(path, "r+b") as f:
        for at in range(0, len(data), block):
            f.write(data[at:at + block])
            f.flush()
        f.truncate()
"""

# Writes the versions in turn, without pause, until the stop file exists.
REWRITER = WRITE_OVER + """
path, stop, first, second = sys.argv[1:]
versions = [open(first, "rb").read(), open(second, "rb").read()]
k = 0
while not os.path.exists(stop):
    write_over(path, versions[k % 2], 4096)
    k += 1
    if k == 2:
        open(stop + ".ready", "w").close()
"""

# Writes the next version for each byte on its input, until that ends.
PACED_REWRITER = WRITE_OVER + """
path, first, second = sys.argv[1:]
versions = [open(first, "rb").read(), open(second, "rb").read()]
k = 0
while sys.stdin.buffer.read(1):
    write_over(path, versions[k % 2], 1 << 16)
    k += 1
"""


def versions_at(tmp_path, first, second):
    """The two versions' files, for the child."""
    (tmp_path / "first.mat").write_bytes(first)
    (tmp_path / "second.mat").write_bytes(second)
    return [str(tmp_path / "first.mat"), str(tmp_path / "second.mat")]


def find(container, full_name):
    """The series of that name, or None when it is not listed."""
    node = container
    for part in full_name.split("."):
        if part not in vars(node):
            return None
        node = node[part]
    return node


def test_loads_racing_a_rewrite_in_place_give_one_version_or_name_the_file(om, tmp_path, capsys):  # noqa: F811
    first, first_values = race_version(1)
    sizes = [count for _, count in elements(first)]
    second, second_values = next(v for v in map(race_version, range(2, 1000))
                                 if [count for _, count in elements(v[0])] == sizes)
    path = tmp_path / "rewritten.mat"
    path.write_bytes(first)
    stop = tmp_path / "stop"
    named = f"'{path}'"
    child = subprocess.Popen([sys.executable, "-c", REWRITER, str(path), str(stop),
                              *versions_at(tmp_path, first, second)])
    outcomes = {"first": 0, "second": 0, "refused": 0}
    try:
        while not (tmp_path / "stop.ready").exists():
            assert child.poll() is None
        for k in range(400):
            name = "a" if k % 2 == 0 else "s.f"
            capsys.readouterr()
            try:
                container = om.Container(path=str(path))
            except Exception as error:  # noqa: BLE001
                assert named in str(error), str(error)
                outcomes["refused"] += 1
                continue
            series = find(container, name)
            if series is None:
                # Its header read while it was written: left out, with a notice.
                assert f"File {named}" in capsys.readouterr().out
                outcomes["refused"] += 1
                continue
            try:
                series.load()
            except Exception as error:  # noqa: BLE001
                assert named in str(error), str(error)
                outcomes["refused"] += 1
                continue
            got = np.array([y for _, y in series])
            if np.array_equal(got, first_values[name]):
                outcomes["first"] += 1
            else:
                np.testing.assert_array_equal(got, second_values[name], err_msg=f"load {k} of {name}")
                outcomes["second"] += 1
    finally:
        stop.touch()
        child.wait(timeout=60)
    assert sum(outcomes.values()) == 400


# Two versions of 40 series of 20,000 doubles whose compressed elements all
# change length with each rewrite: random numbers, and other random numbers
# rounded to quarters (far shorter once deflated). As top-level vectors, or as
# the fields of 20 structures of 2.
MOVING_SERIES = 40
MOVING_FIELDS = 2
MOVING_ROWS = 20000
# Containers opened on the first version, each of which loads every series once.
MOVING_CONTAINERS = 10


def moving_version(seed, quantum, structured):
    """The file's bytes and scipy's series of it."""
    rng = np.random.default_rng(seed)
    numbers = [rng.standard_normal(MOVING_ROWS) for _ in range(MOVING_SERIES)]
    if quantum:
        numbers = [np.round(v / quantum) * quantum for v in numbers]
    if structured:
        variables = {f"s{k:02d}": {f"f{j}": numbers[k * MOVING_FIELDS + j].reshape(1, -1) for j in range(MOVING_FIELDS)}
                     for k in range(MOVING_SERIES // MOVING_FIELDS)}
    else:
        variables = {f"v{k:02d}": v.reshape(1, -1) for k, v in enumerate(numbers)}
    out = io.BytesIO()
    scipy.io.savemat(out, variables, do_compression=True)
    return out.getvalue(), peer(out.getvalue())


@pytest.mark.parametrize("structured", [False, True], ids=["vectors", "structure_fields"])
def test_loads_racing_a_rewrite_that_moves_every_element_give_one_version_or_name_the_file(om, tmp_path,  # noqa: F811
                                                                                            structured):
    """Each load starts the child writing the next version, so that it races
    the listing again and the read that the load makes."""
    first, first_values = moving_version(3, 0, structured)
    second, second_values = moving_version(4, 0.25, structured)
    assert all(a != b for (_, a), (_, b) in zip(elements(first), elements(second), strict=True))
    path = tmp_path / "moving.mat"
    path.write_bytes(first)
    named = f"'{path}'"
    containers = [om.Container(path=str(path)) for _ in range(MOVING_CONTAINERS)]
    names = sorted(first_values)
    assert len(names) == MOVING_SERIES
    child = subprocess.Popen([sys.executable, "-c", PACED_REWRITER, str(path), *versions_at(tmp_path, first, second)],
                             stdin=subprocess.PIPE)
    outcomes = {"read": 0, "refused": 0}
    try:
        while containers:
            container = containers.pop()
            for name in names:
                series = find(container, name)
                child.stdin.write(b"w")
                child.stdin.flush()
                try:
                    series.load()
                except Exception as error:  # noqa: BLE001
                    assert named in str(error), (name, str(error))
                    outcomes["refused"] += 1
                    continue
                got = np.asarray(series)[:, 1]
                a, b = first_values[name], second_values[name]
                assert len(got) == MOVING_ROWS, name
                # Each sample of one version or the other: a file torn while
                # it was read may mix them, never take another series' numbers.
                neither = np.flatnonzero((got != a) & (got != b))
                assert neither.size == 0, (name, neither[:5], got[neither[:5]])
                outcomes["read"] += 1
    finally:
        child.stdin.close()
        child.wait(timeout=60)
    assert sum(outcomes.values()) == MOVING_CONTAINERS * MOVING_SERIES
    assert outcomes["read"] > 0


# A version written over the file in place that keeps the size and time of the
# one listed again before it, so that its stamp is that one's: the listing's
# places now hold other variables (another name, other dimensions, another
# class, a structure's fields in another order), each as long as the one
# listed there. A load finds so, lists the file again and loads the variable
# where it is now, or names the file when it is no longer a series there.
# Names of miUTF8 and dimensions of miUINT32, read through the retyped copy,
# pass the check as the values they stand for.
MI_UINT16, CLASS_CHAR, CLASS_UINT16 = 4, 4, 11


def codes(name, values, mat_class):
    """A 1 x N matrix of 16-bit codes: numbers, or the characters of a text."""
    body = hm.element(hm.MI_UINT32, struct.pack("<II", mat_class, 0))
    body += hm.element(hm.MI_INT32, struct.pack("<ii", 1, len(values)))
    body += hm.element(hm.MI_INT8, name.encode())
    body += hm.element(MI_UINT16, struct.pack(f"<{len(values)}H", *values))
    return hm.element(hm.MI_MATRIX, body)


def numbers(first, n=64):
    return [first + 0.5 * k for k in range(n)]


def stored(*matrices):
    return hm.mat_file(*(hm.compressed(m, level=0) for m in matrices))


LISTED = stored(
    hm.matrix("alpha", numbers(100), name_kind=hm.MI_UTF8),
    hm.matrix("bravo", numbers(200), dims_kind=hm.MI_UINT32),
    hm.matrix("delta", numbers(300)),
    hm.matrix("omega", numbers(400)),
    codes("kappa", range(500, 564), CLASS_UINT16),
    hm.matrix("s", dims=(1, 1), mat_class=hm.CLASS_STRUCT,
              fields=[("f", hm.matrix("", numbers(600))), ("g", hm.matrix("", numbers(700)))]),
    hm.matrix("zulu", numbers(800)))
MOVED = stored(
    hm.matrix("delta", numbers(1300)),
    hm.matrix("alpha", numbers(1100), name_kind=hm.MI_UTF8),
    hm.matrix("bravo", numbers(1200), dims_kind=hm.MI_UINT32),
    hm.matrix("omega", numbers(1400), dims=(2, 32)),
    codes("kappa", [ord(c) for c in ("kappa is a text now " * 4)[:64]], CLASS_CHAR),
    hm.matrix("s", dims=(1, 1), mat_class=hm.CLASS_STRUCT,
              fields=[("g", hm.matrix("", numbers(1700))), ("f", hm.matrix("", numbers(1600)))]),
    hm.matrix("zulu", numbers(1800)))
# (full name, what it loads from the moved version: None where it is no series
# there): what its listed place holds there differs in name, dimensions, class
# or a field's name.
MOVED_LOADS = [("alpha", "alpha"), ("bravo", "bravo"), ("delta", "delta"), ("omega", "omega"), ("kappa", None),
               ("s.f", "s.f"), ("s.g", "s.g")]


@pytest.mark.parametrize("listed_again", [False, True], ids=["as_opened", "listed_again"])
@pytest.mark.parametrize("full_name, now", MOVED_LOADS, ids=[name for name, _ in MOVED_LOADS])
def test_a_rewrite_keeping_the_stamp_that_moves_variables_is_listed_again(om, tmp_path, full_name, now,  # noqa: F811
                                                                           listed_again):
    """The stamp kept is the one the container opened, or the one of a version
    listed again since."""
    assert [count for _, count in elements(LISTED)] == [count for _, count in elements(MOVED)]
    path = tmp_path / "moved.mat"
    path.write_bytes(LISTED)
    listed_at = path.stat().st_mtime_ns
    c = om.Container(path=str(path))
    if listed_again:
        os.utime(path, ns=(listed_at, listed_at + 10**9))
        listed_at = path.stat().st_mtime_ns
        first = c["zulu"]
        first.load()
        np.testing.assert_array_equal(np.asarray(first)[:, 1], numbers(800))
    # The other version over it, of the same size and time.
    with open(path, "r+b") as f:
        f.write(MOVED)
    os.utime(path, ns=(listed_at, listed_at))
    series = find(c, full_name)
    if now is None:
        with pytest.raises(Exception, match=re.escape(f"Variable '{full_name}' is no longer in file '{path}'")):
            series.load()
        return
    series.load()
    np.testing.assert_array_equal(np.asarray(series)[:, 1], peer(MOVED)[now])
