"""ombrix.TimeSeries made from Python data: construction forms, names, the
sequence and mapping protocols, members and the text form. Series backed by
files are covered with the containers (test_container.py)."""
import sys

import pytest

from module_api_support import om, run_python, session_home  # noqa: F401


def test_names_count_up(om):
    a = om.TimeSeries()
    b = om.TimeSeries([0.0], [1.0])
    assert a.get_script().startswith("ts") and b.get_script().startswith("ts")
    assert int(b.get_script()[2:]) == int(a.get_script()[2:]) + 1
    assert len(a.get_script()) == 7


def test_first_names_in_a_fresh_process(tmp_path):
    code = "import ombrix\nprint(ombrix.TimeSeries().get_script(), ombrix.TimeSeries().get_script())"
    assert run_python(code, tmp_path).stdout.split() == ["ts00001", "ts00002"]


def test_lists_are_loaded_at_once(om):
    x, y = [0, 1, 2], [5, 6, 7]
    ts = om.TimeSeries(x, y)
    assert len(ts) == 3
    assert ts[1] == (1.0, 6.0)
    assert ts[-1] == (2.0, 7.0)
    assert list(ts) == [(float(a), float(b)) for a, b in zip(x, y)]
    assert ts.load() is None
    assert ts.xdata.to_list() == [0.0, 1.0, 2.0]
    assert ts.flags == 0x81
    assert ts.get_full_name() == "" and ts.get_main_name() == ""
    with pytest.raises(IndexError, match="Index out of bounds"):
        ts[3]
    with pytest.raises(IndexError, match="Index out of bounds"):
        ts[-4]


def test_tuples_work_like_lists(om):
    ts = om.TimeSeries((0.5, 1.5), (2, 3))
    assert list(ts) == [(0.5, 2.0), (1.5, 3.0)]


@pytest.mark.parametrize(
    "args, error, text",
    [
        (([0, 1], (1, 2)), TypeError, "Constructor has invalid argument type"),
        (((0, 1), [1, 2]), TypeError, "Constructor has invalid argument type"),
        (([0], [1, 2]), ValueError, "Both lists must have the same size"),
        (((0,), (1, 2)), ValueError, "Both tuples must have the same size"),
        ((1, 2, 3, 4), ValueError, "Constructor does not take more than three arguments"),
        ((2**63 + 5, 0.0, 1.0), ValueError, "Invalid id"),
        (("a", 0.0, 1.0), TypeError, "Constructor has invalid argument type"),
        ((3.5,), TypeError, "Constructor has invalid argument type"),
        (([0, "a"], [1, 2]), TypeError, "must be real number"),
    ],
)
def test_constructor_refusals(om, args, error, text):
    with pytest.raises(error, match=text):
        om.TimeSeries(*args)


def test_keywords_are_ignored(om):
    ts = om.TimeSeries(x=[1, 2], y=[3, 4])
    assert ts.xdata is None and ts.ydata is None
    assert repr(ts) == "ombrix.TimeSeries hasn't been loaded yet"


def test_named_series_has_no_data(om):
    ts = om.TimeSeries("speed")
    assert len(ts) == 0
    assert ts.load() is None
    with pytest.raises(Exception, match="Data not loaded"):
        ts[0]
    with pytest.raises(Exception, match="Data not loaded"):
        list(ts)


def test_copy_shares_arrays_but_not_identity(om):
    a = om.TimeSeries([0, 1], [2, 3])
    b = om.TimeSeries(a)
    assert b.xdata is a.xdata and b.ydata is a.ydata
    assert b.id64 != a.id64 and b.get_script() != a.get_script()
    b[0] = 9.0
    assert a[0] == (0.0, 9.0)
    del a
    assert list(b) == [(0.0, 9.0), (1.0, 3.0)]


def test_subclass_copy_and_refusal_by_helpers(om):
    class Mine(om.TimeSeries):
        pass

    m = Mine([0, 1], [1, 2])
    assert len(om.TimeSeries(m)) == 2


@pytest.mark.parametrize(
    "value, expected",
    [(4.5, (1.0, 4.5)), (7, (1.0, 7.0)), ((3, "a"), (3.0, 0.0)), ((2.5, 8), (2.5, 8.0)), (True, (1.0, 1.0))],
)
def test_item_assignment(om, value, expected):
    ts = om.TimeSeries([0, 1, 2], [5, 6, 7])
    ts[1] = value
    assert ts[1] == expected


@pytest.mark.parametrize(
    "key, value, error, text",
    [
        (1, "a", TypeError, "Unsupported type"),
        (1, (1, 2, 3), TypeError, "Unsupported type"),
        ("a", 1.0, NotImplementedError, "This operation is not allowed"),
        (5, 1.0, IndexError, "Index out of bounds"),
    ],
)
def test_item_assignment_refusals(om, key, value, error, text):
    ts = om.TimeSeries([0, 1, 2], [5, 6, 7])
    with pytest.raises(error, match=text):
        ts[key] = value
    assert list(ts) == [(0.0, 5.0), (1.0, 6.0), (2.0, 7.0)]


def test_deleting_an_item_is_refused(om):
    ts = om.TimeSeries([0, 1], [5, 6])
    with pytest.raises(NotImplementedError):
        del ts[0]


@pytest.mark.parametrize("key, error, text", [(1.5, TypeError, "Key must be a string"),
                                               ("b", KeyError, "'b' is not a valid key for this TimeSeries")])
def test_subscript_refusals(om, key, error, text):
    ts = om.TimeSeries([0, 1], [5, 6])
    with pytest.raises(error, match=text):
        ts[key]


def test_repr_counts_capacity(om):
    n = 1000
    ts = om.TimeSeries(list(range(n)), [0.0] * n)
    assert repr(ts) == "1000 elements, 15kB"
    assert repr(om.TimeSeries([], [])) == "ombrix.TimeSeries is empty"


def test_data_members_take_arrays_only(om):
    ts = om.TimeSeries([0, 1], [5, 6])
    with pytest.raises(TypeError, match="Value must be an ombrix.Array"):
        ts.xdata = [1, 2]
    ts.ydata = om.Array([7.0, 8.0])
    assert ts[1] == (1.0, 8.0)
    del ts.xdata
    assert ts.xdata is None
    with pytest.raises(Exception, match="Data not loaded"):
        ts[0]
    ts.xdata = None


def test_members(om):
    ts = om.TimeSeries()
    with pytest.raises(AttributeError):
        ts.id64 = 3
    ts.flags = 0x1234
    assert ts.flags == 0x1234
    with pytest.raises(OverflowError):
        ts.flags = -1
    ts.note = "kept"
    assert ts.__dict__ == {"note": "kept"}


def test_refcounts_come_back(om):
    x, y = [0.0, 1.0], [2.0, 3.0]
    before = sys.getrefcount(x), sys.getrefcount(y)
    for _ in range(100):
        ts = om.TimeSeries(x, y)
        om.TimeSeries(ts)
        try:
            om.TimeSeries(x, [1.0])
        except ValueError:
            pass
    del ts
    assert (sys.getrefcount(x), sys.getrefcount(y)) == before
