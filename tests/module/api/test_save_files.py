"""ombrix.save and the workspace script writing real files in module mode: a
save killed at any moment leaves the file it replaces whole (the old one or
the new one), what killed saves leave beside it goes at the next save, and
sides up to the largest the PNG and PDF writers make are honoured."""
import ast
import os
import select
import struct
import subprocess
import sys
import time
import zlib

import pytest

from module_api_support import run_python

GIVE_UP_SECONDS = 120

# Forty pages of four charts: a 2.9 MB PDF, written page by page.
BUILD = """
import ombrix, random
random.seed(5)
xs = [i * 0.01 for i in range(20000)]
for p in range({pages}):
    ombrix.new_page(id=100 + p, name=f"p{{p}}")
    for c in range(4):
        ombrix.plot(id=1000 + 10 * p + c, obj=ombrix.TimeSeries(xs, [random.random() for _ in xs]))
"""

RESAVE = BUILD + """
ombrix.save({target!r}, size={size!r})
print("saved", flush=True)
while True:
    ombrix.save({target!r}, size={size!r})
"""


def pdf_pages(data, path):
    """The page count of a whole PDF; None when it is cut or damaged."""
    if not data.startswith(b"%PDF-") or not data.endswith(b"%%EOF\n"):
        return None
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True)
    if info.returncode != 0 or info.stderr:
        return None
    return next(int(line.split()[1]) for line in info.stdout.splitlines() if line.startswith("Pages:"))


def png_size(data):
    """Width and height of a whole PNG (every chunk there, every CRC right); None otherwise."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    at, size = 8, None
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length or data[at + 8 + length:at + 12 + length] != struct.pack(">I", zlib.crc32(kind + body)):
            return None
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        if kind == b"IEND":
            return size if at + 12 + length == len(data) else None
        at += 12 + length
    return None


def whole(kind, path, want):
    data = path.read_bytes()
    return (pdf_pages(data, path) if kind == "pdf" else png_size(data)) == want


def siblings(target):
    return sorted(e.name for e in os.scandir(target.parent) if e.name.startswith(target.name + ".tmp-"))


def sibling_sizes(target):
    sizes = []
    for name in siblings(target):
        try:
            sizes.append(os.stat(target.parent / name).st_size)
        except FileNotFoundError:
            pass
    return sizes


def identity(path):
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return st.st_ino, st.st_size, st.st_mtime_ns


def wait_for_line(child, text):
    deadline = time.monotonic() + GIVE_UP_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([child.stdout], [], [], 1.0)
        if ready:
            line = child.stdout.readline()
            if line.strip() == text:
                return
            if not line:
                break
    child.kill()
    child.wait()
    pytest.fail(f"the saving child never printed {text!r}")


def kill_mid_save(child, target, at_least):
    """Kills the child once a sibling of the target holds `at_least` bytes, or
    once the target itself changes (a save writing in place, or one renamed)."""
    before = identity(target)
    deadline = time.monotonic() + GIVE_UP_SECONDS
    while time.monotonic() < deadline:
        if child.poll() is not None:
            pytest.fail("the saving child ended by itself")
        if any(size >= at_least for size in sibling_sizes(target)) or identity(target) != before:
            child.kill()
            child.wait()
            return
    child.kill()
    child.wait()
    pytest.fail("no save was seen within two minutes")


# kind, pages, size, what a whole file holds, the whole file's size in bytes
# at which to kill, as a fraction of the first save's.
KILLS = [
    *[("pdf", 40, "", 40, fraction) for fraction in (0.0, 1 / 3, 2 / 3, 1.0)],
    ("png", 1, "2400x1600", (2400, 1600), 0.0),
]


@pytest.mark.parametrize("kind,pages,size,want,fraction", KILLS)
def test_a_resave_killed_at_any_moment_leaves_a_whole_file(tmp_path, kind, pages, size, want, fraction):
    target = tmp_path / f"out.{kind}"
    env = dict(os.environ, HOME=str(tmp_path))
    with open(tmp_path / "child.err", "w") as err:
        child = subprocess.Popen([sys.executable, "-c", RESAVE.format(pages=pages, target=str(target), size=size)],
                                 env=env, stdout=subprocess.PIPE, stderr=err, text=True)
        wait_for_line(child, "saved")
        first = target.read_bytes()
        assert whole(kind, target, want)
        kill_mid_save(child, target, int(len(first) * fraction))
    assert whole(kind, target, want), f"{len(target.read_bytes())} of {len(first)} bytes"
    # The next save, by another process, takes away what the killed one left.
    run_python(BUILD.format(pages=1) + f"ombrix.save({str(target)!r}, size={size!r})\n", tmp_path)
    assert siblings(target) == []
    assert whole(kind, target, 1 if kind == "pdf" else want)


SCRIPT_RESAVE = BUILD + """
import _workspace_probe as w
w.save_script({target!r})
print("saved", flush=True)
while True:
    w.save_script({target!r})
"""


def script_body(path):
    """The lines of a whole workspace script after its time-stamped first one;
    None when it is cut or damaged."""
    text = path.read_text()
    lines = text.splitlines()
    if not lines or not lines[0].startswith("# auto-generated by ombrix") or not text.endswith("\n"):
        return None
    try:
        ast.parse(text)
    except SyntaxError:
        return None
    return lines[1:]


@pytest.mark.parametrize("fraction", [0.0, 0.5, 1.0])
def test_a_script_resave_killed_at_any_moment_leaves_a_whole_script(tmp_path, fraction):
    target = tmp_path / "out.py"
    env = dict(os.environ, HOME=str(tmp_path))
    with open(tmp_path / "child.err", "w") as err:
        child = subprocess.Popen([sys.executable, "-c", SCRIPT_RESAVE.format(pages=40, target=str(target))],
                                 env=env, stdout=subprocess.PIPE, stderr=err, text=True)
        wait_for_line(child, "saved")
        first = target.read_bytes()
        body = script_body(target)
        assert body is not None
        kill_mid_save(child, target, int(len(first) * fraction))
    assert script_body(target) == body, f"{len(target.read_bytes())} of {len(first)} bytes"
    # What the killed save left is the one kind of sibling every save sweeps.
    left = sorted(name for name in os.listdir(tmp_path) if name.startswith(("out.py.", ".out.py.")))
    assert all(name.startswith(f"out.py.tmp-{child.pid}-") for name in left), left
    # The next save, by another process, takes away what the killed one left.
    run_python(BUILD.format(pages=1) + f"import _workspace_probe as w\nw.save_script({str(target)!r})\n", tmp_path)
    left = sorted(name for name in os.listdir(tmp_path) if name.startswith(("out.py.", ".out.py.")))
    assert left == []
    assert script_body(target) is not None


# Sides at the limit, each way; the PDF's are page units of 0.25 mm.
LIMITS = [
    ("png", "32767x8", (32767, 8)),
    ("png", "8x32767", (8, 32767)),
    ("pdf", "32767x32767", "23220.7 x 23220.7 pts"),
]


@pytest.mark.parametrize("kind,size,want", LIMITS)
def test_save_honours_sides_up_to_the_writers_limit(tmp_path, kind, size, want):
    target = tmp_path / f"edge.{kind}"
    code = f"""
import ombrix
ombrix.plot(obj=ombrix.TimeSeries([0.0, 1.0, 2.0], [1.0, 3.0, 2.0]))
ombrix.save({str(target)!r}, size={size!r})
"""
    run_python(code, tmp_path)
    if kind == "png":
        assert png_size(target.read_bytes()) == want
    else:
        info = subprocess.run(["pdfinfo", str(target)], capture_output=True, text=True, check=True).stdout
        assert f"Page size:       {want}" in info
