"""MAT version 5 bytes written by hand, for layouts that other tools write and
scipy reads but its writer does not produce: dimensions as miUINT32, names as
miUTF8, repeated structure fields, the nameless function workspace."""
import struct
import zlib

MI_INT8, MI_INT32, MI_UINT8, MI_UINT32, MI_DOUBLE = 1, 5, 2, 6, 9
MI_MATRIX, MI_COMPRESSED, MI_UTF8 = 14, 15, 16
CLASS_STRUCT, CLASS_DOUBLE, CLASS_UINT8 = 2, 6, 9


def element(kind, data):
    return struct.pack("<II", kind, len(data)) + data + b"\0" * ((-len(data)) % 8)


def header():
    return b"MATLAB 5.0 MAT-file, hand made".ljust(116, b" ") + b"\0" * 8 + struct.pack("<H", 0x0100) + b"IM"


def matrix(name, values=(), dims=None, mat_class=CLASS_DOUBLE, dims_kind=MI_INT32, name_kind=MI_INT8, fields=None):
    """One miMATRIX element; fields, for a 1x1 structure, are (name, matrix) pairs."""
    dims = dims if dims is not None else (1, len(values))
    body = element(MI_UINT32, struct.pack("<II", mat_class, 0))
    body += element(dims_kind, struct.pack(f"<{len(dims)}i", *dims))
    body += element(name_kind, name.encode("utf-8"))
    if fields is not None:
        width = 32
        body += struct.pack("<Ii", 4 << 16 | MI_INT32, width)  # field name length, as a small element
        body += element(MI_INT8, b"".join(f.encode().ljust(width, b"\0") for f, _ in fields))
        body += b"".join(m for _, m in fields)
    elif mat_class == CLASS_UINT8:
        body += element(MI_UINT8, bytes(values))
    else:
        body += element(MI_DOUBLE, struct.pack(f"<{len(values)}d", *values))
    return element(MI_MATRIX, body)


def compressed(matrix_bytes, level=-1):
    """level 0 stores the bytes: the element's length follows the matrix's alone."""
    packed = zlib.compress(matrix_bytes, level)
    return struct.pack("<II", MI_COMPRESSED, len(packed)) + packed


def mat_file(*elements):
    return header() + b"".join(elements)
