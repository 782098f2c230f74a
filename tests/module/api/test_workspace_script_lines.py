"""Each line of the workspace script's data part runs in a guard of its own.
Jobs typed as the window runs them (recorded), saved as the autosave saves,
and replayed by a fresh interpreter in a fresh HOME: a recorded line that
needs a name the script never binds (a factor in a variable, an import, a
helper function), a file moved since the save, or a recorded line that cannot
be compiled says so in one line, each chart using what did not come back says
so in its own, the script ends without an exception, and every other chart
comes back equal to its file as pandas reads it. A statement pasted over
several lines is recorded whole, exactly as typed."""
import ast
import json
import re

import numpy as np
import pandas as pd
import pytest

from module_api_support import TYPED_SESSION, om, run_python, session_home  # noqa: F401

REPLAY = """
import ast, json, ombrix, _workspace_probe as _w
text = open({script!r}, encoding='utf-8').read()
workspace = {{'__name__': '__main__'}}
exec(compile(text, {script!r}, 'exec'), workspace)
back = {{chart['key'] for page in _w.pages() for chart in page['charts']}}
got = {{}}
for node in ast.walk(ast.parse(text)):
    if isinstance(node, ast.Call) and getattr(node.func, 'attr', '') == 'plot':
        keys = {{k.arg: k.value for k in node.keywords}}
        chart = ast.literal_eval(keys['id'])
        if chart in back:
            s = eval(ast.unparse(keys['obj']), workspace)
            s.load()
            got.setdefault(hex(chart), []).append([list(s.xdata), list(s.ydata)])
print(json.dumps(got))
"""

T = np.arange(80) * 0.5


def write_files(folder):
    frames = {}
    for i, stem in enumerate(["fa", "fb"]):
        frames[stem] = pd.DataFrame({"Time": T + i, "Altitude [m]": 3000 + 8000 * i + 10 * T,
                                     "Speed [kt]": 110 + 30 * i + np.sin(T)})
        frames[stem].to_csv(folder / f"{stem}.csv", index=False)
    return frames


OPEN_A = "fa = ombrix.Container(path='fa.csv')"
OPEN_B = "fb = ombrix.Container(path='fb.csv')"
PLOT_A = "ombrix.plot(id=0x81, obj=fa.Altitude__m_)"
PLOT_B = "ombrix.plot(id=0x84, obj=fb.Speed__kt_)"
BACK = {0x81: ("fa", "Altitude [m]", 1.0), 0x84: ("fb", "Speed [kt]", 1.0)}


def lost(series, chart, why):
    """The two lines of a derived series the replay cannot rebuild."""
    return [f"Series '{series}' not restored: {why}",
            f"Chart '{chart:#x}' ('{series}') not restored: name '{series}' is not defined"]


# name: (jobs, file moved away before the replay, lines printed, charts back
# as (file, column, factor))
CASES = {
    "factor_in_a_variable": (
        [OPEN_A, PLOT_A, "k = 0.3048", "alt_ft = fa.Altitude__m_ / k", "ombrix.plot(id=0x82, obj=alt_ft)", OPEN_B,
         PLOT_B],
        None, lost("alt_ft", 0x82, "name 'k' is not defined"), BACK),
    "imported_module": (
        [OPEN_A, PLOT_A, "import numpy as np", "spd2 = fa.Speed__kt_ * np.pi", "ombrix.plot(id=0x83, obj=spd2)",
         OPEN_B, PLOT_B],
        None, lost("spd2", 0x83, "name 'np' is not defined"), BACK),
    "helper_function": (
        [OPEN_A, PLOT_A, "def to_kmh(s):\n    return s * 1.852", "kmh = to_kmh(fa.Speed__kt_)",
         "ombrix.plot(id=0x83, obj=kmh)", OPEN_B, PLOT_B],
        None, lost("kmh", 0x83, "name 'to_kmh' is not defined"), BACK),
    # The opening and the lines after it that need its file say so; the other
    # file's charts come back.
    "opening_whose_file_is_gone": (
        [OPEN_A, PLOT_A, OPEN_B, PLOT_B, "alt2 = fb.Altitude__m_ * 2", "ombrix.plot(id=0x86, obj=alt2)"],
        "fb", ["File 'fb' not opened again: {gone}", "Chart '0x84' ('Speed [kt]') not restored: name 'fb' is not defined"] +
        lost("alt2", 0x86, "name 'fb' is not defined"), {0x81: BACK[0x81]}),
    # A job that held a NUL ran up to it; the rest cannot stand in a script.
    "recorded_line_that_does_not_compile": (
        [OPEN_A, PLOT_A, "bad = fa.Speed__kt_ * 2\0 junk", "ombrix.plot(id=0x87, obj=bad)", OPEN_B, PLOT_B],
        None, lost("bad", 0x87, "source code string cannot contain null bytes"), BACK),
    "statement_over_two_lines": (
        [OPEN_A, PLOT_A, "kmh = (fa.Speed__kt_\n       * 1.852)", "ombrix.plot(id=0x85, obj=kmh)", OPEN_B, PLOT_B],
        None, [], {**BACK, 0x85: ("fa", "Speed [kt]", 1.852)}),
    "statement_over_lines_ended_by_cr_lf": (
        [OPEN_A, "kmh = fa.Speed__kt_ * \\\r\n  1.852", "ombrix.plot(id=0x85, obj=kmh)"],
        None, [], {0x85: ("fa", "Speed [kt]", 1.852)}),
    # The lines that continue a statement inside a string stay as typed.
    "string_over_two_lines": (
        [OPEN_A, "five = fa.Speed__kt_ * len('''ab\ncd''')", "ombrix.plot(id=0x85, obj=five)"],
        None, [], {0x85: ("fa", "Speed [kt]", 5.0)}),
}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_a_line_that_cannot_run_costs_only_what_needs_it(tmp_path, monkeypatch, case, om):  # noqa: F811
    steps, moved, lines, back = CASES[case]
    build = tmp_path / "build"
    build.mkdir()
    frames = write_files(build)
    script = build / "autosave.py"
    run_python(TYPED_SESSION.format(page='lines', folder=str(build), steps=steps, script=str(script)), build)
    text = script.read_text(encoding="utf-8")
    ast.parse(text)
    gone = ""
    if moved is not None:
        (build / f"{moved}.csv").rename(build / f"{moved}.moved")
        # Opened by the path the script gives, from the same folder.
        monkeypatch.chdir(build)
        with pytest.raises(Exception) as error:
            om.Container(path=f"{moved}.csv")
        gone = str(error.value)
    home = tmp_path / "replay-home"
    home.mkdir()
    result = run_python(f"import os\nos.chdir({str(build)!r})\n" + REPLAY.format(script=str(script)), home,
                        check=False)
    assert result.returncode == 0, result.stderr + text
    assert "Traceback" not in result.stderr, result.stderr
    printed = [line for line in result.stdout.splitlines() if re.search(r"not (restored|opened again)", line)]
    assert sorted(printed) == sorted(line.format(gone=gone) for line in lines), text
    got = {int(k, 16): v for k, v in json.loads(result.stdout.strip().splitlines()[-1]).items()}
    assert sorted(got) == sorted(back), text
    for chart, (stem, column, factor) in back.items():
        frame = frames[stem]
        (x, y), = got[chart]
        np.testing.assert_array_equal(x, frame["Time"], err_msg=f"{chart:#x}")
        np.testing.assert_allclose(y, frame[column] * factor, rtol=1e-12, atol=0, err_msg=f"{chart:#x}")


def test_a_statement_pasted_over_lines_is_written_as_typed(tmp_path):
    build = tmp_path / "build"
    build.mkdir()
    write_files(build)
    script = build / "autosave.py"
    typed = "kmh = (fa.Speed__kt_   # knots\n       * 1.852)"
    run_python(TYPED_SESSION.format(page='lines', folder=str(build), steps=[OPEN_A, typed, "ombrix.plot(id=0x85, obj=kmh)"],
                            script=str(script)), build)
    text = script.read_text(encoding="utf-8")
    assert f"# calculating ombrix.TimeSeries\ntry:\n    {typed}\nexcept Exception as error:\n" in text, text
    assert re.search(r"^# opening ombrix.Container\ntry:\n    fa = ombrix.Container\(path=.*fa.csv.\)\nexcept Exception", text, re.M), text

