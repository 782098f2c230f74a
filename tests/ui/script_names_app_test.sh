#!/usr/bin/env bash
# The workspace script of ombrix_app names each series of a file by its place
# in the container, whatever other variable refers to it: c.csv (written by
# pandas) is opened as `c`, a loop plots its two series on chart 0x21 through
# its variable `s`, and an FFT of c.Speed__kt_ goes on chart 0x22 while `s`
# still refers to that series; a series made in Python and also put into the
# container (d, c.d = d) goes on chart 0x23. The script is exported through
# the script export dialog (preset answers), `s` rebound to a converted
# altitude, the script exported again and the autosave written (its clock
# driven through OMBRIX_TEST_AUTOSAVE_CLOCK). Each script plots by c's paths
# and by `d`, and, replayed by a fresh Python in module mode in a fresh HOME,
# restores every chart, and every series it names equals the file as pandas
# reads it.
# Geometry at scale 1 in the window's first size, as the replay test.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${PYTHON:?}"

slow=120

_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write c.csv"
import sys
import numpy as np
import pandas as pd
t = np.arange(256) * 0.25
pd.DataFrame({"Time": t, "Altitude [m]": 1500 + 40 * np.sin(t / 8),
              "Speed [kt]": 120 + 15 * np.cos(t * 1.7)}).to_csv(sys.argv[1] + "/c.csv", index=False)
PY
printf '%s\n' "$work/first.py" "$work/second.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
autosave_each_minute

input_app_start
run_statement "$field_y" "c = ombrix.Container(path=r'$work/c.csv')"
run_statement "$field_y" "for s in (c.Altitude__m_, c.Speed__kt_): s.load(); ombrix.plot(id=0x21, obj=s)"
run_statement "$field_y" "ombrix.fft(id=0x22, obj=c.Speed__kt_)"
run_statement "$field_y" "d = c.Speed__kt_ * 2"
run_statement "$field_y" "c.d = d"
run_statement "$field_y" "ombrix.plot(id=0x23, obj=d)"
wait_lines "$log" ' create_chart \[leave\]' 3 "$slow"
wait_settled

# Export to Python Script, all switches on (all pages, details, backup).
save_script_through_dialog "$work/first\.py"
run_statement "$field_y" "s = c.Altitude__m_ * 0.3048"
save_script_through_dialog "$work/second\.py"
# Then the autosave.
autosave_now
no_failed_line
app_close

for script in "$work/first.py" "$work/second.py" "$AUTOSAVE"; do
  name=$(basename "$script" .py)
  replay_script "$script" "$work/$name" "$work/c.csv" <<'PY'
import ast, sys
import numpy as np
import pandas as pd
script, csv, out = sys.argv[1:]
text = open(script, encoding="utf-8").read()
# Every chart statement with the object it plots; none gives a label, for
# none was plotted with one.
plotted = {}
for node in ast.walk(ast.parse(text)):
    if isinstance(node, ast.Call) and getattr(node.func, "attr", "") in ("plot", "fft"):
        keys = {k.arg: k.value for k in node.keywords}
        if "obj" in keys:
            assert "name" not in keys, ast.unparse(node)
            plotted.setdefault(ast.literal_eval(keys["id"]), []).append(ast.unparse(keys["obj"]))
want = {0x21: ["c.Altitude__m_", "c.Speed__kt_"], 0x22: ["c.Speed__kt_"], 0x23: ["d"]}
assert plotted == want, plotted
# What each object is in the file.
column = {"c.Altitude__m_": ("Altitude [m]", 1), "c.Speed__kt_": ("Speed [kt]", 1), "d": ("Speed [kt]", 2)}
workspace = {"__name__": "__main__"}
exec(compile(text, script, "exec"), workspace)
import ombrix
frame = pd.read_csv(csv)
for chart, series in plotted.items():
    ombrix.save("%s-%x.png" % (out, chart), id=chart)
    for obj in series:
        s = eval(obj, workspace)
        s.load()
        name, factor = column[obj]
        y = factor * frame[name]
        np.testing.assert_allclose(np.asarray(s.xdata), frame["Time"], rtol=0, atol=0, err_msg=obj)
        np.testing.assert_allclose(np.asarray(s.ydata), y, rtol=1e-12, atol=0, err_msg=obj)
PY
  restored_charts "$work/$name" 21 22 23
done
echo "script names app: ok"
