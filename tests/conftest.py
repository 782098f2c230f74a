"""Shared pytest set-up: each test gets its own HOME, and the paths of the build."""
import os
import pathlib

import pytest

BIN = pathlib.Path(os.environ.get("OMBRIX_BIN", pathlib.Path(__file__).parents[1] / "build" / "bin"))
FIXTURES = pathlib.Path(os.environ.get("OMBRIX_FIXTURES", BIN.parent / "fixtures"))
SOURCE = pathlib.Path(os.environ.get("OMBRIX_SOURCE_DIR", pathlib.Path(__file__).parents[1]))


def log_text(home):
    """Every log file the runs in this HOME wrote."""
    return "".join(p.read_text(errors="replace") for p in (home / ".ombrix" / "logs").glob("*.txt"))


@pytest.fixture(autouse=True)
def temp_home(tmp_path, monkeypatch):
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.setenv("HOME", str(home))
    return home


@pytest.fixture
def bin_dir():
    return BIN


@pytest.fixture
def fixtures_dir():
    return FIXTURES
