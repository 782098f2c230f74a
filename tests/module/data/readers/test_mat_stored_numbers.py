"""Numbers of uncompressed MAT elements, which the reader reads and converts
itself: version 5 arrays of every numeric class in the writer's byte order
and in the other one (vectors, and the rows and columns of a matrix), and
version 4 matrices of every precision the format has, little- and big-endian.
Every series equals what scipy.io.loadmat reads from the same file."""
import re
import struct

import numpy as np
import pytest
import scipy.io

from written_while_loading import om  # noqa: F401  (fixture)

CLASSES = {  # numpy type: (array class, stored data type)
    "f8": (6, 9), "f4": (7, 7), "i1": (8, 1), "u1": (9, 2), "i2": (10, 3), "u2": (11, 4),
    "i4": (12, 5), "u4": (13, 6), "i8": (14, 12), "u8": (15, 13)}
# Version 4 precisions (the type's tens digit) and their numpy types.
PRECISIONS = {"f8": 0, "f4": 1, "i4": 2, "i2": 3, "u2": 4, "u1": 5}


def element(order, kind, data):
    return struct.pack(order + "II", kind, len(data)) + data + b"\0" * (-len(data) % 8)


def v5_matrix(order, name, values, stored_as=None):
    """A matrix of the class of values' type, its numbers stored as
    `stored_as` (a numpy type; by default the class's own)."""
    stored_as = np.dtype(stored_as or values.dtype).str[1:]
    array_class = CLASSES[values.dtype.str[1:]][0]
    body = element(order, 6, struct.pack(order + "II", array_class, 0))
    body += element(order, 5, struct.pack(order + "ii", *values.shape))
    body += element(order, 1, name.encode())
    body += element(order, CLASSES[stored_as][1], values.flatten(order="F").astype(order + stored_as).tobytes())
    return element(order, 14, body)


def v5_file(order, variables, stored_as=None):
    header = b"MATLAB 5.0 MAT-file".ljust(116, b" ") + b"\0" * 8 + struct.pack(order + "H", 0x0100)
    header += b"IM" if order == "<" else b"MI"
    return header + b"".join(v5_matrix(order, name, v, stored_as) for name, v in variables.items())


def v4_file(order, variables):
    out = b""
    for name, values in variables.items():
        kind = (0 if order == "<" else 1000) + 10 * PRECISIONS[values.dtype.str[1:]]
        out += struct.pack(order + "5i", kind, *values.shape, 0, len(name) + 1) + name.encode() + b"\0"
        out += values.flatten(order="F").astype(order + values.dtype.str[1:]).tobytes()
    return out


def numbers(dtype, shape, seed, within=None):
    """Random numbers of the type, integers within the range of `within`
    (a numpy type; by default the type's own)."""
    rng = np.random.default_rng(seed)
    if np.dtype(dtype).kind == "f" and within is None:
        return (rng.standard_normal(shape) * 100).astype(dtype)
    info = np.iinfo(within or dtype)
    return rng.integers(info.min, info.max, size=shape, dtype=within or dtype, endpoint=True).astype(dtype)


def series(container, name, shape):
    """The reader's series of a variable: a vector whole, a matrix's vectors."""
    d0, d1 = shape
    if not ((d0 > 5 and d1 != 1) or (d1 > 5 and d0 != 1)):
        return {name: container[name]}
    return {f"{name}.index_{c:03d}": container[name][f"index_{c:03d}"] for c in range(min(d0, d1))}


def expected(name, values):
    d0, d1 = values.shape
    flat = values.flatten(order="F")
    if not ((d0 > 5 and d1 != 1) or (d1 > 5 and d0 != 1)):
        return {name: flat}
    return {f"{name}.index_{c:03d}": (flat[c * d0:(c + 1) * d0] if d0 >= d1 else flat[c::d0]) for c in range(min(d0, d1))}


SHAPES = [(1, 50), (40, 1), (30, 3), (3, 30)]


@pytest.mark.parametrize("version", ["v5", "v4"])
@pytest.mark.parametrize("order", ["<", ">"], ids=["little", "big"])
def test_stored_numbers_load_as_scipy_reads_them(om, tmp_path, version, order):
    kinds = CLASSES if version == "v5" else PRECISIONS
    variables = {f"{kind}_{k}": numbers(kind, shape, 7 * k + len(kind)) for kind in kinds
                 for k, shape in enumerate(SHAPES)}
    path = tmp_path / f"{version}.mat"
    path.write_bytes((v5_file if version == "v5" else v4_file)(order, variables))
    theirs = scipy.io.loadmat(path)
    container = om.Container(path=str(path))
    for name, values in variables.items():
        assert theirs[name].shape == values.shape
        want = expected(name, theirs[name])
        for full_name, s in series(container, name, values.shape).items():
            s.load()
            np.testing.assert_array_equal(np.asarray(s)[:, 1], want[full_name].astype(float), err_msg=full_name)


# Array class and the narrower type its numbers are stored as, as writers that
# store each array in its smallest type do.
NARROWED = [("f8", "u1"), ("f8", "i2"), ("f8", "i4"), ("f8", "u2"), ("f4", "i1"), ("i4", "i1"), ("u4", "u2"),
            ("i8", "i2"), ("u2", "u1")]


@pytest.mark.parametrize("order", ["<", ">"], ids=["little", "big"])
@pytest.mark.parametrize("kind,stored_as", NARROWED, ids=[f"{k}_as_{s}" for k, s in NARROWED])
def test_numbers_stored_narrower_load_as_their_class(om, tmp_path, kind, stored_as, order):
    variables = {f"v{k}": numbers(kind, shape, 11 * k, within=stored_as) for k, shape in enumerate(SHAPES)}
    path = tmp_path / "narrowed.mat"
    path.write_bytes(v5_file(order, variables, stored_as))
    theirs = scipy.io.loadmat(path, mat_dtype=True)
    container = om.Container(path=str(path))
    for name, values in variables.items():
        assert theirs[name].dtype.newbyteorder("=") == values.dtype
        want = expected(name, theirs[name])
        for full_name, s in series(container, name, values.shape).items():
            s.load()
            np.testing.assert_array_equal(np.asarray(s)[:, 1], want[full_name].astype(float), err_msg=full_name)


def cut_numbers(values, keep):
    """A plain file whose vector `a` stores only `keep` of its numbers (its tag
    says so and the next variable follows), and vector `b` after it."""
    data = bytearray(v5_file("<", {"a": values, "b": values[:, :40]}))
    tag = data.find(struct.pack("<II", 9, 8 * values.size))
    assert tag > 0
    data[tag:tag + 8] = struct.pack("<II", 9, 8 * keep)
    matrix = data.rfind(struct.pack("<I", 14), 0, tag)
    shorter = 8 * (values.size - keep)
    size, = struct.unpack_from("<I", data, matrix + 4)
    struct.pack_into("<I", data, matrix + 4, size - shorter)
    del data[tag + 8 + 8 * keep:tag + 8 + 8 * values.size]
    return bytes(data)


@pytest.mark.parametrize("keep", [50, 99])
def test_a_vector_that_stores_fewer_numbers_than_its_dimensions_fails_naming_the_file(om, tmp_path, keep):
    values = np.arange(100.0).reshape(1, -1)
    path = tmp_path / "cut.mat"
    path.write_bytes(cut_numbers(values, keep))
    container = om.Container(path=str(path))
    text = f"Cannot read file '{path}': the numbers of 'a' do not match its dimensions"
    with pytest.raises(Exception, match=re.escape(text)):
        container["a"].load()
    container["b"].load()
    np.testing.assert_array_equal(np.asarray(container["b"])[:, 1], values[0, :40])
