"""Several Python threads on the same containers: no deadlock, and every
result equal to the one a single thread gets, while a budget of one series'
samples unloads series all the time."""
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

from conftest import FIXTURES
from module_api_support import om, probe, session_home  # noqa: F401

ROWS = 200


def test_first_loads_of_one_parquet_file_from_two_threads(tmp_path):
    """The reader's first load prints a notice; the print hands the interpreter
    lock to the other thread, which must not then wait for the reader."""
    path = tmp_path / "two.parquet"
    pq.write_table(pa.table({"ts": pa.array(np.arange(ROWS) * 1000, pa.timestamp("ms")),
                             "a": np.arange(ROWS, dtype=float), "b": -np.arange(ROWS, dtype=float)}), path)
    code = textwrap.dedent(f"""
        import sys, threading, time
        import ombrix

        class SlowOut:
            # Each write lets the other thread run, as a console often does.
            def __init__(self, out):
                self.out = out
            def write(self, text):
                time.sleep(0.005)
                return self.out.write(text)
            def flush(self):
                self.out.flush()

        sys.stdout = SlowOut(sys.stdout)
        sys.setswitchinterval(1e-5)
        for _ in range(20):
            c = ombrix.Container(path={str(path)!r})
            start = threading.Barrier(2)
            def load(name):
                start.wait()
                getattr(c, name).load()
            threads = [threading.Thread(target=load, args=(n,)) for n in ("a", "b")]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            assert len(c.a) == {ROWS} and len(c.b) == {ROWS}
        print("done", file=sys.stderr)
    """)
    try:
        result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=30,
                                env={**__import__("os").environ, "HOME": str(tmp_path)})
    except subprocess.TimeoutExpired:
        pytest.fail("two threads loading one Parquet file hang")
    assert result.returncode == 0, result.stderr
    assert "done" in result.stderr


def write_sources(folder):
    """One small file of every built-in reader kind that pandas and friends write."""
    rng = np.random.default_rng(7)
    t = np.arange(ROWS) * 0.01
    frame = pd.DataFrame({"t": t, "u": rng.standard_normal(ROWS), "v": np.cumsum(rng.standard_normal(ROWS))})
    paths = []
    frame.to_csv(folder / "s.csv", index=False)
    paths.append(folder / "s.csv")
    frame.to_excel(folder / "s.xlsx", index=False)
    paths.append(folder / "s.xlsx")
    pq.write_table(pa.table({"ts": pa.array((t * 1000).astype(np.int64), pa.timestamp("ms")),
                             "u": frame["u"], "v": frame["v"]}), folder / "s.parquet")
    paths.append(folder / "s.parquet")
    h5py = pytest.importorskip("h5py")
    with h5py.File(folder / "s.h5", "w") as f:
        f["group/u"] = np.column_stack([t, frame["u"]])
        f["v"] = frame["v"].to_numpy()
    paths.append(folder / "s.h5")
    scipy_io = pytest.importorskip("scipy.io")
    scipy_io.savemat(folder / "s.mat", {"u": frame["u"].to_numpy()[:, None], "v": frame["v"].to_numpy()[:, None]})
    paths.append(folder / "s.mat")
    wavfile = pytest.importorskip("scipy.io.wavfile")
    wavfile.write(folder / "s.wav", 1000, (rng.standard_normal((ROWS, 2)) * 1000).astype(np.int16))
    paths.append(folder / "s.wav")
    paths.append(FIXTURES / "ardupilot" / "flight.bin")
    return paths


def series_of(node):
    """Every series below a container or series, depth first."""
    found = []
    for value in vars(node).values():
        if type(value).__name__ == "TimeSeries":
            found.append(value)
            found.extend(series_of(value))
    return found


def results(om, s):
    """What one round of work on a series gives (samples and computations), as
    text, so that NaN values compare equal."""
    try:
        s.load()
    except Exception as e:  # noqa: BLE001  (a series the reader cannot give fails alike every time)
        return repr(e)
    y = s.ydata.to_list()
    if not y:
        return "empty"
    doubled = s * 2
    return repr((len(s), y, s.xdata.to_list(), s[len(y) // 2], s.sum(), doubled.max(),
                 s.slice(-1e300, 1e300).min()))


def test_threads_match_a_single_thread(om, probe, tmp_path):
    containers = [om.Container(path=str(p)) for p in write_sources(tmp_path)]
    everything = [s for c in containers for s in series_of(c)]
    assert len(everything) > 20
    want = [results(om, s) for s in everything]

    # Room for one series' samples: a load beyond the budget is refused.
    old = probe.set_memory_budget(ROWS * 8)
    failures = []

    def work(offset):
        try:
            for k in range(len(everything)):
                i = (k * (offset + 1) + offset) % len(everything)
                got = results(om, everything[i])
                if got != want[i]:
                    failures.append((everything[i].get_full_name(), got, want[i]))
        except Exception as e:  # noqa: BLE001  (reported below)
            failures.append(repr(e))

    saved = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)
    try:
        threads = [threading.Thread(target=work, args=(n,)) for n in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(saved)
        probe.set_memory_budget(old)
    assert failures == []
