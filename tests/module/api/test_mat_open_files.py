"""MAT containers kept open by a script: each holds one file descriptor, the
file it scanned. A child under `ulimit -n 256` keeps 200 of them (copies of
the fixtures scipy wrote plain, compressed and as version 4, of the version
7.3 one h5py wrote, and hand-made files read through the retyped copy) in a
list and loads one variable of each; once the list is dropped it holds as
many descriptors as before. The retyped copy that the MAT library lists is
gone from the cache folder once the file is listed: the loads read the held
file."""
import os
import resource
import shutil
import subprocess
import sys

import numpy as np
import scipy.io

import hand_made_mat as hm
from module_api_support import om, session_home  # noqa: F401  (fixtures)

LIMIT = 256
PER_KIND = 40
FIXTURE_KINDS = ["v5", "v5z", "v4", "v73"]

CHILD = """
import gc, os, sys
import numpy as np
import ombrix

def descriptors():
    return len(os.listdir("/proc/self/fd"))

def speed(container):
    series = container["speed"]
    series.load()
    return np.array([y for _, y in series])

want = np.fromfile(sys.argv[1])
kinds = int(sys.argv[2])
warm, paths = sys.argv[3:3 + kinds], sys.argv[3 + kinds:]
for path in warm:  # whatever the module opens once, for good
    assert np.array_equal(speed(ombrix.Container(path=path)), want), path
gc.collect()
before = descriptors()
runs = [ombrix.Container(path=path) for path in paths]
for path, container in zip(paths, runs):
    assert np.array_equal(speed(container), want), path
held = descriptors() - before
del runs, container
gc.collect()
print(held, descriptors() - before)
"""


def test_kept_containers_hold_one_descriptor_each(tmp_path, fixtures_dir):
    speed = fixtures_dir / "mat" / "expected" / "v5" / "speed.f64"
    retyped = hm.mat_file(hm.matrix("speed", np.fromfile(speed).tolist(), dims_kind=hm.MI_UINT32),
                          hm.matrix("other", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], name_kind=hm.MI_UTF8))
    paths = {}
    for kind in FIXTURE_KINDS + ["retyped"]:
        for k in range(PER_KIND + 1):
            path = tmp_path / f"{kind}_{k:03d}.mat"
            if kind == "retyped":
                path.write_bytes(retyped)
            else:
                shutil.copyfile(fixtures_dir / "mat" / f"{kind}.mat", path)
            paths.setdefault(kind, []).append(str(path))
    warm = [p[0] for p in paths.values()]
    kept = [p for kind in paths.values() for p in kind[1:]]
    assert len(kept) == 200
    result = subprocess.run(
        [sys.executable, "-c", CHILD, str(speed), str(len(warm)), *warm, *kept], capture_output=True, text=True,
        timeout=300, env=dict(os.environ), preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (LIMIT, LIMIT)))
    assert result.returncode == 0, result.stderr[-3000:]
    held, left = map(int, result.stdout.split()[-2:])
    assert held == len(kept)
    assert left == 0


def test_the_retyped_copy_is_gone_once_the_file_is_listed(om, session_home, tmp_path):  # noqa: F811
    path = tmp_path / "retyped.mat"
    path.write_bytes(hm.mat_file(hm.matrix("bytes", list(range(7, 47)), mat_class=hm.CLASS_UINT8,
                                           dims_kind=hm.MI_UINT32),
                                 hm.matrix("wide", [float(v) for v in range(60)], dims=(6, 10),
                                           name_kind=hm.MI_UTF8)))
    want = scipy.io.loadmat(path)
    cache = session_home / ".ombrix" / "cache"
    earlier = set(cache.glob("mat-*.mat"))
    c = om.Container(path=str(path))
    assert set(cache.glob("mat-*.mat")) == earlier
    for name, series, values in [("bytes", c["bytes"], want["bytes"].ravel()),
                                 ("wide.index_003", c["wide"]["index_003"], want["wide"][3, :])]:
        series.load()
        assert [y for _, y in series] == values.astype(float).tolist(), name
    assert set(cache.glob("mat-*.mat")) == earlier
