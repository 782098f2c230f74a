"""What the user holds or changed survives memory pressure: a budget of one
byte (set through the probe) makes every reservation unload every series it
may; values are compared with pandas reading the same file."""
import math

import numpy as np
import pandas as pd
import pytest

from module_api_support import om, probe, session_home  # noqa: F401

ROWS = 500


@pytest.fixture
def table(tmp_path):
    rng = np.random.default_rng(24)
    frame = pd.DataFrame({"t": np.arange(ROWS) * 0.01, **{name: rng.standard_normal(ROWS) for name in "abcdef"}})
    path = tmp_path / "pressure.csv"
    frame.to_csv(path, index=False)
    return path, frame


@pytest.fixture
def tight(probe):
    """A budget of one byte for the test's length."""
    old = probe.set_memory_budget(1)
    yield
    probe.set_memory_budget(old)


def squeeze(om):
    """One reservation: under the tight budget it unloads what may be unloaded."""
    om.create_array_zeros(8)


def values(series):
    series.load()
    return [v for _, v in series]


def test_a_held_array_keeps_its_samples(om, table, tight):
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    y = c.a.ydata
    c.b.load()
    squeeze(om)
    assert y[5] == pytest.approx(frame["a"][5])
    assert y.to_list() == pytest.approx(frame["a"].tolist())
    assert values(c.a) == pytest.approx(frame["a"].tolist())


def test_an_unloaded_series_reads_again_on_access(om, table, tight):
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    squeeze(om)
    assert repr(c.a) == "ombrix.TimeSeries hasn't been loaded yet"  # the memory went back
    assert len(c.a) == ROWS
    assert c.a[7] == pytest.approx((frame["t"][7], frame["a"][7]))
    assert c.a.ydata.to_list() == pytest.approx(frame["a"].tolist())


@pytest.mark.parametrize("access", ["iterate", "index"])
def test_a_loop_sees_every_sample_while_memory_is_reclaimed(om, table, tight, access):
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    seen = []
    if access == "iterate":
        for k, (t, v) in enumerate(c.a):
            if k % 50 == 0:
                squeeze(om)
            seen.append(v)
    else:
        for k in range(ROWS):
            if k % 50 == 0:
                squeeze(om)
            seen.append(c.a[k][1])
    assert seen == pytest.approx(frame["a"].tolist())


def assign_item(c):
    c.a[0] = 999.0
    c.a[1] = (c.a[1][0], -5.0)


def gain_twice(c):
    c.a.aypb(2, 0)
    c.a.aypb(2, 0)


def container_gain_twice(c):
    c.aypb(2, 0)
    c.aypb(2, 0)


def add_in_place(c):
    s = c.a
    s += 1


def sort(c):
    c.a[0] = (1e9, 1.0)  # out of order, then sorted back to the end
    c.a.sort()


def write_the_array(c):
    c.a.ydata[3] = 42.0


def array_in_place(c):
    y = c.a.ydata
    y *= 3


def change_expected(frame, change):
    t = frame["t"].tolist()
    a = frame["a"].tolist()
    if change is assign_item:
        a[0], a[1] = 999.0, -5.0
    elif change is gain_twice or change is container_gain_twice:
        a = [v * 4 for v in a]
    elif change is add_in_place:
        a = [v + 1 for v in a]
    elif change is sort:
        t, a = t[1:] + [1e9], a[1:] + [1.0]
    elif change is write_the_array:
        a[3] = 42.0
    elif change is array_in_place:
        a = [v * 3 for v in a]
    return t, a


@pytest.mark.parametrize("change", [assign_item, gain_twice, container_gain_twice, add_in_place, sort, write_the_array, array_in_place],
                         ids=lambda f: f.__name__)
def test_changes_made_in_memory_are_never_undone(om, table, tight, change):
    path, frame = table
    c = om.Container(path=str(path))
    c.a.load()
    change(c)
    c.b.load()
    squeeze(om)
    want_t, want_a = change_expected(frame, change)
    assert [t for t, _ in c.a] == pytest.approx(want_t)
    assert values(c.a) == pytest.approx(want_a)


def test_a_second_object_over_a_series_has_its_own_window(om, table):
    path, frame = table
    c = om.Container(path=str(path))
    windowed = om.TimeSeries(c.a.id64, 0.02, 0.04)
    assert values(windowed) == pytest.approx(frame["a"][2:5].tolist())
    assert [t for t, _ in windowed] == pytest.approx([0.0, 0.01, 0.02])
    c.a.load()
    assert values(c.a) == pytest.approx(frame["a"].tolist())
    assert c.a[0][0] == 0.0 and len(c.a) == ROWS


@pytest.mark.parametrize("tini, tend", [(math.nan, 1.0), (0.0, math.nan), (2.0, 2.0), (3.0, 1.0)])
def test_a_window_without_order_is_refused(om, table, tini, tend):
    path, _ = table
    c = om.Container(path=str(path))
    with pytest.raises(ValueError, match="Final time must be greater than initial time"):
        om.TimeSeries(c.a.id64, tini, tend)
    c.a.load()
    assert len(c.a) == ROWS


def test_series_read_together_by_an_export_unload_and_read_again_the_same(om, table, tight, tmp_path):
    path, frame = table
    c = om.Container(path=str(path))
    out = tmp_path / "export.csv"
    om.export_to_file(path=str(out), delimiter=",", step=0.01, tini=0.0, tend=(ROWS - 1) * 0.01, src=c)
    written = pd.read_csv(out)
    assert sorted(written.columns[1:]) == list("abcdef")
    for name in "abcdef":
        assert written[name].tolist() == pytest.approx(frame[name].tolist(), abs=1e-6)
    squeeze(om)
    assert repr(c.c) == "ombrix.TimeSeries hasn't been loaded yet"  # the batch left it unloadable
    for name in "abcdef":
        assert values(getattr(c, name)) == pytest.approx(frame[name].tolist())
