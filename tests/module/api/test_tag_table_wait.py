"""A process that needs a new number while another holds the tag table's lock
and is stopped (Ctrl+Z on a long load) waits; after two seconds it says so
once on its console and in its log, "Waiting for the tag table '…' (held by
process N)", without the holder when the holder could not write its id into a
lock file it may only read; Ctrl+C (SIGINT) ends the wait: the load raises
KeyboardInterrupt and numbers nothing, and the holder, let go on, keeps every
pair. Holder and waiter are child interpreters, each with a HOME whose preset
names the table its own way; everything waited for is an event (the lock
taken, a line printed), never a stretch of time."""
import fcntl
import json
import os
import pathlib
import queue
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

import pytest

from conftest import log_text

HOLDER_TEXTS = 300_000
NOBODY = 65534
ATTEMPTS = 10
EVENT_BOUND = 120  # seconds: generous, for a loaded machine
INTERRUPT_BOUND = 2  # seconds from SIGINT to the interrupted load

HOLDER = """
import sys, ombrix
c = ombrix.Container(path=sys.argv[1])
getattr(c, sys.argv[2]).load()
"""

WAITER = """
import json, signal, sys, ombrix
signal.signal(signal.SIGINT, signal.default_int_handler)
c = ombrix.Container(path=sys.argv[1])
try:
    c.state.load()
    print("loaded")
except KeyboardInterrupt:
    print("interrupted")
print(json.dumps([c.state.tag(v) for v in range(3)]))
"""


def as_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def held_by_another(lock):
    """Whether someone holds the lock: this process cannot take it now."""
    try:
        fd = os.open(lock, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def is_stopped(pid):
    stat_line = pathlib.Path(f"/proc/{pid}/stat").read_text()
    return stat_line.rsplit(")", 1)[1].split()[0] == "T"


def configure(home, table):
    (home / ".ombrix").mkdir(parents=True, exist_ok=True)
    (home / ".ombrix" / "config.dat").write_text(json.dumps(
        {"general": {"preset": "default"}, "presets": {"default": {"tags": str(table)}}}))


def open_to_all(folder):
    for path in [folder, *folder.rglob("*")]:
        if not path.is_symlink():
            path.chmod(0o777 if path.is_dir() else 0o666)


def start(code, home, args, as_user):
    env = dict(os.environ, HOME=str(home), PYTHONUNBUFFERED="1")
    return subprocess.Popen([sys.executable, "-c", code, *map(str, args)], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, preexec_fn=as_user)


def stopped_holder(folder, home, lock, as_user):
    """A holder stopped while it holds the lock, inside a long column load of
    texts new to the table. A holder that ends before it is caught is
    replaced by one with other texts."""
    for attempt in range(ATTEMPTS):
        source = f"big{attempt}"
        csv = folder / f"{source}.csv"
        csv.write_text(f"t,{source}\n" + "".join(f"{i},{source}_{i}\n" for i in range(HOLDER_TEXTS)))
        csv.chmod(0o666)
        holder = start(HOLDER, home, [csv, source], as_user)
        deadline = time.monotonic() + EVENT_BOUND
        while holder.poll() is None and time.monotonic() < deadline:
            if not held_by_another(lock):
                continue
            os.kill(holder.pid, signal.SIGSTOP)
            while not is_stopped(holder.pid):
                pass
            if held_by_another(lock):
                return holder, source
            os.kill(holder.pid, signal.SIGCONT)
        out, err = holder.communicate(timeout=EVENT_BOUND)
        assert holder.returncode == 0, err
    pytest.fail("no holder was caught holding the lock")


def read_lines(stream, lines):
    for line in stream:
        lines.put(line.rstrip("\n"))
    lines.put(None)


def waiter_name(folder, table):
    return table


def link_name(folder, table):
    link = folder / "link.tsv"
    link.symlink_to(table.name)
    return link


# (how the waiter's preset names the table, whether the lock file may only be
# read, the holder then not named)
CASES = {
    "direct": (waiter_name, False),
    "through_a_link": (link_name, False),
    "read_only_lock_file": (waiter_name, True),
}


@pytest.fixture
def shared_folder():
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ombrix-tag-wait-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_ctrl_c_ends_the_wait_behind_a_stopped_holder(shared_folder, case):
    name_for_waiter, read_only = CASES[case]
    folder = shared_folder
    table = folder / "tags.tsv"
    table.write_text("Source\tValue\tTag\nstate\t0\tKNOWN\n")
    lock = pathlib.Path(str(table) + ".lock")
    named = name_for_waiter(folder, table)
    holder_home, waiter_home = folder / "holder", folder / "waiter"
    configure(holder_home, table)
    configure(waiter_home, named)
    data = folder / "states.csv"
    data.write_text("t,state\n0,KNOWN\n1,NEW_A\n2,NEW_B\n")
    open_to_all(folder)
    as_user = None
    if read_only:
        lock.write_text("")
        if os.geteuid() == 0:
            as_user = as_nobody  # and the lock file is root's
        else:
            lock.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)

    holder, source = stopped_holder(folder, holder_home, lock, as_user)
    try:
        waiter = start(WAITER, waiter_home, [data], as_user)
        lines = queue.Queue()
        threading.Thread(target=read_lines, args=(waiter.stdout, lines), daemon=True).start()
        want = f"Waiting for the tag table '{named}'"
        if not read_only:
            want += f" (held by process {holder.pid})"
        assert lines.get(timeout=EVENT_BOUND) == want
        waiter.send_signal(signal.SIGINT)
        assert lines.get(timeout=INTERRUPT_BOUND) == "interrupted"
        # The interrupted load numbered nothing: the known text only.
        assert json.loads(lines.get(timeout=EVENT_BOUND)) == ["KNOWN", "n/a", "n/a"]
        assert waiter.wait(timeout=EVENT_BOUND) == 0, waiter.stderr.read()
    finally:
        os.kill(holder.pid, signal.SIGCONT)
    _, err = holder.communicate(timeout=EVENT_BOUND)
    assert holder.returncode == 0, err

    text = table.read_text()
    assert "NEW_A" not in text and "NEW_B" not in text
    assert f"{source}\t{HOLDER_TEXTS - 1}\t{source}_{HOLDER_TEXTS - 1}\n" in text
    logs = log_text(waiter_home)
    assert logs.count(f" ## warn ## {want}\n") == 1
