"""The module loads the window library but opens nothing: it imports with no
X display."""
import os
import subprocess
import sys

from conftest import BIN


def run_import(code, env_extra=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["PYTHONPATH"] = str(BIN)
    env.update(env_extra or {})
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)


def test_import_without_display():
    out = run_import("import ombrix; print(ombrix.__name__)")
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "ombrix"


def test_selkar_links_the_window_libraries():
    out = subprocess.run(["ldd", str(BIN / "libselkar.so")], capture_output=True, text=True, check=True).stdout
    # OpenGL itself is loaded by the renderer back end when the window opens.
    for lib in ("libglfw.so", "libfreetype.so"):
        assert lib in out, lib
