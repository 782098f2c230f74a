"""Our figures: opening a small delimited file with two native plug-ins in the
plug-ins folder (the flight-data plug-in and the tests' reader), against the
same open with an empty folder. Each native plug-in is loaded once per process
in a checking process of its own, so the first open of a process pays for the
checks ("first", each repeat a child interpreter whose import is not timed);
every later open finds the answers kept ("again")."""
import os
import pathlib
import shutil
import subprocess
import sys

from peer import run

ROOT = pathlib.Path(__file__).resolve().parents[1]
FLIGHT = ROOT / "examples" / "flight.csv"
OPENS = 20


def home(data, with_plugins):
    path = pathlib.Path(data) / ("bench-home-plugins" if with_plugins else "bench-home-no-plugins")
    plugins = path / ".ombrix" / "plugins"
    plugins.mkdir(parents=True, exist_ok=True)
    # Copied once: a library rewritten while it is mapped would fault.
    if with_plugins and not (plugins / "reader.so").exists():
        build = pathlib.Path(os.environ.get("PYTHONPATH", "").split(":")[-1] or ROOT / "build" / "bin")
        shutil.copy(build / "fdrdeck.so", plugins / "fdrdeck.so")
        shutil.copy(build.parent / "tests" / "test_reader_plugin.so", plugins / "reader.so")
    return path


# A child interpreter's import and first open, timed from outside.
def first_open(with_plugins):
    code = f"""
import ombrix
c = ombrix.Container(path={str(FLIGHT)!r})
assert len(vars(c)) == 3
"""

    def body(data):
        env = dict(os.environ, HOME=str(home(data, with_plugins)))
        subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, check=True)
    return body


def open_again(with_plugins):
    def body(data):
        ombrix = import_ombrix_at(data, with_plugins)
        for _ in range(OPENS):
            ombrix.Container(path=str(FLIGHT))
    return body


def import_ombrix_at(data, with_plugins):
    os.environ["HOME"] = str(home(data, with_plugins))
    import ombrix
    return ombrix


def figures():
    return {
        "plugin_open.first": (7, first_open(True)),
        "plugin_open.first/no_plugins": (7, first_open(False)),
        "plugin_open.again_x20": (7, open_again(True)),
        "plugin_open.again_x20/no_plugins": (7, open_again(False)),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
