"""The Array creators, the series generators on a regular time grid, the sinc
mesh and the clipboard creator, checked against numpy and against the random
algorithms composed from numpy's raw MT19937 stream."""
import math
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from module_api_support import display, om, run_python, session_home  # noqa: F401 (fixtures)


def xy(ts):
    return np.array(ts.xdata.to_list()), np.array(ts.ydata.to_list())


def grid(xmin, xmax, xdiff):
    n = math.trunc((xmax - xmin) / xdiff) + 1
    return np.arange(n) * xdiff + xmin


# The raw 32-bit stream of std::mt19937(seed): numpy's legacy generator seeds
# MT19937 the same way for an int seed.
class Stream:
    def __init__(self, seed):
        self.state = np.random.RandomState(seed)

    def draw(self):
        return int(self.state.randint(0, 2**32, dtype=np.uint64))

    def uniform(self):
        d1 = self.draw()
        d2 = self.draw()
        return (d2 * 2**21 + (d1 >> 11)) * 2.0**-53

    def bounded(self, lo, hi):
        r = hi - lo + 1
        if r == 2**32:
            return lo + self.draw()
        m = self.draw() * r
        low = m & 0xFFFFFFFF
        if low < r:
            t = (2**32 - r) % r
            while low < t:
                m = self.draw() * r
                low = m & 0xFFFFFFFF
        return lo + (m >> 32)

    def normals(self, n):
        out = []
        while len(out) < n:
            while True:
                x = 2.0 * self.uniform() - 1.0
                y = 2.0 * self.uniform() - 1.0
                r2 = x * x + y * y
                if 0.0 < r2 <= 1.0:
                    break
            f = math.sqrt(-2.0 * math.log(r2) / r2)
            out += [x * f, y * f]
        return out[:n]


def test_raw_stream_is_the_standard_generator():
    s = np.random.RandomState(5489).randint(0, 2**32, size=10000, dtype=np.uint64)
    assert s[-1] == 4123659995


@pytest.mark.parametrize(
    "kwargs",
    [
        {},
        {"value": -2.5, "xmin": 1, "xmax": 2, "xdiff": 0.25},
        {"value": 7, "xmin": 0, "xmax": 0.3, "xdiff": 0.1},  # 2.999... steps: xmax not reached
    ],
)
def test_const(om, kwargs):
    ts = om.create_const(**kwargs)
    x, y = xy(ts)
    expected = grid(kwargs.get("xmin", 0), kwargs.get("xmax", 100), kwargs.get("xdiff", 0.01))
    np.testing.assert_array_equal(x, expected)
    assert np.all(y == kwargs.get("value", 1))
    assert ts.get_script().startswith("ts")


def test_default_grids(om):
    assert len(om.create_const()) == 10001
    x, y = xy(om.create_step())
    assert np.all(y[:5000] == 0) and np.all(y[5000:] == 1) and x[5000] == 50


@pytest.mark.parametrize(
    "kwargs",
    [{}, {"freq": 2.5, "phase": 30, "amplitude": 3, "xmin": 5, "xmax": 9, "xdiff": 0.05}, {"xmin": 5, "xmax": 6}],
)
def test_sine(om, kwargs):
    x, y = xy(om.create_sine(**kwargs))
    f, ph, a = kwargs.get("freq", 1), kwargs.get("phase", 0), kwargs.get("amplitude", 1)
    i = np.arange(len(x))
    expected = a * np.sin(f * 2 * np.pi * i * kwargs.get("xdiff", 0.01) + ph * np.pi / 180)
    np.testing.assert_allclose(y, expected, rtol=0, atol=1e-12)
    assert y[0] == pytest.approx(a * math.sin(ph * math.pi / 180))


@pytest.mark.parametrize(
    "kwargs", [{}, {"step": 2, "ymin": -1, "ymax": 4, "xmin": 10, "xmax": 20, "xdiff": 0.5}]
)
def test_step_measures_from_xmin(om, kwargs):
    x, y = xy(om.create_step(**kwargs))
    t = np.arange(len(x)) * kwargs.get("xdiff", 0.01)
    expected = np.where(kwargs.get("step", 50) > t, kwargs.get("ymin", 0), kwargs.get("ymax", 1))
    np.testing.assert_array_equal(y, expected)


def test_ramp(om):
    args = dict(rxmin=10, rxmax=20, ymin=0, ymax=1, xmin=0, xmax=100, xdiff=0.01)
    ts = om.create_ramp(**args)
    x, y = xy(ts)
    expected = np.clip((x - 10) / 10, 0, 1)
    np.testing.assert_allclose(y, expected, atol=1e-12)
    assert ts[1500] == (15.0, 0.5)
    assert ts.get_script() == (
        "ombrix.create_ramp(rxmin=10, rxmax=20, ymin=0, ymax=1, xmin=0, xmax=100, xdiff=0.01)"
    )
    with pytest.raises(TypeError):
        om.create_ramp(rxmin=10, rxmax=20, ymin=0, ymax=1, xmin=0, xmax=100)


@pytest.mark.parametrize("kwargs", [{}, {"xmin": 1, "xmax": 3, "xdiff": 0.1, "freq_start": 0.5, "freq_end": 2}])
def test_chirp_sums_its_phase_per_sample(om, kwargs):
    x, y = xy(om.create_chirp(**kwargs))
    f0, f1 = kwargs.get("freq_start", 0), kwargs.get("freq_end", 10)
    k = (f1 - f0) / len(x)
    p, expected = 0.0, []
    for xi in x:
        p = k * xi + (p + f0)
        expected.append(math.sin(2 * math.pi * p))
    np.testing.assert_allclose(y, expected, atol=1e-9)
    if not kwargs:
        assert y[0] == 0


@pytest.mark.parametrize(
    "kwargs",
    [
        {"seed": 1},
        {"seed": 7, "ymin": -3, "ymax": 5, "xmax": 1},
        {"seed": 2, "type": "INT", "ymin": 1, "ymax": 6},
        {"seed": 3, "type": "int", "ymin": -2147483648, "ymax": 2147483647, "xmax": 1},
        {"seed": 4, "type": "Int", "ymin": 5.9, "ymax": 5.2, "xmax": 1},
        {"seed": 5, "dist": "NORMAL", "ymin": 10, "ymax": 2},
        {"seed": 6, "dist": "normal", "type": "int", "ymin": 0, "ymax": 3, "xmax": 1},
    ],
)
def test_random_against_the_raw_stream(om, kwargs):
    ts = om.create_random(**kwargs)
    x, y = xy(ts)
    n = len(grid(kwargs.get("xmin", 0), kwargs.get("xmax", 100), kwargs.get("xdiff", 0.01)))
    assert len(y) == n
    s = Stream(kwargs["seed"])
    ymin, ymax = kwargs.get("ymin", 0), kwargs.get("ymax", 1)
    normal = kwargs.get("dist", "").lower() == "normal"
    integer = kwargs.get("type", "").lower() == "int"
    if normal:
        expected = np.array(s.normals(n)) * ymax + ymin
        if integer:
            expected = np.sign(expected) * np.floor(np.abs(expected) + 0.5)
    elif integer:
        expected = [s.bounded(math.trunc(ymin), math.trunc(ymax)) for _ in range(n)]
    else:
        expected = [s.uniform() * (ymax - ymin) + ymin for _ in range(n)]
    np.testing.assert_array_equal(y, expected)
    np.testing.assert_array_equal(om.create_random(**kwargs).ydata.to_list(), y)


def test_random_dice_are_whole_numbers(om):
    _, y = xy(om.create_random(type="INT", ymin=1, ymax=6, seed=9))
    assert set(y) == {1, 2, 3, 4, 5, 6}


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda om: om.create_chirp(freq_start=-1), ValueError, "Frequency value must be positive"),
        (lambda om: om.create_chirp(freq_end=-1, xdiff=0), ValueError, "Frequency value must be positive"),
        (lambda om: om.create_const(xdiff=0), ValueError, r"Time step \(xdiff\) value must be positive"),
        (lambda om: om.create_sine(xdiff=-1, xmin=5, xmax=1), ValueError, r"Time step \(xdiff\)"),
        (lambda om: om.create_step(xmin=5, xmax=5), ValueError, "Final time value must be greater"),
        (
            lambda om: om.create_ramp(rxmin=2, rxmax=2, ymin=0, ymax=1, xmin=0, xmax=1, xdiff=0.1),
            ValueError,
            "Final ramp time value must be greater than the initial time value",
        ),
        (lambda om: om.create_const(xmax=float("nan")), ValueError, "finite"),
        (lambda om: om.create_const(xmax=float("inf")), ValueError, "finite"),
        (lambda om: om.create_const(xdiff=1e-300), MemoryError, "Too many samples"),
        (lambda om: om.create_random(type="int", ymin=0, ymax=1e10), ValueError, "32-bit"),
        (lambda om: om.create_random(type="int", ymin=5, ymax=1), ValueError, "below"),
        (lambda om: om.create_mesh_sinc(xdiff=0), ValueError, r"Time step \(xdiff\)"),
        (lambda om: om.create_mesh_sinc(zmin=1, zmax=0), ValueError, "Final time value"),
        (lambda om: om.create_mesh_sinc(zdiff=float("nan")), ValueError, "finite"),
        (lambda om: om.create_mesh_sinc(xdiff=1e-4, zdiff=1e-4), MemoryError, "Too many samples"),
        (lambda om: om.create_const(1, 2, 3, 4, 5), TypeError, None),
        (lambda om: om.create_random(seed="x"), TypeError, None),
    ],
)
def test_generator_refusals(om, call, error, text):
    with pytest.raises(error, match=text):
        call(om)


def test_mesh_sinc(om):
    m = om.create_mesh_sinc()
    x, z, y = (np.array(a.to_list()) for a in (m.xdata, m.zdata, m.ydata))
    assert (len(x), len(z), len(y)) == (41, 41, 1681)
    assert y[20 * 41 + 20] == 1.0
    m = om.create_mesh_sinc(xmin=-1, xmax=2, xdiff=0.5, zmin=0, zmax=1, zdiff=0.25)
    x, z, y = (np.array(a.to_list()) for a in (m.xdata, m.zdata, m.ydata))
    np.testing.assert_array_equal(x, grid(-1, 2, 0.5))
    np.testing.assert_array_equal(z, grid(0, 1, 0.25))
    r = np.hypot.outer(z, x)
    with np.errstate(invalid="ignore", divide="ignore"):
        expected = np.where(r == 0, 1.0, np.sin(r) / r)
    np.testing.assert_allclose(y, expected.ravel(), rtol=1e-15)
    assert m.flags == 1


@pytest.mark.parametrize(
    "name, count, expected",
    [
        ("create_array_zeros", 0, []),
        ("create_array_zeros", 3, [0.0, 0.0, 0.0]),
        ("create_array_ones", True, [1.0]),
        ("create_array_ones", 4, [1.0] * 4),
    ],
)
def test_array_creators(om, name, count, expected):
    assert getattr(om, name)(count).to_list() == expected


def test_array_random_is_in_range(om):
    v = np.array(om.create_array_random(5000).to_list())
    assert v.min() >= -1 and v.max() < 1 and len(set(v)) == 5000


@pytest.mark.parametrize("name", ["create_array_zeros", "create_array_ones", "create_array_random"])
@pytest.mark.parametrize(
    "args, error, text",
    [
        ((), ValueError, "Function '{}' takes 1 arguments \\(0 given\\)"),
        ((1, 2), ValueError, "Function '{}' takes 1 arguments \\(2 given\\)"),
        ((2.0,), TypeError, "Argument must be an integer"),
        (("3",), TypeError, "Argument must be an integer"),
        ((-1,), OverflowError, None),
        ((10**12,), MemoryError, "Too many samples"),
    ],
)
def test_array_creator_refusals(om, name, args, error, text):
    with pytest.raises(error, match=text and text.format(name)):
        getattr(om, name)(*args)


def test_refcounts_come_back(om):
    kwargs = {"xmax": 1.0}
    before = sys.getrefcount(kwargs)
    for _ in range(50):
        om.create_sine(**kwargs)
        om.create_random(seed=1, **kwargs)
        try:
            om.create_const(xdiff=-1.0)
        except ValueError:
            pass
    assert sys.getrefcount(kwargs) == before


def test_clipboard_without_display(tmp_path):
    code = (
        "import os\nos.environ.pop('DISPLAY', None)\nimport ombrix\n"
        "try:\n    ombrix.create_from_clipboard()\nexcept Exception as e:\n    print(type(e).__name__, e)\n"
    )
    assert run_python(code, tmp_path).stdout.strip() == "Exception Could not open clipboard"


CLIPBOARD_CHILD = """
import subprocess
import ombrix
import time
table = b"time,speed\\n0,1.5\\n1,2.5\\n2,3.5\\n"
subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=table, check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # xclip stays to serve the selection
# The serving xclip takes the selection after the first one has returned.
for _ in range(200):
    if subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True).stdout == table:
        break
    time.sleep(0.05)
c = ombrix.create_from_clipboard()
c.speed.load()
print(type(c).__name__, c.flags, c.speed.ydata.to_list())
"""


@pytest.mark.skipif(shutil.which("Xvfb") is None or shutil.which("xclip") is None, reason="needs Xvfb and xclip")
def test_clipboard_table_becomes_a_container(tmp_path, display):
    env = dict(os.environ, HOME=str(tmp_path), DISPLAY=display)
    result = subprocess.run([sys.executable, "-c", CLIPBOARD_CHILD], env=env, capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "Container 9 [1.5, 2.5, 3.5]"


def _capsule(name, values):
    import ctypes

    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]
    new = ctypes.pythonapi.PyCapsule_New
    new.restype = ctypes.py_object
    new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    block = libc.malloc(8 * max(len(values), 1))
    (ctypes.c_double * len(values)).from_address(block)[:] = values
    return new(block, name, None), block, libc


def test_create_array_takes_only_its_own_capsule_once(om):
    capsule, _, _ = _capsule(b"ombrix.array_buffer", [1.5, 2.5])
    assert om.create_array(capsule, 2).to_list() == [1.5, 2.5]
    with pytest.raises(ValueError, match="incorrect name"):
        om.create_array(capsule, 2)


@pytest.mark.parametrize("name", [None, b"other.buffer"])
def test_create_array_refuses_foreign_capsules(om, name):
    import ctypes

    capsule, block, libc = _capsule(name, [1.0])
    with pytest.raises(ValueError, match="incorrect name"):
        om.create_array(capsule, 1)
    libc.free.argtypes = [ctypes.c_void_p]
    libc.free(block)
