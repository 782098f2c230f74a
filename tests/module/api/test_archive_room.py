"""Archives are extracted only where they fit: what the entries declare is
checked against the cache folder's free space before anything is written, and
an extraction that runs out of room stops and removes what it wrote."""
import gzip
import io
import os
import pathlib
import subprocess
import sys
import tarfile
import zipfile

import pytest

from module_api_support import session_home  # noqa: F401

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "fixtures" / "writers"))
from archives import tar_declaring, zip_declaring  # noqa: E402

ROWS = b"t,v\n0,1\n1,2\n"
# Zeros pack to almost nothing: a small archive that writes 4 MiB.
BIG = bytes(4 << 20)


def write_zip(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.csv", ROWS)
        z.writestr("big.bin", BIG)
        z.writestr("z.csv", ROWS)


def write_tgz(path):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as t:
        for name, data in (("a.csv", ROWS), ("big.bin", BIG), ("z.csv", ROWS)):
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
    path.write_bytes(buffer.getvalue())


def write_zip_bomb(path):
    zip_declaring(path, 8192, 2**31 - 1)


def write_tgz_bomb(path):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as t:
        info = tarfile.TarInfo("a.csv")
        info.size = len(ROWS)
        t.addfile(info, io.BytesIO(ROWS))
    plain = gzip.decompress(buffer.getvalue())
    path.write_bytes(gzip.compress(plain[:1024] + tar_declaring(2**60)))


# The child opens the archive with its file size limit at 1 MiB (a disk that
# fills up: writes beyond it fail with EFBIG), then lists the cache folder.
CHILD = """
import os, resource, signal, sys
import ombrix
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))
try:
    ombrix.Container(path=sys.argv[1])
    print("opened")
except Exception as e:
    print(type(e).__name__, e)
cache = os.path.join(os.environ["HOME"], ".ombrix", "cache")
print(sorted(n for n in os.listdir(cache) if n.startswith(os.path.basename(sys.argv[1]))))
"""


def open_in_child(home, archive):
    env = dict(os.environ, HOME=str(home))
    out = subprocess.run([sys.executable, "-c", CHILD, str(archive)], env=env, capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    return out.stdout.splitlines()


@pytest.mark.parametrize("name, write", [("full.zip", write_zip), ("full.tar.gz", write_tgz)])
def test_extraction_that_fills_the_disk_stops_and_leaves_nothing(tmp_path, name, write):
    archive = tmp_path / name
    write(archive)
    said, left = open_in_child(tmp_path, archive)
    assert said.startswith(f"Exception Error while loading file '{archive}': Could not extract '{archive}'"), said
    assert "big.bin: File too large" in said, said
    assert left == "[]"


@pytest.mark.parametrize("name, write, declared", [
    ("bomb.zip", write_zip_bomb, 8192 * (2**31 - 1)),
    ("bomb.tar.gz", write_tgz_bomb, len(ROWS) + 2**60),
])
def test_archive_declaring_more_than_the_free_space_is_refused(tmp_path, name, write, declared):
    archive = tmp_path / name
    write(archive)
    assert archive.stat().st_size < 1 << 20
    said, left = open_in_child(tmp_path, archive)
    assert said.startswith(f"Exception Error while loading file '{archive}': Archive '{archive}' declares {declared} "
                           "bytes of files, more than the "), said
    assert said.endswith(f"bytes free in '{tmp_path / '.ombrix' / 'cache'}': nothing was extracted"), said
    assert left == "[]"
