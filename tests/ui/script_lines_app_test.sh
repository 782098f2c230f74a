#!/usr/bin/env bash
# A line of the saved workspace that cannot run costs only what needs it.
# Typed into ombrix_app one line at a time: fa.csv opened as `fa`, its
# altitude on chart 0x81, a factor `k` and a series divided by it (alt_ft,
# 0x82), `import numpy as np` and a series made with it (spd2, 0x83), a
# statement pasted over two lines (kmh, 0x85), fb.csv as `fb` with its speed
# on 0x84 and fc.csv as `fc` with its altitude on 0x86. The script is exported
# through the script export dialog (preset answers) and the autosave written
# (its clock driven through OMBRIX_TEST_AUTOSAVE_CLOCK); then fc.csv is
# renamed. Each script, replayed by a fresh Python in module mode in a fresh
# HOME, ends without an exception; it prints one line for each series it
# cannot rebuild (alt_ft, spd2), one for the file it cannot open again (fc)
# and one for each chart using them, and nothing else "not restored"; 0x81,
# 0x84 and 0x85 come back equal to their files as pandas reads them.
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
t = np.arange(200) * 0.25
# Every file holds values of its own.
for i, stem in enumerate(["fa", "fb", "fc"]):
    pd.DataFrame({"Time": t + i, "Altitude [m]": 11000 - 4000 * i + 40 * np.sin(t / 8),
                  "Speed [kt]": 110 + 30 * i + 15 * np.cos(t * 1.7)}).to_csv(f"{sys.argv[1]}/{stem}.csv", index=False)
PY
printf '%s\n' "$work/first.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
autosave_each_minute

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
log=$(log_file)
app_window
wait_settled
field_y=$((HEIGHT - 52))

run_statement "$field_y" "fa = ombrix.Container(path=r'$work/fa.csv')"
run_statement "$field_y" "ombrix.plot(id=0x81, obj=fa.Altitude__m_)"
run_statement "$field_y" "k = 0.3048"
run_statement "$field_y" "alt_ft = fa.Altitude__m_ / k"
run_statement "$field_y" "ombrix.plot(id=0x82, obj=alt_ft)"
run_statement "$field_y" "import numpy as np"
run_statement "$field_y" "spd2 = fa.Speed__kt_ * np.pi"
run_statement "$field_y" "ombrix.plot(id=0x83, obj=spd2)"
# One statement pasted over two lines, run as one job.
xdo mousemove --window "$wid" 300 "$field_y" click 1
wait_frames
paste_block 'kmh = (fa.Speed__kt_\n       * 1.852)\n'
run_statement "$field_y" "ombrix.plot(id=0x85, obj=kmh)"
run_statement "$field_y" "fb = ombrix.Container(path=r'$work/fb.csv')"
run_statement "$field_y" "ombrix.plot(id=0x84, obj=fb.Speed__kt_)"
run_statement "$field_y" "fc = ombrix.Container(path=r'$work/fc.csv')"
run_statement "$field_y" "ombrix.plot(id=0x86, obj=fc.Altitude__m_)"
wait_lines "$log" 'create_chart \[leave\]' 6 "$slow"
wait_settled

# Export to Python Script, all switches on (all pages, details, backup).
save_script_through_dialog "$work/first\.py"
# Then the autosave.
autosave_now
no_failed_line
app_close
mv "$work/fc.csv" "$work/fc-moved.csv"

for script in "$work/first.py" "$AUTOSAVE"; do
  name=$(basename "$script" .py)
  replay_script "$script" "$work/$name" "$work" <<'PY'
import ast, contextlib, io, sys
import numpy as np
import pandas as pd
script, work, out = sys.argv[1:]
text = open(script, encoding="utf-8").read()
plotted = {}
for node in ast.walk(ast.parse(text)):
    if isinstance(node, ast.Call) and getattr(node.func, "attr", "") == "plot":
        keys = {k.arg: k.value for k in node.keywords}
        plotted.setdefault(ast.literal_eval(keys["id"]), []).append(ast.unparse(keys["obj"]))
import ombrix
try:
    ombrix.Container(path=work + "/fc.csv")
    raise SystemExit("fc.csv is still there")
except Exception as error:
    gone = str(error)
# The script's own lines are taken here and checked whole: replay_script
# fails on any "not restored" that reaches its output.
printed = io.StringIO()
workspace = {"__name__": "__main__"}
with contextlib.redirect_stdout(printed):
    exec(compile(text, script, "exec"), workspace)
said = sorted(line for line in printed.getvalue().splitlines() if "not restored" in line or "not opened again" in line)
want = sorted(["Series 'alt_ft' not restored: name 'k' is not defined",
               "Chart '0x82' not restored: name 'alt_ft' is not defined",
               "Series 'spd2' not restored: name 'np' is not defined",
               "Chart '0x83' not restored: name 'spd2' is not defined",
               "File 'fc' not opened again: " + gone,
               "Chart '0x86' not restored: name 'fc' is not defined"])
assert said == want, "\n".join(said)
# Each chart that came back: (file, column, factor).
back = {0x81: ("fa.csv", "Altitude [m]", 1.0), 0x84: ("fb.csv", "Speed [kt]", 1.0),
        0x85: ("fa.csv", "Speed [kt]", 1.852)}
for chart, (file, column, factor) in back.items():
    ombrix.save("%s-%x.png" % (out, chart), id=chart)
    assert len(plotted[chart]) == 1, plotted
    s = eval(plotted[chart][0], workspace)
    s.load()
    frame = pd.read_csv(work + "/" + file)
    np.testing.assert_array_equal(np.asarray(s.xdata), frame["Time"], err_msg=hex(chart))
    np.testing.assert_allclose(np.asarray(s.ydata), frame[column] * factor, rtol=1e-12, atol=0, err_msg=hex(chart))
PY
  restored_charts "$work/$name" 81 84 85
done
echo "script lines app: ok"
