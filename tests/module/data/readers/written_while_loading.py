"""Helpers of the tests whose loads race a writer that saves the file again:
the two versions of a file (the second 37 samples longer per variable, so that
every variable lies elsewhere in it), a writer in a child process that saves
one version over the file each time it is asked, and the check of each load.

A load gives that variable's values from one version or the other (a file torn
while it was read may mix them sample by sample) or an error naming the file;
never numbers neither version holds there (zeros, another variable's values,
memory the read never filled) and never an empty series."""
import importlib.util
import io
import os
import pathlib
import queue
import subprocess
import sys
import threading

import h5py
import numpy as np
import pytest
import scipy.io

@pytest.fixture
def om(temp_home):
    """The module, started in the first test's HOME."""
    import ombrix

    return ombrix


VARIABLES = 40
ROWS = 5000
LONGER = 37
# Loads per row, and after how many loads the writer is asked for a save.
LOADS = 120
LOADS_PER_SAVE = 3

# Saves a version over the file for each byte on its input, while the loads
# go on: truncated and written block by block (as scipy.io.savemat writes),
# copied over with cp, written in place (then cut to its length), or written
# beside it and renamed over it. A version written in place is written in one
# call, as a writer that is not stopped halfway does: halfway through such a
# save the file is no version at all, however long it stays so, whereas a file
# cut and written again is the start of the new version.
WRITER = r"""
import os, subprocess, sys
path, how, *versions = sys.argv[1:]
data = [open(v, "rb").read() for v in versions]
BLOCK = 1 << 14
k = 1
while sys.stdin.buffer.read(1):
    version = data[k % len(data)]
    if how == "truncate":
        with open(path, "wb") as f:
            for at in range(0, len(version), BLOCK):
                f.write(version[at:at + BLOCK])
                f.flush()
    elif how == "cp":
        subprocess.run(["cp", versions[k % len(data)], path], check=True)
    elif how == "in_place":
        fd = os.open(path, os.O_WRONLY)
        os.pwrite(fd, version, 0)
        os.ftruncate(fd, len(version))
        os.close(fd)
    elif how == "rename":
        with open(path + ".new", "wb") as f:
            f.write(version)
        os.replace(path + ".new", path)
    k += 1
"""

WRITERS = ["truncate", "cp", "in_place", "rename"]


def numbers(seed, rows, dtype):
    rng = np.random.default_rng(seed)
    return {f"v{k:02d}": (rng.standard_normal(rows) * 1000).astype(dtype) for k in range(VARIABLES)}


def mat_version(kind, seed, rows):
    """The bytes of a MAT file written by scipy and the series it gives, by
    full name: 40 vectors (of doubles, singles or int16), 20 structures of two
    such fields, or 40 version 4 matrices."""
    dtype = {"singles": np.float32, "int16": np.int16}.get(kind, np.float64)
    values = numbers(seed, rows, dtype)
    if kind == "structures":
        names = sorted(values)
        variables = {f"s{k:02d}": {"a": values[names[2 * k]].reshape(1, -1), "b": values[names[2 * k + 1]].reshape(1, -1)}
                     for k in range(VARIABLES // 2)}
        series = {f"s{k:02d}.{f}": values[names[2 * k + j]].astype(float)
                  for k in range(VARIABLES // 2) for j, f in enumerate("ab")}
    else:
        variables = {name: v.reshape(1, -1) for name, v in values.items()}
        series = {name: v.astype(float) for name, v in values.items()}
    out = io.BytesIO()
    scipy.io.savemat(out, variables, format="4" if kind == "v4" else "5")
    return out.getvalue(), series


def fixture_writer(name):
    """A fixture writer of tests/fixtures/writers, by module name."""
    path = pathlib.Path(__file__).resolve().parents[3] / "fixtures" / "writers" / f"{name}.py"
    spec = importlib.util.spec_from_file_location(f"{name}_writer", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def hdf5_version(kind, seed, rows, folder, order=None):
    """The bytes of a file written by h5py and the series it gives, by full
    name: contiguous datasets, chunked ones without filters, or MAT 7.3 row
    vectors (an HDF5 file behind a 512-byte MAT header), in `order`."""
    values = numbers(seed, rows, np.float64)
    path = folder / f"written_{kind}_{seed}_{rows}.h5"
    mat = fixture_writer("mat") if kind == "v73" else None
    with h5py.File(path, "w", userblock_size=512 if mat else 0) as f:
        for name in order or sorted(values):
            if mat:
                mat._h5_variable(f, name, values[name].reshape(1, -1))
            else:
                f.create_dataset(name, data=values[name], chunks=(500,) if kind == "chunked" else None)
    if mat:
        with open(path, "r+b") as f:
            f.write(mat._header())
    return path.read_bytes(), {f"/{name}/": v for name, v in values.items()}


def write_in_place(path, data):
    """Writes data over the file at once, keeping its inode."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT)
    try:
        os.write(fd, data)
        os.ftruncate(fd, len(data))
    finally:
        os.close(fd)


def series_of(container, full_name):
    if full_name.startswith("/"):
        return container[full_name.strip("/")]
    node = container
    for part in full_name.split("."):
        node = node[part]
    return node


class Writer:
    """The writing child: save() asks for one more save."""

    def __init__(self, path, how, versions, folder):
        files = []
        for k, data in enumerate(versions):
            files.append(folder / f"version{k}.bin")
            files[-1].write_bytes(data)
        self.child = subprocess.Popen([sys.executable, "-c", WRITER, str(path), how, *map(str, files)],
                                      stdin=subprocess.PIPE)

    def save(self):
        self.child.stdin.write(b"w")
        self.child.stdin.flush()

    def close(self):
        self.child.stdin.close()
        assert self.child.wait(timeout=120) == 0


def check_load(series, path, name, versions):
    """Loads the series: 'read' or 'refused' (an error naming the file)."""
    try:
        series.load()
    except Exception as error:  # noqa: BLE001  (any refusal must name the file)
        assert f"'{path}'" in str(error), (name, str(error))
        return "refused"
    got = np.asarray(series)[:, 1]
    lengths = [len(v[name]) for v in versions]
    assert len(got) in lengths, (name, len(got))
    # Each sample as one version or the other holds it at that index.
    either = np.zeros(len(got), bool)
    for v in versions:
        shared = min(len(got), len(v[name]))
        either[:shared] |= got[:shared] == v[name][:shared]
    wrong = np.flatnonzero(~either)
    assert wrong.size == 0, (name, wrong[:5], got[wrong[:5]])
    return "read"


def race(om, path, versions, series, how, threads, folder):
    """Containers opened on the first version load every series in rounds,
    from `threads` threads, while the writer saves a version after every few
    loads; returns the outcomes."""
    names = sorted(series[0])
    containers = [om.Container(path=str(path)) for _ in range(-(-LOADS // len(names)))]
    work = queue.Queue()
    for k in range(LOADS):
        work.put((containers[k // len(names)], names[k % len(names)]))
    writer = Writer(path, how, versions, folder)
    lock = threading.Lock()
    outcomes = {"read": 0, "refused": 0}
    failures = []
    counter = [0]

    def loads():
        while True:
            try:
                container, name = work.get_nowait()
            except queue.Empty:
                return
            with lock:
                counter[0] += 1
                if counter[0] % LOADS_PER_SAVE == 0:
                    writer.save()
            try:
                outcome = check_load(series_of(container, name), path, name, series)
            except AssertionError as failure:
                with lock:
                    failures.append(failure)
                continue
            with lock:
                outcomes[outcome] += 1

    try:
        workers = [threading.Thread(target=loads) for _ in range(threads)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
    finally:
        writer.close()
    assert not failures, failures[:3]
    assert sum(outcomes.values()) == LOADS
    return outcomes


def race_versions(om, folder, name, versions, how, threads):
    """The race on a file of that name, opened on the first of `versions`
    ((bytes, series) pairs); some loads must read."""
    path = folder / name
    path.write_bytes(versions[0][0])
    outcomes = race(om, path, [v for v, _ in versions], [s for _, s in versions], how, threads, folder)
    assert outcomes["read"] > 0


def written_over_keeping_the_time(om, path, versions, rounds=12):
    """Each round a new container lists the file, which is then written over
    with the other version (of the same size) and given back the listed
    modification time, as a write within the clock tick of the one before it
    leaves it; every series then loads from the file as it is. `versions` are
    (bytes, series) pairs."""
    series = [s for _, s in versions]
    for k in range(rounds):
        write_in_place(path, versions[k % 2][0])
        container = om.Container(path=str(path))
        listed = path.stat()
        write_in_place(path, versions[(k + 1) % 2][0])
        os.utime(path, ns=(listed.st_atime_ns, listed.st_mtime_ns))
        for name in sorted(series[0]):
            check_load(series_of(container, name), path, name, series)
