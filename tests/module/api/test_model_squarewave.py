"""Square waves by step count: on and off times that are whole multiples of
the sampling period give pulses of exactly that many steps, from 0 and at
Unix time, in Model.run and in the generated C and Python; other times
switch at the first step at or after each edge, which exact fractions of the
typed times decide; an on time of 0 or an off time of 0 gives a constant."""
import ast
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

from model_files import block, link, run_c, run_py, write_model
from module_api_support import om, session_home  # noqa: F401 (fixtures)

STARTS = {"zero": 0.0, "unix": 1_714_989_600.347}
PERIODS = ["0.001", "0.002", "0.005", "0.01", "0.02", "0.05", "0.1"]
COUNTS = [(1, 1), (1, 3), (3, 1), (5, 5), (7, 3), (3, 7), (10, 1), (1, 10), (5, 7)]


def count_pairs(ts):
    """(on, off) step counts: the table's, and 2 s on or off."""
    two = int(Decimal(2) / Decimal(ts))
    return COUNTS + [(two, 1), (1, two), (two, two)]


def exact(text):
    return Fraction(Decimal(text))


def oracle(on, off, ts, steps):
    """Step k is on when k ts lies in [m P, m P + on) for some m, exactly."""
    on, off, ts = exact(on), exact(off), exact(ts)
    if on == 0:
        return np.zeros(steps)
    if off == 0:
        return np.ones(steps)
    period = on + off
    return np.array([1.0 if (k * ts) % period < on else 0.0 for k in range(steps)])


def square_model(path, ts, ti, waves):
    """One squarewave (valueOn 1, valueOff 0) into to_workspace w<i> per
    (timeOn, timeOff) of `waves`, over `steps` steps from ti."""
    blocks, links = [], []
    for i, (on, off) in enumerate(waves):
        blocks += [block("squarewave", 2 * i + 1, timeOn=float(on), timeOff=float(off), valueOn=1.0, valueOff=0.0),
                   block("to_workspace", 2 * i + 2, name=f"w{i}")]
        links.append(link(2 * i + 1, 2 * i + 2))
    return write_model(path, blocks, links, ti=ti, tf=ti + 1.0, ts=float(ts))


def generated_outputs(folder):
    """The output names of the generated Python, in the order of both."""
    tree = ast.parse((folder / "mainsys.py").read_text(encoding="utf-8"))
    return next(ast.literal_eval(node.value) for node in tree.body
                if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", "") == "OUTPUTS")


def run_everywhere(om, tmp_path, ts, ti, waves, steps):
    """{name: values} of Model.run, of the generated C and of the generated
    Python, over `steps` steps from ti."""
    path = square_model(tmp_path / "square.txt", ts, ti, waves)
    m = om.Model(path)
    m.set(tf=ti + (steps - 1) * float(ts))
    result = m.run()
    ran = {f"w{i}": np.array(getattr(result, f"w{i}").ydata.to_list()) for i in range(len(waves))}
    code = tmp_path / "code"
    code.mkdir()
    m.codegen("c", str(code))
    m.codegen("python", str(code))
    names = generated_outputs(code)
    c_rows = np.array(run_c(code, ti, float(ts), steps))
    py_rows = np.array([outputs for _, outputs in run_py(code, ti, ti + (steps - 1) * float(ts), float(ts))])
    return {"run": ran,
            "C": {name: c_rows[:, j] for j, name in enumerate(names)},
            "Python": {name: py_rows[:, j] for j, name in enumerate(names)}}


@pytest.mark.parametrize("start", list(STARTS))
@pytest.mark.parametrize("ts", PERIODS)
def test_whole_multiples_give_pulses_of_their_step_counts(om, tmp_path, ts, start):
    pairs = count_pairs(ts)
    waves = [(str(Decimal(a) * Decimal(ts)), str(Decimal(b) * Decimal(ts))) for a, b in pairs]
    steps = 2 * max(a + b for a, b in pairs) + 13
    got = run_everywhere(om, tmp_path, ts, STARTS[start], waves, steps)
    for i, (on, off) in enumerate(pairs):
        want = (np.arange(steps) % (on + off) < on).astype(float)
        for where, outputs in got.items():
            wrong = np.flatnonzero(outputs[f"w{i}"] != want)
            assert wrong.size == 0, (f"{where}: timeOn {waves[i][0]}, timeOff {waves[i][1]}: step {wrong[0]} "
                                     f"of {steps} is {outputs[f'w{i}'][wrong[0]]}")


# (timeOn, timeOff) that are not whole multiples of ts 0.01, or are 0.
OTHER_WAVES = [("0.025", "0.035"), ("0.015", "0.01"), ("0.004", "0.0135"), ("0.0333", "0.05"), ("1.005", "0.5"),
               ("0", "0.05"), ("0.05", "0"), ("0.004", "0.02")]


@pytest.mark.parametrize("start", list(STARTS))
def test_other_times_switch_at_the_first_step_at_or_after_each_edge(om, tmp_path, start):
    ts, steps = "0.01", 600
    got = run_everywhere(om, tmp_path, ts, STARTS[start], OTHER_WAVES, steps)
    for i, (on, off) in enumerate(OTHER_WAVES):
        want = oracle(on, off, ts, steps)
        for where, outputs in got.items():
            wrong = np.flatnonzero(outputs[f"w{i}"] != want)
            assert wrong.size == 0, f"{where}: timeOn {on}, timeOff {off}: step {wrong[0]} differs"
