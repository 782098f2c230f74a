"""A model replaying a recorded log (from_workspace) from the log's first stamp
at the log's own period plays sample k at step k, and at twice the period
sample 2k, at Unix time as from 0: the played samples, a first-order
low-pass against scipy's lfilter and a delta against numpy's diff, in a model
read from a file and in one made with Model.create, step for step alike."""
import __main__

import numpy as np
import pytest

import recorded_logs as rl
from module_api_support import om, session_home  # noqa: F401 (fixtures)

N = 1500
SEEDS = (4, 5, 6)


def series_of(result, name):
    s = getattr(result, name)
    return np.array(s.xdata.to_list()), np.array(s.ydata.to_list())


@pytest.fixture
def workspace():
    """Names bound in __main__ for one test, removed afterwards."""
    before = set(vars(__main__))
    yield vars(__main__)
    for name in set(vars(__main__)) - before:
        del vars(__main__)[name]


@pytest.mark.parametrize("form", ["file", "create"])
@pytest.mark.parametrize("stride", [1, 2])
@pytest.mark.parametrize("rate", list(rl.PERIODS))
@pytest.mark.parametrize("base", ["unix", "zero"])
def test_step_k_plays_sample_k(om, tmp_path, workspace, base, rate, stride, form):
    period = rl.PERIODS[rate]
    values = rl.replay_values(N, period)
    y_want, f_want, d_want = rl.replay_oracle(values, stride)
    ts = stride * period / rl.NS
    for seed in SEEDS:
        ns = rl.stamps(rl.first_stamp(rl.BASES[base], seed), period, N)
        x = rl.seconds(ns)
        series = om.TimeSeries(x, values.tolist())
        if form == "file":
            workspace["recorded_log"] = series
            m = om.Model(rl.write_replay_model(tmp_path / f"{seed}.txt", "recorded_log", x[0], x[-1], ts))
        else:
            m = rl.created_replay_model(om, series, x[0], x[-1], ts)
        r = m.run()
        label = f"first stamp {rl.seconds_text(ns[0])}, ts {ts}"
        t, y = series_of(r, "y")
        assert len(y) == len(y_want), f"{label}: {len(y)} steps, the log has {len(y_want)} at that step"
        late = np.flatnonzero(y != y_want)
        assert late.size == 0, f"{label}: {late.size} steps play another sample, the first step {late[0]}"
        assert np.array_equal(series_of(r, "d")[1], d_want), label
        np.testing.assert_allclose(series_of(r, "f")[1], f_want, rtol=0, atol=1e-9, err_msg=label)
        # Each step's time lies within a microsecond of the stamp it plays.
        assert np.abs(t - np.array(x[::stride])).max() < 1e-6, label
