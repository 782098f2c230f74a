"""Opening of every window bench scenario, run inside ombrix_app with
`ombrix` imported: mark(name) writes "<name> <time.monotonic()>" to the file
named by SCENARIO_MARKS (the frame file's clock), hold(seconds) lets the
window draw meanwhile."""
import os
import time

_marks = open(os.environ["SCENARIO_MARKS"], "a", buffering=1)


def mark(name):
    _marks.write(f"{name} {time.monotonic():.6f}\n")


def hold(seconds):
    time.sleep(seconds)


def wait_for_file(name, seconds=60):
    """Waits until the driver has made the file `name` in the scenario's folder."""
    path = os.path.join(os.environ["SCENARIO_WORK"], name)
    for _ in range(int(seconds * 20)):
        if os.path.exists(path):
            return
        time.sleep(0.05)
    raise TimeoutError(f"the driver did not answer ({name})")


def wait_for_driver(seconds=60):
    """Marks "ready" and waits until the driver has done its part (file "go")."""
    mark("ready")
    wait_for_file("go", seconds)


def measure(name, settle, seconds):
    """Frames of `name`: those that start within `seconds` after `settle`."""
    hold(settle)
    mark(name + ".start")
    hold(seconds)
    mark(name + ".end")
