"""Hostile model files, each opened in a child interpreter with a HOME of its
own and a generous time limit: a file nested too deeply, references that fan
out past the block limit, and paths that are no regular files are refused with
the loader's error and a reason in the log; the interpreter goes on."""
import os
import pathlib
import resource
import subprocess
import sys

import pytest

from model_files import block, link, write_model

DEPTH = 100000
HANG_GUARD = 120
# A loader that expanded everything would fail here instead of taking the machine's memory.
ADDRESS_SPACE = 4 << 30
# The address sanitizer reserves far more address space than it uses, so under it the cap is left off.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


def bounded():
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def run(code, home):
    env = dict(os.environ, HOME=str(home))
    try:
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                              timeout=HANG_GUARD, preexec_fn=bounded)
    except subprocess.TimeoutExpired:
        pytest.fail("the child interpreter hangs")


def logs(home):
    folder = pathlib.Path(home) / ".ombrix" / "logs"
    return "".join(p.read_text(errors="replace") for p in folder.iterdir())


OPEN = """
import sys, ombrix
try:
    ombrix.Model(sys.argv[1] if len(sys.argv) > 1 else {path!r})
    print("opened")
except Exception as e:
    print(type(e).__name__, e)
print("alive")
"""

REFERENCE = """
import ombrix
m = ombrix.Model()
try:
    m.create("refsys", path={path!r})
    print("opened")
except Exception as e:
    print(type(e).__name__, e)
print(repr(m))
"""


def deep_value(folder):
    path = folder / "deep.txt"
    value = "[" * DEPTH + "]" * DEPTH
    path.write_text('{"blocks": [{"constant": {"id": 5, "parent": 0, "name": "c", "properties": '
                    '{"expression": {"kind": 12, "value": ' + value + '}}}}]}')
    return str(path), "JSON text nested deeper than 512 levels"


def deep_objects(folder):
    path = folder / "deep_objects.txt"
    path.write_text('{"blocks": [], "model": ' + '{"a": ' * DEPTH + "1" + "}" * DEPTH + "}")
    return str(path), "JSON text nested deeper than 512 levels"


def fan_out(levels, leaves, folder):
    """File k holds ten refsys blocks that reference file k + 1; the last holds `leaves` constants."""
    for k in reversed(range(levels)):
        path = folder / f"fan{k}.txt"
        if k == levels - 1:
            blocks = [block("constant", 100 + i, expression=1.0) for i in range(leaves)]
        else:
            blocks = [block("refsys", 100 + i, path=str(folder / f"fan{k + 1}.txt")) for i in range(10)]
        write_model(path, blocks)
    return str(folder / "fan0.txt")


def wide_fan_out(folder):
    return fan_out(8, 10, folder), "the model would hold more than 1000000 blocks with its referenced models"


def fifo(folder):
    path = folder / "model.fifo"
    os.mkfifo(path)
    return str(path), "not a regular file"


def dev_zero(folder):
    return "/dev/zero", "not a regular file"


def link_to_dev_zero(folder):
    path = folder / "zero.txt"
    path.symlink_to("/dev/zero")
    return str(path), "not a regular file"


def sparse_too_large(folder):
    path = folder / "huge.txt"
    with open(path, "wb") as f:
        f.truncate((256 << 20) + 1)
    return str(path), "the file is larger than 256 MiB"


def a_folder(folder):
    path = folder / "folder.txt"
    path.mkdir()
    return str(path), "not a regular file"


def repeated_ids(folder):
    """10,000 pairs of blocks sharing an id, with links naming the shared ids."""
    path = folder / "repeated.txt"
    pairs = 10000
    blocks = [block("constant", 10000000 + i, expression=1.0) for i in range(pairs)] * 2
    write_model(path, blocks, [link(10000000 + i, 10000000 + i + 1) for i in range(pairs - 1)])
    return str(path), "block id 10000000 is already in the model"


def parent_cycle(folder):
    path = folder / "cycle.txt"
    write_model(path, [block("constant", 5, expression=1.0), block("subsys", 20, parent=21),
                       block("subsys", 21, parent=20), block("abs", 23, parent=21)])
    return str(path), "block id 20 is inside itself through its parents"


def own_parent(folder):
    path = folder / "own.txt"
    write_model(path, [block("subsys", 22, parent=22), block("abs", 23, parent=22)])
    return str(path), "block id 22 is inside itself through its parents"


CASES = [deep_value, deep_objects, wide_fan_out, fifo, dev_zero, link_to_dev_zero, sparse_too_large, a_folder,
         repeated_ids, parent_cycle, own_parent]


@pytest.mark.parametrize("code, after", [(OPEN, "alive"), (REFERENCE, "1 blocks")], ids=["model", "refsys"])
@pytest.mark.parametrize("make", CASES, ids=lambda f: f.__name__)
def test_a_hostile_model_file_is_refused_and_the_interpreter_goes_on(tmp_path, make, code, after):
    path, reason = make(tmp_path)
    result = run(code.format(path=path), tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [f"Exception Error loading file '{path}'", after]
    assert f"Model file '{path}': {reason}" in logs(tmp_path)


def test_references_that_fan_out_within_the_limit_are_all_read(tmp_path):
    path = fan_out(3, 10, tmp_path)
    result = run(OPEN.format(path=path).replace('print("opened")', "print(repr(ombrix.Model(%r)))" % path),
                 tmp_path)
    assert result.returncode == 0, result.stderr
    # 10 references, 100 below them, 1000 constants, and the root.
    assert result.stdout.splitlines() == [f"1111 blocks, 3 tiers, {path}", "alive"]


@pytest.mark.parametrize("in_working_folder", [True, False], ids=["working_folder", "nowhere"])
def test_a_relative_reference_missing_beside_its_file(tmp_path, in_working_folder):
    models, cwd = tmp_path / "models", tmp_path / "cwd"
    (cwd / "sub").mkdir(parents=True)
    models.mkdir()
    top = models / "top.txt"
    write_model(top, [block("refsys", 1, path="sub/leaf.txt")])
    if in_working_folder:
        write_model(cwd / "sub" / "leaf.txt", [block("constant", 1, expression=1.0)])
    env = dict(os.environ, HOME=str(tmp_path))
    result = subprocess.run([sys.executable, "-c", OPEN.format(path=str(top)).replace(
        'print("opened")', "print(repr(ombrix.Model(%r)))" % str(top))], env=env, cwd=cwd, capture_output=True,
        text=True, timeout=HANG_GUARD)
    assert result.returncode == 0, result.stderr
    notice = f"Referenced model 'sub/leaf.txt' is not beside '{top}': read from the working folder"
    if in_working_folder:
        assert result.stdout.splitlines() == [f"3 blocks, 2 tiers, {top}", "alive"]
        assert notice in logs(tmp_path)
    else:
        assert result.stdout.splitlines() == [f"Exception Error loading file '{top}'", "alive"]
        assert notice not in logs(tmp_path)
        assert f"Model file '{top}': cannot open the file (No such file or directory)" in logs(tmp_path)
