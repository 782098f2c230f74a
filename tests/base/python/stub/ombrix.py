"""Stand-in for the ombrix module in the host's tests: the two functions the
host calls (`callback`, `create_array`), written in Python."""
import ctypes

received = []


def callback(handler):
    received.append(type(handler).__name__)


class Array:
    def __init__(self, values):
        self.values = values


_libc = ctypes.CDLL(None)
_libc.free.argtypes = [ctypes.c_void_p]
ctypes.pythonapi.PyCapsule_GetPointer.restype = ctypes.c_void_p
ctypes.pythonapi.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def create_array(capsule, count):
    if count == 0:
        raise ValueError("no values")
    address = ctypes.pythonapi.PyCapsule_GetPointer(capsule, b"ombrix.array_buffer")
    values = list((ctypes.c_double * count).from_address(address))
    _libc.free(address)
    return Array(values)
