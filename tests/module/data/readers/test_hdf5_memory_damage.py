"""How each ending of the HDF5 check reaches the user's process: a file the
check walked is walked there too; a file the check refused, or on which it went
past its memory or CPU time limit or was ended by a signal, raises its error,
on the first open and again on the second, and is never walked there. HDF5
files whose walk or text read asks the library for more memory than the check
allows read as damaged, with the same message under any allocator.

Each case runs in a child interpreter with a fresh HOME that is never left
unbounded: its address space is capped at 4 GB (the sanitizer's build maps far
more than it uses, so there the cap is left off) and a watchdog kills it once
its resident memory passes 1 GB. The time limit guards against a hang and times
nothing."""
import json
import os
import resource
import shutil
import struct
import subprocess
import sys
import threading
import time

import h5py
import numpy as np
import pytest

from conftest import FIXTURES, SOURCE, log_text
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


# The check server this interpreter started, found by its parent; with
# `alone` it is ended first, so that the first open is checked by a run of the
# program of its own; with `cpu_seconds` its walks get that much CPU time.
OPEN = """
import os, resource, signal, time
import ombrix

def check_server():
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{{entry}}/stat") as f:
                stat = f.read()
        except (OSError, ValueError):
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, parent = stat[stat.rindex(")") + 2:].split()[:2]
        if name.startswith("ombrix_hdf5") and int(parent) == os.getpid() and state != "Z":
            return int(entry)

server = check_server()
if {cpu_seconds}:
    resource.prlimit(server, resource.RLIMIT_CPU, ({cpu_seconds}, {cpu_seconds} + 1))
if {alone}:
    os.kill(server, signal.SIGKILL)
    while check_server() == server:
        time.sleep(0.01)
for attempt in range(2):
    try:
        ombrix.Container(path={path!r})
        print("opened")
    except Exception as e:
        print("error:", e)
c = ombrix.Container(path={sound!r})
c.f64.load()
print("then", len(c.f64.ydata.to_list()))
"""

# The user's own walk of a file tells of each group it meets again.
WALKED_AGAIN = "links to a group already listed and is not walked again"
# How the library and h5py name a group header of an unknown version.
BAD_HEADER = "bad object header version number"


def damaged(path):
    return f"File '{path}' is damaged: reading it failed in the HDF5 library"


def past(limit):
    return lambda path: f"File '{path}' is damaged: walking it went past the {limit} limit of the HDF5 check"


def sound_tree(tmp_path):
    """Groups met again (a cycle, a second name): the user's walk tells of each."""
    return FIXTURES / "hdf5" / "tree.h5"


def header_of_unknown_version(tmp_path):
    """The tree, with the header of a group listed after those met again of a version no library knows."""
    path = tmp_path / "refused.h5"
    shutil.copyfile(sound_tree(tmp_path), path)
    with h5py.File(path, "r") as f:
        header = h5py.h5o.get_info(f["empty"].id).addr
    data = bytearray(path.read_bytes())
    assert data[header] == 1, "a version 1 object header"
    data[header] = 7
    path.write_bytes(bytes(data))
    with pytest.raises(Exception, match=BAD_HEADER), h5py.File(path, "r") as f:
        f["empty"]
    return path


def refused_by_the_library(path):
    return f"{BAD_HEADER})"


def groups_claim_gigabytes(tmp_path):
    """Each of 40 empty groups makes the library allocate and fill ~430 MB while they are listed."""
    return FIXTURES / "hdf5" / "groups_claim_gigabytes.h5"


def image_beyond_any_memory(tmp_path):
    """An object header whose image the library cannot allocate on any machine."""
    return REGRESSIONS / "hdf5_error_path.h5"


def walk_grows(tmp_path):
    """A walk whose allocation, refused at the limit, the library reports as "Can't deserialize image"."""
    return REGRESSIONS / "hdf5_walk_grows.h5"


# A group's symbol table is a B-tree of version 1 whose nodes hold up to 2K
# children (K = 16 unless the file says otherwise), over leaf nodes of symbols.
TWO_K = 32
NODE_HEADER = 24  # "TREE", type, level, children used, two sibling addresses
SYMBOL_BYTES = 40
LEVELS = 6


def links_listed_without_end(tmp_path):
    """A group whose B-tree nodes, six levels of them, point all their children at the next one, over one
    leaf of soft links: listing it meets those links 32^6 times, in memory that does not grow."""
    path = tmp_path / "endless.h5"
    with h5py.File(path, "w") as f:
        f.create_dataset("v", data=np.arange(3.0))
        links = f.create_group("links")
        for i in range(2_000):
            links[f"l{i:05d}"] = h5py.SoftLink("/v")
        header = h5py.h5o.get_info(links.id).addr
    data = bytearray(path.read_bytes())
    # The group's header (version 1, messages from byte 16) holds the symbol
    # table message: the B-tree's root and the local heap of the names.
    assert data[header] == 1
    at, table = header + 16, None
    for _ in range(struct.unpack_from("<H", data, header + 2)[0]):
        kind, size = struct.unpack_from("<HH", data, at)
        if kind == 0x11:
            table = struct.unpack_from("<QQ", data, at + 8)
        at += 8 + size
    root, heap = table
    assert data[heap:heap + 4] == b"HEAP"
    names = struct.unpack_from("<Q", data, heap + 24)[0]
    # The tree's nodes, root first, and the first leaf of symbols.
    nodes, leaf, todo = [], None, [root]
    while todo:
        node = todo.pop(0)
        assert data[node:node + 4] == b"TREE" and data[node + 4] == 0
        below = [struct.unpack_from("<Q", data, node + NODE_HEADER + 8 + 16 * k)[0]
                 for k in range(struct.unpack_from("<H", data, node + 6)[0])]
        nodes.append(node)
        if data[node + 5] > 0:
            todo += below
        elif leaf is None:
            leaf = below[0]
    assert len(nodes) >= LEVELS and data[leaf:leaf + 4] == b"SNOD"
    # Keys are the names' offsets in the heap: the first the empty name at 0,
    # the others the leaf's last name, so that a lookup finds its way too.
    symbols = struct.unpack_from("<H", data, leaf + 6)[0]
    offsets = [struct.unpack_from("<Q", data, leaf + 8 + SYMBOL_BYTES * k)[0] for k in range(symbols)]
    last = max(offsets, key=lambda o: bytes(data[names + o:data.index(b"\0", names + o)]))
    chain = nodes[:LEVELS]
    for level, (node, below) in enumerate(zip(chain, chain[1:] + [leaf])):
        data[node + 5] = LEVELS - 1 - level
        struct.pack_into("<H", data, node + 6, TWO_K)
        for k in range(TWO_K + 1):
            struct.pack_into("<Q", data, node + NODE_HEADER + 16 * k, last if k else 0)
            if k < TWO_K:
                struct.pack_into("<Q", data, node + NODE_HEADER + 8 + 16 * k, below)
    path.write_bytes(bytes(data))
    return path


def bad_free(tmp_path):
    """A compact group's link table that the library frees wrongly: the check ends on a signal or a report."""
    return REGRESSIONS / "hdf5_compact_group_bad_free.h5"


# ending, file, the message of each open (None: opened, and walked here), CPU seconds of the check's walks
ENDINGS = [
    ("walked", sound_tree, None, 0),
    ("refused_with_a_library_error", header_of_unknown_version, refused_by_the_library, 0),
    ("past_memory_as_an_allocation_error", groups_claim_gigabytes, past("memory"), 0),
    ("past_memory_as_an_allocation_error_at_once", image_beyond_any_memory, past("memory"), 0),
    ("past_memory_as_another_error", walk_grows, past("memory"), 0),
    ("cpu_limit", links_listed_without_end, past("CPU time"), 1),
    ("signal", bad_free, damaged, 0),
]


# Each ending through the check server, and through a run of the program of its own when the server
# is gone (the CPU time is set on the server, so that row has no such run).
CASES = [pytest.param(*e, alone, id=f"{e[0]}-{'alone' if alone else 'server'}")
         for e in ENDINGS for alone in (False, True) if not (alone and e[3])]


@pytest.mark.parametrize("ending,write,message,cpu_seconds,alone", CASES)
def test_check_ending_reaches_the_user(tmp_path, temp_home, ending, write, message, cpu_seconds, alone):
    path = write(tmp_path)
    sound = FIXTURES / "hdf5" / "types.h5"
    code = OPEN.format(path=str(path), sound=str(sound), cpu_seconds=cpu_seconds, alone=alone)
    lines, peak = run_bounded(code, temp_home)
    # The user's process goes on, and its memory stays its own.
    assert lines[-1] == "then 9000", lines
    assert peak < RESIDENT_MOST
    opens = lines[:-1]
    if message is None:
        # Walked here on each open: once checked, the second open is not checked again.
        assert [line for line in opens if WALKED_AGAIN not in line] == ["opened", "opened"], opens
        assert len(opens) > 2, "the walk here told of no group met again"
    elif ending == "refused_with_a_library_error":
        # The library's own message, handed back by the check; never a walk here, which would tell of groups.
        assert len(opens) == 2 and opens[0] == opens[1], opens
        assert opens[0].startswith(f"error: Error while loading file '{path}': "), opens
        assert opens[0].endswith(message(path)), opens
    else:
        assert opens == [f"error: Error while loading file '{path}': {message(path)}"] * 2, opens
    if alone:
        log = log_text(temp_home)
        assert f"HDF5 check server did not answer for '{path}'; checking it alone" in log, log[-3000:]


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
