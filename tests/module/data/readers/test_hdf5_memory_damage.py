"""HDF5 files whose walk or text read asks the library for more memory than
the HDF5 check allows read as damaged, with the same message under any
allocator, and the file is never walked in the user's process.

Each case runs in a child interpreter with a fresh HOME that is never left
unbounded: its address space is capped at 4 GB (the sanitizer's build maps far
more than it uses, so there the cap is left off) and a watchdog kills it once
its resident memory passes 1 GB. The time limit guards against a hang and times
nothing."""
import json
import os
import resource
import subprocess
import sys
import threading
import time

import pytest

from conftest import FIXTURES, SOURCE
from test_hdf5_variable_texts import DATASET, NUMBERS, RECORD, ROWS, records, write_texts

HANG_GUARD = 120
ADDRESS_SPACE = 4 << 30
RESIDENT_MOST = 1 << 30
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
REGRESSIONS = SOURCE / "tests" / "module" / "data" / "readers" / "regressions"
PAGE = os.sysconf("SC_PAGE_SIZE")

# The child's own peak of resident memory, as its last line.
PEAK = """
print("peak", next(int(l.split()[1]) * 1024 for l in open("/proc/self/status") if l.startswith("VmHWM")))
"""


def cap_address_space():
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def resident(pid):
    try:
        with open(f"/proc/{pid}/statm") as statm:
            return int(statm.read().split()[1]) * PAGE
    except (OSError, IndexError, ValueError):
        return 0


def run_bounded(code, home):
    """The child's output lines, and its peak resident bytes."""
    env = dict(os.environ, HOME=str(home))
    child = subprocess.Popen([sys.executable, "-c", code + PEAK], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, preexec_fn=cap_address_space)
    over = []

    def watch():
        while child.poll() is None:
            if resident(child.pid) > RESIDENT_MOST:
                over.append(resident(child.pid))
                child.kill()
                return
            time.sleep(0.01)

    watchdog = threading.Thread(target=watch, name="rss watchdog")
    watchdog.start()
    try:
        out, err = child.communicate(timeout=HANG_GUARD)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("the child interpreter hangs")
    finally:
        watchdog.join()
    assert not over, f"the child passed {RESIDENT_MOST} resident bytes: {over[0]}"
    assert child.returncode == 0, err[-3000:]
    lines = out.splitlines()
    assert lines and lines[-1].startswith("peak "), out[-2000:]
    return lines[:-1], int(lines[-1].split()[1])


OPEN = """
import ombrix
try:
    ombrix.Container(path={path!r})
    print("opened")
except Exception as e:
    print("error:", e)
c = ombrix.Container(path={sound!r})
c.f64.load()
print("then", len(c.f64.ydata.to_list()))
"""


def groups_claim_gigabytes():
    """Each of 40 empty groups makes the library allocate and fill ~430 MB while they are listed."""
    return FIXTURES / "hdf5" / "groups_claim_gigabytes.h5"


def image_beyond_any_memory():
    """An object header whose image the library cannot allocate on any machine."""
    return REGRESSIONS / "hdf5_error_path.h5"


@pytest.mark.parametrize("damaged", [groups_claim_gigabytes, image_beyond_any_memory],
                         ids=lambda f: f.__name__)
def test_walk_out_of_memory_is_damaged(temp_home, damaged):
    path = damaged()
    sound = FIXTURES / "hdf5" / "types.h5"
    lines, peak = run_bounded(OPEN.format(path=str(path), sound=str(sound)), temp_home)
    message = f"File '{path}' is damaged: walking it went past the memory limit of the HDF5 check"
    assert lines[0] == f"error: Error while loading file '{path}': {message}", lines
    # The user's process goes on, never having walked the file.
    assert lines[-1] == "then 9000", lines
    assert peak < RESIDENT_MOST


LOAD = """
import json, ombrix
c = ombrix.Container(path={path!r})
try:
    c.{name}.load()
    print("loaded")
except Exception as e:
    print("error:", e)
c.value.load()
print("then", json.dumps(c.value.ydata.to_list()))
"""

# A text's record claims this many bytes of its heap object: a buffer the
# library cannot allocate ('memory allocation failed for chunk'), or texts
# larger than the file can hold ('application memory allocation routine failed
# for VL data'), whichever limit the allocator in use meets first.
CLAIMS = {"chunk_buffer": 0x7FFFFFFF, "texts_beyond_the_file": 100_000_000}


@pytest.mark.parametrize("claim", list(CLAIMS))
def test_texts_out_of_memory_are_damaged(tmp_path, temp_home, claim):
    path = tmp_path / "texts.h5"
    offset = write_texts(path, [f"s{i}" for i in range(ROWS)])
    data = bytearray(path.read_bytes())
    at, _, address, index = records(data, offset)[100]
    RECORD.pack_into(data, at, CLAIMS[claim], address, index)
    path.write_bytes(bytes(data))
    lines, peak = run_bounded(LOAD.format(path=str(path), name=DATASET), temp_home)
    message = (f"Dataset '/{DATASET}/' of file '{path}' is damaged: reading its texts went past the memory limit "
               f"of the HDF5 check")
    assert lines[0] == f"error: {message}", lines
    assert lines[-1] == f"then {json.dumps(NUMBERS.tolist())}", lines
    assert peak < RESIDENT_MOST
