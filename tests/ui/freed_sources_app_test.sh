#!/usr/bin/env bash
# The workspace script of ombrix_app names a file's series from its own file
# also when the series' container was freed before the plot, and names the
# series of synoptic gauges the same way. Files of one layout written here
# by pandas, each with values of its own: fo.csv is opened as `fo` and stays
# open (0x60); a pasted loader function opens ta.csv and tb.csv and returns
# an altitude whose container is freed at once (0x61); a list comprehension
# keeps the speeds of ta.csv, tb.csv and tc.csv, plotted in a pasted loop
# (0x62); fb.csv is opened as `fb` and its speed shown as a gauge (0x72);
# ga.csv and gb.csv are opened in a pasted loop, a gauge each (0x73); and the
# loader's altitude of tc.csv is a gauge too (0x74). The script is exported
# through the script export dialog (preset answer) and the autosave written
# (its clock driven through OMBRIX_TEST_AUTOSAVE_CLOCK). Each script,
# replayed by a fresh Python in module mode in a fresh HOME, brings every
# chart back with nothing "not restored", every series a chart or gauge
# statement names equals its own file as pandas reads it, and no such
# statement names a file's series by its full name alone.
# Geometry at scale 1 in the window's first size, as the replay test.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${PYTHON:?}"

slow=120

_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write the files"
import sys
import numpy as np
import pandas as pd
work = sys.argv[1]
t = np.arange(200) * 0.5
# fo.csv, the file left open, has low values: a series drawn from it under
# another file's name never passes for that file's own.
for i, stem in enumerate(["fo", "ta", "tb", "tc", "fb", "ga", "gb"]):
    pd.DataFrame({"Time": t + i, "Altitude [m]": 3000 + 1300 * i + 40 * np.sin(t / 8),
                  "Speed [kt]": 100 + 20 * i + 15 * np.cos(t * 1.7)}).to_csv(f"{work}/{stem}.csv", index=False)
PY
printf '%s\n' "$work/exported.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
autosave_each_minute

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
log=$(log_file)
app_window
wait_settled
field_y=$((HEIGHT - 52))

# A block of lines pasted into the input box, run as one job.
paste_job() {
  xdo mousemove --window "$wid" 300 "$field_y" click 1
  wait_frames
  paste_block "$1"
}

run_statement "$field_y" "fo = ombrix.Container(path=r'$work/fo.csv')"
run_statement "$field_y" "ombrix.plot(id=0x60, obj=fo.Altitude__m_)"
paste_job "def alt_of(p):\n    return ombrix.Container(path=r'$work/' + p + '.csv').Altitude__m_\n"
paste_job "for p in ('ta', 'tb'):\n    ombrix.plot(id=0x61, obj=alt_of(p))\n"
run_statement "$field_y" "spds = [ombrix.Container(path=r'$work/' + p + '.csv').Speed__kt_ for p in ('ta', 'tb', 'tc')]"
paste_job 'for s in spds:\n    ombrix.plot(id=0x62, obj=s)\n'
run_statement "$field_y" "fb = ombrix.Container(path=r'$work/fb.csv')"
run_statement "$field_y" "ombrix.synoptic(id=0x72, obj=fb.Speed__kt_, x=10, y=10, width=200, min=0, max=300)"
paste_job "for p in ('ga', 'gb'):\n    g = ombrix.Container(path=r'$work/' + p + '.csv')\n    ombrix.synoptic(id=0x73, obj=g.Speed__kt_, min=0, max=300)\n"
run_statement "$field_y" "ombrix.synoptic(id=0x74, obj=alt_of('tc'), min=0, max=20000)"
wait_lines "$log" 'create_chart \[leave\]' 6 "$slow"
wait_settled

# Export to Python Script, all switches on (all pages, details, backup).
save_script_through_dialog "$work/exported\.py"
# Then the autosave.
autosave_now
no_failed_line
app_close

for script in "$work/exported.py" "$AUTOSAVE"; do
  name=$(basename "$script" .py)
  replay_script "$script" "$work/$name" "$work" <<'PY'
import ast, sys
import numpy as np
import pandas as pd
script, work, out = sys.argv[1:]
text = open(script, encoding="utf-8").read()
# Every chart and gauge statement with the object it names; a file's series
# is never named by its full name alone.
shown = {}
for node in ast.walk(ast.parse(text)):
    if isinstance(node, ast.Call) and getattr(node.func, "attr", "") in ("plot", "synoptic"):
        keys = {k.arg: k.value for k in node.keywords}
        assert "obj" in keys, "a statement by name alone: " + ast.unparse(node)
        shown.setdefault(ast.literal_eval(keys["id"]), []).append(ast.unparse(keys["obj"]))
# Each chart's series: (file, column), in any order.
want = {0x60: [("fo", "Altitude [m]")], 0x61: [("ta", "Altitude [m]"), ("tb", "Altitude [m]")],
        0x62: [("ta", "Speed [kt]"), ("tb", "Speed [kt]"), ("tc", "Speed [kt]")],
        0x72: [("fb", "Speed [kt]")], 0x73: [("ga", "Speed [kt]"), ("gb", "Speed [kt]")],
        0x74: [("tc", "Altitude [m]")]}
assert sorted(shown) == sorted(want), shown
workspace = {"__name__": "__main__"}
exec(compile(text, script, "exec"), workspace)
import ombrix
for chart, series in want.items():
    ombrix.save("%s-%x.png" % (out, chart), id=chart)
    left = list(series)
    assert len(shown[chart]) == len(left), (chart, shown[chart])
    for obj in shown[chart]:
        s = eval(obj, workspace)
        s.load()
        x, y = np.asarray(s.xdata), np.asarray(s.ydata)
        found = None
        for file, column in left:
            frame = pd.read_csv("%s/%s.csv" % (work, file))
            if np.array_equal(x, frame["Time"]) and np.allclose(y, frame[column], rtol=1e-12, atol=0):
                found = (file, column)
                break
        assert found is not None, "chart 0x%x: %s is none of %s" % (chart, obj, left)
        left.remove(found)
PY
  restored_charts "$work/$name" 60 61 62 72 73 74
done
echo "freed sources app: ok"
