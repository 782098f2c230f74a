"""Two processes opening the same archive each read their own extraction: one
opening it again or cleaning up never takes the files away from the other."""
import os
import subprocess
import sys
import zipfile

from module_api_support import session_home  # noqa: F401  (fixtures)

ROWS = 2000

# argv: archive, flag folder, role. The first opens the archive and ends (its
# clean-up removes its extraction) once the second has opened it too; the
# second then opens it again, after its series were dropped.
CHILD = r"""
import os, sys, time
import ombrix as om

archive, flags, role = sys.argv[1], sys.argv[2], sys.argv[3]

def wait(name):
    deadline = time.time() + 60
    while not os.path.exists(os.path.join(flags, name)):
        assert time.time() < deadline, name
        time.sleep(0.01)

def touch(name):
    open(os.path.join(flags, name), "w").close()

def rows():
    c = om.Container(path=archive)
    s = c["a"]
    s.load()
    return len(list(s))

if role == "second":
    wait("first-opened")
assert rows() == {rows}
touch(role + "-opened")
if role == "first":
    wait("second-opened")
else:
    wait("go")
    assert rows() == {rows}
print("ok")
""".replace("{rows}", str(ROWS))


def test_two_processes_open_one_archive(tmp_path, session_home):  # noqa: F811
    archive = tmp_path / "shared.zip"
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr("a.csv", "time,a\n" + "".join(f"{i},{i * 2}\n" for i in range(ROWS)))
    flags = tmp_path / "flags"
    flags.mkdir()
    env = dict(os.environ, HOME=str(session_home))

    def start(role):
        return subprocess.Popen([sys.executable, "-c", CHILD, str(archive), str(flags), role], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    first, second = start("first"), start("second")
    try:
        out, err = first.communicate(timeout=120)
        assert first.returncode == 0, err
        (flags / "go").touch()
        out2, err2 = second.communicate(timeout=120)
        assert second.returncode == 0, err2
        assert out.strip() == out2.strip() == "ok"
    finally:
        for child in (first, second):
            if child.poll() is None:
                child.kill()
                child.communicate()
