"""ombrix.export_to_file of recorded logs at any start time: every row holds
the sample whose datetime64[ns] stamp is the first at or after the row's
grid time, the grid computed in integer nanoseconds (first stamp + k * step),
at Unix time as from 0; and a stamp a few microseconds before a grid time is
never that row's sample while the one after it is."""
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import recorded_logs as rl
from module_api_support import om, session_home  # noqa: F401 (fixtures)

N = 3000
SEEDS = (1, 2, 3)


@pytest.fixture(scope="module")
def logs(tmp_path_factory):
    """Parquet logs written by pandas, made on first use: (base, rate, seed) ->
    (path, stamps in ns)."""
    folder = tmp_path_factory.mktemp("logs")
    made = {}

    def log(base, rate, seed):
        key = (base, rate, seed)
        if key not in made:
            ns = rl.stamps(rl.first_stamp(rl.BASES[base], seed), rl.PERIODS[rate], N)
            path = rl.write_parquet(folder / f"{base}_{rate}_{seed}.parquet", ns, {"v": rl.naming_values(N)})
            made[key] = (str(path), ns)
        return made[key]

    return log


def expected_rows(ns, start_ns, step_ns):
    """The grid from start_ns every step_ns up to the last stamp, and the
    index of the first sample at or after each grid time (else the last)."""
    grid = start_ns + np.arange((int(ns[-1]) - start_ns) // step_ns + 1, dtype=np.int64) * step_ns
    at = np.searchsorted(ns, grid, side="left").clip(max=len(ns) - 1)
    return grid, at


def read_back(path):
    frame = pd.read_csv(path, sep="\t", dtype=str)
    return frame["Time"].tolist(), frame["v"].tolist()


def check(path, ns, values, start_ns, step_ns, label):
    grid, at = expected_rows(ns, start_ns, step_ns)
    times, got = read_back(path)
    assert len(got) == len(grid), f"{label}: {len(got)} rows, the grid has {len(grid)}"
    want = [f"{v:f}" for v in values[at]]
    wrong = [k for k in range(len(grid)) if got[k] != want[k]]
    assert not wrong, (f"{label}: {len(wrong)} of {len(grid)} rows hold another sample, first row {wrong[0]} "
                       f"at {times[wrong[0]]}: {got[wrong[0]]} instead of {want[wrong[0]]}")
    # Each time text names its grid time.
    assert [Decimal(t) for t in times] == [Decimal(int(g)) / rl.NS for g in grid], label


@pytest.mark.parametrize("start", ["xdata0", "typed", "container"])
@pytest.mark.parametrize("step_ns", ["own", 10 * rl.MS], ids=["own-step", "step-0.01"])
@pytest.mark.parametrize("rate", list(rl.PERIODS))
@pytest.mark.parametrize("base", list(rl.BASES))
def test_rows_hold_the_sample_at_their_grid_time(om, tmp_path, logs, base, rate, step_ns, start):
    step_ns = rl.PERIODS[rate] if step_ns == "own" else step_ns
    step = step_ns / rl.NS
    values = rl.naming_values(N)
    for seed in SEEDS:
        path, ns = logs(base, rate, seed)
        c = om.Container(path=path)
        c.v.load()
        x = c.v.xdata
        assert list(x) == rl.seconds(ns)
        out = tmp_path / f"{seed}.tsv"
        if start == "typed":
            # A start typed as text, a quarter second and 7 ms into the log.
            start_ns = (int(ns[0]) // (250 * rl.MS) + 1) * 250 * rl.MS + 7 * rl.MS
            om.export_to_file(str(out), "\t", step, float(rl.seconds_text(start_ns)), x[-1], [(c.v, "v")])
        elif start == "container":
            # The window's command: the container as source, the times as Python text.
            start_ns = int(ns[0])
            om.export_to_file(path=str(out), delimiter="\t", step=eval(repr(step)), tini=eval(repr(x[0])),
                              tend=eval(repr(x[-1])), src=c)
        else:
            start_ns = int(ns[0])
            om.export_to_file(str(out), "\t", step, x[0], x[-1], [(c.v, "v")])
        check(out, ns, values, start_ns, step_ns, f"first stamp {rl.seconds_text(ns[0])}")


@pytest.mark.parametrize(
    "base, offset_ns, step_ns",
    [
        (rl.BASES["zero"], 1_000, 10 * rl.MS),
        (rl.BASES["zero"], 10_000, 10 * rl.MS),
        (rl.BASES["near-1970"] + 347 * rl.MS, 1_000, 20 * rl.MS),
        (rl.BASES["unix"] + 347 * rl.MS, 3_000, 10 * rl.MS),
        (rl.BASES["unix"] + 13 * rl.MS, 10_000, 20 * rl.MS),
        (rl.BASES["unix"], 3_000, 100 * rl.MS),
    ],
    ids=["0-1us", "0-10us", "1970-1us", "unix-3us", "unix-10us", "unix-3us-0.1"],
)
def test_stamps_beside_a_grid_time(om, tmp_path, base, offset_ns, step_ns):
    # A sample just before and one just after every grid time, none on it.
    k = np.arange(500, dtype=np.int64)
    grid = base + k * step_ns
    ns = np.column_stack([grid - offset_ns, grid + offset_ns]).ravel()
    values = np.arange(ns.size, dtype=float)
    s = om.TimeSeries(rl.seconds(ns), values.tolist())
    out = tmp_path / "beside.tsv"
    om.export_to_file(str(out), "\t", step_ns / rl.NS, float(rl.seconds_text(base, 9)), s.xdata[-1], [(s, "v")])
    _, got = read_back(out)
    assert got == [f"{v:f}" for v in values[1::2]]
