"""The program folder build/bin: every deliverable built so far resolves its
libraries from the folder itself (RPATH $ORIGIN) and needs no libpython, and
the examples sit beside them."""
import subprocess

import pytest

from conftest import BIN, SOURCE


def deliverables():
    names = ["libtrenka.so", "libselkar.so", "ombrix_app", "fdrdeck.so"]
    found = [BIN / n for n in names if (BIN / n).exists()]
    found += sorted(BIN.glob("ombrix.cpython-*.so"))
    return found


def example_files():
    root = SOURCE / "examples"
    return sorted(p.relative_to(root) for p in root.rglob("*") if p.is_file())


def test_examples_folder_is_not_empty():
    assert example_files()


@pytest.mark.parametrize("name", example_files(), ids=str)
def test_example_is_copied_into_the_program_folder(name):
    # "Open Examples Folder" opens the examples beside the program.
    copy = BIN / "examples" / name
    assert copy.is_file(), f"{copy} is missing"
    assert copy.read_bytes() == (SOURCE / "examples" / name).read_bytes()


def test_trenka_is_in_the_program_folder():
    assert (BIN / "libtrenka.so").exists()


@pytest.mark.parametrize("path", deliverables(), ids=lambda p: p.name)
def test_deliverable_resolves_all_libraries(path):
    out = subprocess.run(["ldd", str(path)], capture_output=True, text=True, check=True).stdout
    missing = [line for line in out.splitlines() if "not found" in line]
    assert not missing, missing
    assert "libpython" not in out, "deliverables load the Python runtime at run time, never link it"


@pytest.mark.parametrize("path", deliverables(), ids=lambda p: p.name)
def test_deliverable_searches_its_own_folder(path):
    out = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout
    assert "$ORIGIN" in out
