"""How the saved workspace names what it rebuilds, and in which order. Jobs
typed one at a time as the window runs them (recorded), saved as the
autosave saves, and replayed by a fresh interpreter in a fresh HOME, in a
workspace that may already hold some of the names (a window's own
variables). Each chart either comes back equal to what pandas reads from its
file, or prints its "not restored" line with why; never another series. A
label is text, never code: the replay of hostile labels makes no file."""
import ast
import json
import re

import numpy as np
import pandas as pd
import pytest

from module_api_support import TYPED_SESSION, run_python

HOSTILE = "__import__('os').system('touch PWNED'))#"

REPLAY = """
import contextlib, io, json, os, ombrix, _workspace_probe as _w
os.chdir({folder!r})
workspace = {{'__name__': '__main__', 'ombrix': ombrix}}
exec({before!r}, workspace)
printed = io.StringIO()
with contextlib.redirect_stdout(printed):
    exec(compile(open({script!r}, encoding='utf-8').read(), {script!r}, 'exec'), workspace)
charts = {{chart['key']: _w.chart_inputs(chart['key']) for page in _w.pages() for chart in page['charts']}}
print(json.dumps({{'printed': printed.getvalue().splitlines(), 'charts': charts}}))
"""

T = np.arange(60) * 0.5


def write_files(folder):
    frames = {}
    for n in range(1, 6):
        frames[f"run{n}"] = pd.DataFrame({"Time": T + n, "Altitude [m]": 1000 * n + 7 * T + np.sin(T),
                                          "Speed [kt]": 100 * n + 3 * np.cos(T)})
        frames[f"run{n}"].to_csv(folder / f"run{n}.csv", index=False)
    frames["hostile"] = pd.DataFrame({"Time": T, "Speed": 80 + T, HOSTILE: 5 + T})
    frames["hostile"].to_csv(folder / "hostile.csv", index=False)
    return frames


def opened(variable, n):
    return f"{variable} = ombrix.Container(path='run{n}.csv')"


def back(stem, column, factor=1.0, offset=0.0, label=""):
    """A chart that comes back: one series, the file's column times factor."""
    return ("back", stem, column, factor, offset, label)


def lost(shown, why):
    """A chart that is not restored: what its legend showed first, and why."""
    return ("lost", shown, why)


C = opened("c", 1)

# name: (jobs, the replay window's own statements, {chart: what becomes of it},
#        texts the script holds, in this order)
CASES = {
    # A pasted block opens run2 and sets alt_ft again: its chart was last set
    # by a command that does not start with alt_ft, and the first chart's
    # series is held by no variable any more.
    "pasted_block_sets_a_name_again": (
        [C, "alt_ft = c.Altitude__m_ / 0.3048", "ombrix.plot(id=0xC1, obj=alt_ft)",
         "c = ombrix.Container(path='run2.csv')\nalt_ft = c.Altitude__m_ / 0.3048", "ombrix.plot(id=0xC2, obj=alt_ft)"],
        "", {0xC1: lost("alt_ft", "'alt_ft' holds another series now"),
             0xC2: lost("alt_ft", "'alt_ft' was last set by a command the window does not record")}, []),
    "its_own_earlier_value": (
        [C, "x = c.Altitude__m_ + 1", "x = x * 2", "ombrix.plot(id=0xA1, obj=x)"],
        "", {0xA1: lost("x", "it read 'x' when 'x' held another object, which the script does not bind")}, []),
    "changed_in_place": (
        [C, "x = c.Altitude__m_ * 1", "x += 1", "ombrix.plot(id=0xA2, obj=x)"],
        "", {0xA2: lost("x", "it was last changed in place by `x += 1`")}, []),
    "changed_in_place_in_a_window_holding_it": (
        [C, "x = c.Altitude__m_ * 1", "x += 1", "ombrix.plot(id=0xA2, obj=x)"],
        "x = ombrix.Container(path='run5.csv').Altitude__m_",
        {0xA2: lost("x", "it was last changed in place by `x += 1`")}, []),
    # Typed again, the line of alt comes before the line that reads it.
    "typed_again_around_a_line_that_reads_it": (
        [C, "alt = c.Altitude__m_", "ft = alt / 0.3048", "alt = c.Altitude__m_", "ombrix.plot(id=0xA3, obj=ft)"],
        "", {0xA3: back("run1", "Altitude [m]", 1 / 0.3048)},
        ["alt = c.Altitude__m_", "ft = alt / 0.3048"]),
    "read_from_a_file_its_variable_no_longer_holds": (
        [C, "alt = c.Altitude__m_", opened("c", 2), "ft = alt / 0.3048", "ombrix.plot(id=0xA3, obj=ft)"],
        "c = ombrix.Container(path='run5.csv')", {0xA3: back("run1", "Altitude [m]", 1 / 0.3048)},
        ["alt = c_1.Altitude__m_", "ft = alt / 0.3048"]),
    # The label is never taken for the variable of that name.
    "label_that_names_another_variable": (
        [C, "alt = c.Altitude__m_", "spd = c.Speed__kt_ * 1.852", "ombrix.plot(id=0xA4, obj=spd, name='alt')",
         "ombrix.plot(id=0xA5, obj=c.Speed__kt_ * 2, name='alt')"],
        "", {0xA4: back("run1", "Speed [kt]", 1.852, label="alt"),
             0xA5: lost("alt", "it was made in Python and no variable holds it now")}, ["obj=spd, name='alt'"]),
    "comparison_is_no_assignment": (
        [C, "x = c.Altitude__m_ * 2", "x >= 3", "ombrix.plot(id=0xA6, obj=x)"],
        "", {0xA6: back("run1", "Altitude [m]", 2)}, []),
    "assignment_without_blanks": (
        [C, "y = c.Speed__kt_ * 3", "x = c.Altitude__m_ * 2", "x=y", "ombrix.plot(id=0xA7, obj=x)"],
        "", {0xA7: back("run1", "Speed [kt]", 3)}, ["x=y"]),
    "loop_target_of_a_rebound_name": (
        [C, opened("c2", 2), "runs = [c, c2]", "total = sum(c.Altitude__m_ for c in runs)", opened("c", 3),
         "ombrix.plot(id=0xA8, obj=total)"],
        "", {0xA8: lost("total", "name 'total' is not defined")}, []),
    "comprehension_target_of_a_rebound_name": (
        [C, opened("c2", 2), "total = sum(c.Altitude__m_ for c in [c, c2])", opened("c", 3),
         "ombrix.plot(id=0xA8, obj=total)"],
        "", {0xA8: lost("total", "it read 'c' when 'c' held another object, and binds or reads 'c' in a scope of "
                                 "its own")}, []),
    "set_in_a_loop_in_a_window_holding_it": (
        [C, "for k in (1,): sp = c.Speed__kt_ * 3", "ombrix.plot(id=0xA9, obj=sp)"],
        "sp = ombrix.Container(path='run5.csv').Speed__kt_",
        {0xA9: lost("sp", "'sp' was last set by a command the window does not record")}, []),
    "labelled_series": (
        [C, "kmh = c.Speed__kt_ * 1.852", "ombrix.plot(id=0xAA, obj=kmh, name='Speed, km/h')"],
        "", {0xAA: back("run1", "Speed [kt]", 1.852, label="Speed, km/h")}, ["obj=kmh, name='Speed, km/h'"]),
    # Runs of one logger compared one after the other.
    "derived_series_of_a_rebound_container": (
        [C, "alt_ft = c.Altitude__m_ / 0.3048", "ombrix.plot(id=0xC1, obj=alt_ft)", opened("c", 2),
         "ombrix.plot(id=0xC2, obj=c.Altitude__m_)"],
        "", {0xC1: back("run1", "Altitude [m]", 1 / 0.3048), 0xC2: back("run2", "Altitude [m]")},
        ["alt_ft = c_1.Altitude__m_ / 0.3048"]),
    "name_reused_for_the_next_run": (
        [opened("r2", 2), opened("r3", 3), "d = r2.Speed__kt_ * 1.852", "ombrix.plot(id=0xD1, obj=d)",
         "d = r3.Speed__kt_ * 1.852", "ombrix.plot(id=0xD2, obj=d)"],
        "", {0xD1: lost("d", "'d' holds another series now"), 0xD2: back("run3", "Speed [kt]", 1.852)}, []),
    "name_first_used_before_the_file_was_opened": (
        ["x = 5", opened("r4", 4), "x = r4.Altitude__m_ * 2", "ombrix.plot(id=0xD3, obj=x)"],
        "", {0xD3: back("run4", "Altitude [m]", 2)}, []),
    "names_that_begin_with_another": (
        [C, "alt = c.Altitude__m_ * 3", "alt2 = alt * 2", "s1 = c.Speed__kt_ + 1", "s19 = s1 * 19",
         "ombrix.plot(id=0xE1, obj=alt)", "ombrix.plot(id=0xE2, obj=alt2)", "ombrix.plot(id=0xE3, obj=s1)",
         "ombrix.plot(id=0xE4, obj=s19)"],
        "", {0xE1: back("run1", "Altitude [m]", 3), 0xE2: back("run1", "Altitude [m]", 6),
             0xE3: back("run1", "Speed [kt]", 1, 1), 0xE4: back("run1", "Speed [kt]", 19, 19)},
        ["alt = c.Altitude__m_ * 3", "alt2 = alt * 2"]),
    # Labels chosen by a file: printed back as text, never run.
    "labels_a_file_chose": (
        ["h = ombrix.Container(path='hostile.csv')",
         "for key in open('hostile.csv').readline().rstrip('\\n').split(',')[1:]:\n"
         "    ombrix.plot(id=0xF1, obj=h[key] * 2, name=key)",
         "ombrix.fft(id=0xF2, obj=h.Speed * 1.852, name=\"pilot's speed\")",
         "ombrix.hist(id=0xF3, obj=h.Speed * 2, name='Alt: baro')",
         "ombrix.synoptic(id=0xF4, obj=h.Speed * 3, name='n/a')"],
        "", {0xF1: lost("Speed", "it was made in Python and no variable holds it now"),
             0xF2: lost("pilot's speed", "it was made in Python and no variable holds it now"),
             0xF3: lost("Alt: baro", "it was made in Python and no variable holds it now"),
             0xF4: lost("n/a", "it was made in Python and no variable holds it now")}, []),
}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_every_chart_comes_back_from_its_own_objects_or_says_why_not(tmp_path, case):
    steps, before, charts, texts = CASES[case]
    folder = tmp_path / "work"
    folder.mkdir()
    frames = write_files(folder)
    script = folder / "autosave.py"
    run_python(TYPED_SESSION.format(page='names', folder=str(folder), steps=steps, script=str(script)), folder)
    text = script.read_text(encoding="utf-8")
    tree = ast.parse(text)
    # Every label goes back as a literal beside the object, never as code.
    for node in ast.walk(tree):
        if isinstance(node, ast.keyword) and node.arg == "name":
            assert isinstance(node.value, ast.Constant), ast.unparse(node)
    at = [text.find(t) for t in texts]
    assert all(i >= 0 for i in at) and at == sorted(at), (texts, text)
    home = tmp_path / "replay-home"
    home.mkdir()
    replay = run_python(REPLAY.format(folder=str(folder), before=before, script=str(script)), home, check=False)
    assert replay.returncode == 0, replay.stderr + text
    assert "Traceback" not in replay.stderr, replay.stderr
    assert not (folder / "PWNED").exists() and not (home / "PWNED").exists()
    result = json.loads(replay.stdout.strip().splitlines()[-1])
    got = {int(k): v for k, v in result["charts"].items()}
    said = [line for line in result["printed"] if re.match(r"Chart '0x[0-9a-f]+' .*not restored", line)]
    want_said = []
    for chart, outcome in charts.items():
        if outcome[0] == "lost":
            _, shown, why = outcome
            want_said.append(f"Chart '{chart:#x}' ({shown!r}) not restored: {why}")
            assert not got.get(chart), (chart, text)
            continue
        _, stem, column, factor, offset, label = outcome
        frame = frames[stem]
        assert chart in got and len(got[chart]) == 1, (chart, got.get(chart), text)
        series, = got[chart]
        np.testing.assert_array_equal(series["x"], frame["Time"], err_msg=f"{chart:#x}")
        np.testing.assert_allclose(series["y"], frame[column] * factor + offset, rtol=1e-12, err_msg=f"{chart:#x}")
        assert series["label"] == label and series["shown"] == (label or series["name"])
    assert sorted(said) == sorted(want_said), "\n".join(result["printed"]) + "\n" + text
    assert sorted(k for k, v in got.items() if v) == sorted(k for k, o in charts.items() if o[0] == "back")


# (job, {name read: the variable whose object it held}, the variable whose
# object the leading name holds after it ran, or None)
NOTES = [
    ("a = c.Altitude__m_ * 2", {"c": "c"}, "a"),
    ("b = a + c.Speed__kt_", {"a": "a", "c": "c"}, "b"),
    ("b = b * 2", {"b": "b"}, "b"),
    ("b += 1", {"b": "b"}, "b"),
    ("k = 0.5", {}, None),
    ("t = sum(c.Altitude__m_ for c in [c])", {"c": "c"}, "t"),
    ("u = [c.Altitude__m_ for q in (1,)][0]", {"c": "c"}, "u"),
    ("b >= 3", {"b": "b"}, None),
]


def test_a_recorded_command_keeps_the_objects_it_read_and_made(tmp_path):
    write_files(tmp_path)
    code = f"""
import json, os, ombrix, _ombrix_probe as p
os.chdir({str(tmp_path)!r})
ids = []
for job in {[C] + [job for job, _, _ in NOTES]!r}:
    before = {{k: getattr(v, 'id64', 0) for k, v in globals().items()}}
    assert p.run_text(job, True) == 0, job
    ids.append((before, {{k: getattr(v, 'id64', 0) for k, v in globals().items()}}))
print(json.dumps([p.history()[-{len(NOTES)}:], ids[1:]]))
"""
    history, ids = json.loads(run_python(code, tmp_path).stdout.strip().splitlines()[-1])
    for (job, reads, made), (text, noted, made_id), (before, after) in zip(NOTES, history, ids):
        assert text == job
        assert noted == {name: before[held] for name, held in reads.items()}, job
        assert made_id == (after[made] if made else 0), job
