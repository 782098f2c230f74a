"""Lookup tables and workspace inputs of model files saved by the model
builder: breakpoints that are not finite and strictly ascending, and
workspace series that go back in time or hold a NaN time, are refused by
validate, run and codegen with the block's kind, name and reason; the tables
that run equal numpy's and scipy's interpolation, the workspace inputs the
hold of their samples."""
import __main__
import json
import math

import numpy as np
import pytest
from scipy.interpolate import RegularGridInterpolator

import model_tables as mt
from module_api_support import om, session_home  # noqa: F401 (fixtures)


def table(text):
    """A table's text as the model builder keeps it, read by Python."""
    return eval(text, {"__builtins__": {}, "nan": math.nan, "float": float})  # noqa: S307 (the tests' own texts)


def values(series):
    return np.array(series.xdata.to_list()), np.array(series.ydata.to_list())


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("tables")
    return {label: path for label, path, _ in mt.write_cases(folder)}


@pytest.fixture
def workspace(om):
    """The workspace series bound in __main__ for one test, removed afterwards."""
    before = set(vars(__main__))
    mt.bind_workspace(vars(__main__), om)
    yield
    for name in set(vars(__main__)) - before:
        del vars(__main__)[name]


REFUSED = [(label, refusal) for label, _, refusal in mt.CASES if refusal]


@pytest.mark.parametrize("label,refusal", REFUSED, ids=[c[0] for c in REFUSED])
def test_refused_by_validate_run_and_codegen(om, files, workspace, tmp_path, label, refusal):
    m = om.Model(files[label])
    out = tmp_path / "code"
    out.mkdir()
    for call in (m.validate, m.run, lambda: m.codegen("c", str(out)), lambda: m.codegen("python", str(out))):
        with pytest.raises(ValueError) as caught:
            call()
        assert type(caught.value) is ValueError and str(caught.value) == refusal
    assert list(out.iterdir()) == []


@pytest.mark.parametrize("label,bp1,out", [(c[0], c[1], c[2]) for c in mt.LUT1D_CASES if c[3] is None],
                         ids=[c[0] for c in mt.LUT1D_CASES if c[3] is None])
def test_lut1d_runs_as_numpy_interp(om, files, label, bp1, out):
    r = om.Model(files[f"lut1d {label}"]).run()
    t, u = values(r.u)
    ty, y = values(r.y)
    np.testing.assert_allclose(t, mt.step_times(mt.LUT1D_TIMES), rtol=0, atol=1e-12)
    assert np.array_equal(ty, t) and np.array_equal(u, t)
    # Inputs below, inside and above the breakpoints.
    xp = np.array(table(bp1), float)
    assert u.min() < xp[0] and u.max() > xp[-1]
    np.testing.assert_allclose(y, np.interp(u, xp, np.array(table(out), float)), rtol=0, atol=1e-12)


def interpolate2d(bp1, bp2, out, u, v):
    """Bilinear within the table, the inputs held at its edges (scipy's
    RegularGridInterpolator); a table of one row interpolates along it."""
    rows, cols, z = np.array(bp1, float), np.array(bp2, float), np.array(out, float)
    v = np.clip(v, cols[0], cols[-1])
    if rows.size == 1:
        return RegularGridInterpolator((cols,), z[0])(v[:, None])
    return RegularGridInterpolator((rows, cols), z)(np.column_stack([np.clip(u, rows[0], rows[-1]), v]))


@pytest.mark.parametrize("label,bp1,bp2,out", [c[:4] for c in mt.LUT2D_CASES if c[4] is None],
                         ids=[c[0] for c in mt.LUT2D_CASES if c[4] is None])
def test_lut2d_runs_as_scipy_bilinear(om, files, label, bp1, bp2, out):
    r = om.Model(files[f"lut2d {label}"]).run()
    t, u = values(r.u)
    _, v = values(r.v)
    _, y = values(r.y)
    np.testing.assert_allclose(t, mt.step_times(mt.LUT2D_TIMES), rtol=0, atol=1e-12)
    rows, cols = table(bp1), table(bp2)
    # Both inputs reach below, inside and above their breakpoints.
    assert u.min() < rows[0] and u.max() > rows[-1] and v.min() < cols[0] < cols[-1] < v.max()
    np.testing.assert_allclose(y, interpolate2d(rows, cols, table(out), u, v), rtol=0, atol=1e-12)


RUN_SERIES = [name for name, (_, _, refusal) in mt.WORKSPACE_SERIES.items() if refusal is None]


@pytest.mark.parametrize("name", RUN_SERIES)
def test_workspace_input_holds_its_samples(om, files, workspace, name):
    times, samples, _ = mt.WORKSPACE_SERIES[name]
    t, y = values(om.Model(files[f"from_workspace {name}"]).run().y)
    np.testing.assert_allclose(t, mt.step_times(mt.WORKSPACE_TIMES), rtol=0, atol=1e-12)
    assert y.tolist() == mt.held(times, samples, t).tolist()


def created_workspace_model(om, name):
    """The workspace model made in Python, its series handed over by create."""
    m = om.Model()
    ti, tf, ts = mt.WORKSPACE_TIMES
    m.set(ti=ti, tf=tf, ts=ts)
    source = m.create("from_workspace", obj=getattr(__main__, name), name="recorded")
    m.link(source, m.create("to_workspace", name="y"), 0, 0)
    return m


@pytest.mark.parametrize("label,name,refusal", [(f"from_workspace {n}", n, c[2]) for n, c in
                                                 mt.WORKSPACE_SERIES.items()],
                         ids=list(mt.WORKSPACE_SERIES))
def test_created_workspace_input_is_judged_as_the_file(om, files, workspace, label, name, refusal):
    made = created_workspace_model(om, name)
    from_file = om.Model(files[label])
    if refusal:
        for m in (made, from_file):
            with pytest.raises(ValueError) as caught:
                m.run()
            assert str(caught.value) == dict((c[0], c[2]) for c in mt.CASES)[label]
        return
    assert values(made.run().y)[1].tolist() == values(from_file.run().y)[1].tolist()


ASCENDING_CASES = [(label, refusal) for label, _, refusal in mt.CASES if refusal and mt.ASCENDING in refusal]


@pytest.mark.parametrize("label,refusal", ASCENDING_CASES, ids=[c[0] for c in ASCENDING_CASES])
def test_create_refuses_the_same_table_for_the_same_reason(om, files, label, refusal):
    """One check for tables whoever makes them: create gives the reason that
    processing gives after the block's kind and name."""
    doc = json.loads(open(files[label], encoding="utf-8").read())
    kind, body = next((k, b) for block in doc["blocks"] for k, b in block.items() if k.startswith("lut"))
    given = {key: table(v["value"]) for key, v in body["properties"].items()}
    with pytest.raises(ValueError) as caught:
        om.Model().create(kind, **given)
    assert refusal == f"{mt.PROPERTIES}: {kind} '{body['name']}': {caught.value}"
