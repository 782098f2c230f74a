"""ombrix.Result: the plain object a simulation's results come in."""
import pytest

from module_api_support import om, session_home  # noqa: F401 (fixtures)


def test_new_result_is_plain(om):
    r = om.Result()
    assert repr(r) == ""
    assert r.flags == 9
    assert r.__dict__ == {}
    assert om.Result.__doc__ == "ombrix simulation result object"


def test_keywords_are_ignored(om):
    assert om.Result(name="x").__dict__ == {}


@pytest.mark.parametrize("args", [(1,), ("a", 2)])
def test_positional_arguments_refused(om, args):
    with pytest.raises(Exception, match="^Constructor accepts no argument$"):
        om.Result(*args)


def test_attributes_and_flags_are_writable(om):
    r = om.Result()
    r.speed = om.TimeSeries([0.0, 1.0], [2.0, 3.0])
    r.flags = 1
    assert list(r.__dict__) == ["speed"] and r.flags == 1
    r.__dict__ = {"a": 1}
    assert r.a == 1


def test_python_classes_may_derive(om):
    class Mine(om.Result):
        pass

    m = Mine()
    m.x = 1
    assert m.flags == 9 and m.x == 1
