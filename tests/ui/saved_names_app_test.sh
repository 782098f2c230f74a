#!/usr/bin/env bash
# A saved workspace of ombrix_app names what it rebuilds by what holds it,
# never by a label, and replays each recorded line against the objects it
# was typed against. Typed into the input box one line at a time, files of
# one layout written here by pandas, each with values of its own:
# - run1.csv as `c`: its altitude (0xB0); computed series plotted with the
#   labels "Speed, km/h" (plot, 0xB1), "pilot's altitude" (fft, 0xB2),
#   "Alt: baro" (hist, 0xB3) and "n/a" (synoptic, 0xB4), and, from
#   hostile.csv, with labels its columns chose, the first of them a Python
#   statement that would make a file (0xB5);
# - alt_ft = run1's altitude / 0.3048 (0xC1), then `c` opens run2.csv for the
#   next run (0xC2);
# - d = run2's speed x 1.852 (0xD1), then d = run3's (0xD2);
# - x = 5, then r4 opens run4.csv and x = run4's altitude x 2 (0xD3);
# - alt and alt2, s1 and s19 (0xE1 to 0xE4).
# Saved by "Export to Python Script" with SAVE AS BACKUP and without, and by
# the autosave (its clock driven through OMBRIX_TEST_AUTOSAVE_CLOCK). Each
# backup, replayed by a fresh Python in module mode in a fresh HOME, ends
# without an exception and makes no file; every labelled chart prints its
# "not restored" line with its label, 0xD1 prints its own, and every other
# chart comes back equal to what pandas reads from its own file. The
# template names the same way and brings nothing back without its files.
# The autosave, replayed again once run2.csv was moved away in a workspace
# whose `c` holds run5.csv, by Python and then by a window of its own (the
# same lines printed, the charts it brings back saved pixel for pixel as
# Python's, no other chart made): run2's openings say so, 0xC2 is not
# restored, 0xC1 still comes back from run1 (through `c_1`), and nothing
# shows run5.
# Needs OMBRIX_BIN, XCAPTURE, PYTHON and PROBES (the test probes' folder).
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${PYTHON:?}" "${PROBES:?}"

slow=120

_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write the files"
import sys
import numpy as np
import pandas as pd
work = sys.argv[1]
t = np.arange(120) * 0.5
for n in range(1, 6):
    pd.DataFrame({"Time": t + n, "Altitude [m]": 1000 * n + 7 * t + np.sin(t),
                  "Speed [kt]": 100 * n + 3 * np.cos(t)}).to_csv(f"{work}/run{n}.csv", index=False)
hostile = "__import__('os').system('touch %s/PWNED'))#" % work
pd.DataFrame({"Time": t, hostile: 5 + t, "Speed": 80 + t}).to_csv(f"{work}/hostile.csv", index=False)
PY
printf '%s\n' "$work/exported.py" "$work/template.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
autosave_each_minute

input_app_start

for line in \
  "c = ombrix.Container(path=r'$work/run1.csv')" \
  "ombrix.plot(id=0xB0, obj=c.Altitude__m_)" \
  "ombrix.plot(id=0xB1, obj=c['Speed [kt]'] * 1.852, name='Speed, km/h')" \
  "ombrix.fft(id=0xB2, obj=c.Altitude__m_ * 3.28084, name=\"pilot's altitude\")" \
  "ombrix.hist(id=0xB3, obj=c.Altitude__m_ - 1, name='Alt: baro')" \
  "ombrix.synoptic(id=0xB4, obj=c.Speed__kt_ * 2, name='n/a', min=0, max=1000)" \
  "h = ombrix.Container(path=r'$work/hostile.csv')" \
  "for key in open(r'$work/hostile.csv').readline().rstrip('\\n').split(',')[1:]: ombrix.plot(id=0xB5, obj=h[key] * 2, name=key)" \
  "alt_ft = c.Altitude__m_ / 0.3048" \
  "ombrix.plot(id=0xC1, obj=alt_ft)" \
  "c = ombrix.Container(path=r'$work/run2.csv')" \
  "ombrix.plot(id=0xC2, obj=c.Altitude__m_)" \
  "r2 = ombrix.Container(path=r'$work/run2.csv')" \
  "r3 = ombrix.Container(path=r'$work/run3.csv')" \
  "d = r2.Speed__kt_ * 1.852" \
  "ombrix.plot(id=0xD1, obj=d)" \
  "d = r3.Speed__kt_ * 1.852" \
  "ombrix.plot(id=0xD2, obj=d)" \
  "x = 5" \
  "r4 = ombrix.Container(path=r'$work/run4.csv')" \
  "x = r4.Altitude__m_ * 2" \
  "ombrix.plot(id=0xD3, obj=x)" \
  "alt = c.Speed__kt_ * 3" \
  "alt2 = alt * 2" \
  "ombrix.plot(id=0xE1, obj=alt)" \
  "ombrix.plot(id=0xE2, obj=alt2)" \
  "s1 = c.Altitude__m_ + 1" \
  "s19 = s1 * 19" \
  "ombrix.plot(id=0xE3, obj=s1)" \
  "ombrix.plot(id=0xE4, obj=s19)"; do
  run_statement "$field_y" "$line"
done
wait_lines "$log" ' create_chart \[leave\]' 15 "$slow"
wait_settled
no_failed_line

# Export to Python Script with every switch on, then again as a template:
# the dialog keeps its switches, so SAVE AS BACKUP is switched off once.
save_script_through_dialog "$work/exported\.py"
save_script_through_dialog "$work/template\.py" 456 129  # SAVE AS BACKUP off
autosave_now
app_close
[ -e "$work/PWNED" ] && ui_fail "saving made a file"

check=$(cat <<'PY'
import ast, contextlib, io, os, re, sys
import numpy as np
import pandas as pd
script, mode, work, out = sys.argv[1:]
text = open(script, encoding="utf-8").read()
tree = ast.parse(text)
# Every label goes back as a literal, never as code.
for node in ast.walk(tree):
    if isinstance(node, ast.keyword) and node.arg == "name":
        assert isinstance(node.value, ast.Constant), ast.unparse(node)
import ombrix, _workspace_probe as probe
frame = {n: pd.read_csv(f"{work}/run{n}.csv") for n in range(1, 6)}
# The replay runs in the namespace of __main__, as a script run by Python or
# by the window does, the names that the series take from it too.
ALT, SPD = "Altitude [m]", "Speed [kt]"
workspace = vars(sys.modules["__main__"])
if mode == "moved":
    os.rename(f"{work}/run2.csv", f"{work}/run2-moved.csv")
    try:
        ombrix.Container(path=f"{work}/run2.csv")
        raise SystemExit("run2.csv is still there")
    except Exception as error:
        gone = str(error)
    # The window's own `c` holds another run.
    workspace["c"] = ombrix.Container(path=f"{work}/run5.csv")
printed = io.StringIO()
with contextlib.redirect_stdout(printed):
    exec(compile(text, script, "exec"), workspace)
printed = printed.getvalue().splitlines()
with open(out + "-said.txt", "w", encoding="utf-8") as said_file:
    said_file.writelines(line + "\n" for line in printed)
assert not os.path.exists(f"{work}/PWNED") and not os.path.exists("PWNED"), "the replay ran a label"
made = "it was made in Python and no variable holds it now"
hostile = "__import__('os').system('touch %s/PWNED'))#" % work
labelled = {0xB1: "Speed, km/h", 0xB2: "pilot's altitude", 0xB3: "Alt: baro", 0xB4: "n/a", 0xB5: hostile}
lost = {k: (shown, made) for k, shown in labelled.items()}
back = {}
if mode == "full":
    assert "alt_ft = c_1.Altitude__m_ / 0.3048" in text, text
    lost[0xD1] = ("d", "'d' holds another series now")
    back = {0xB0: (1, ALT, 1, 0), 0xC1: (1, ALT, 1 / 0.3048, 0), 0xC2: (2, ALT, 1, 0), 0xD2: (3, SPD, 1.852, 0),
            0xD3: (4, ALT, 2, 0), 0xE1: (2, SPD, 3, 0), 0xE2: (2, SPD, 6, 0), 0xE3: (2, ALT, 1, 1),
            0xE4: (2, ALT, 19, 19)}
elif mode == "moved":
    lost[0xD1] = ("d", "'d' holds another series now")
    lost[0xC2] = ("Altitude [m]", "name 'c' is not defined")
    back = {0xB0: (1, ALT, 1, 0), 0xC1: (1, ALT, 1 / 0.3048, 0), 0xD2: (3, SPD, 1.852, 0), 0xD3: (4, ALT, 2, 0)}
    for name in ("c", "r2"):
        assert f"File '{name}' not opened again: {gone}" in printed, printed
said = [line for line in printed if re.match(r"Chart '0x[0-9a-f]+' .*not restored", line)]
for chart, (shown, why) in lost.items():
    assert f"Chart '{chart:#x}' ({shown!r}) not restored: {why}" in said, (chart, printed)
charts = {c["key"]: probe.chart_inputs(c["key"]) for page in probe.pages() for c in page["charts"]}
drawn = {k for k, inputs in charts.items() if inputs}
assert drawn == set(back), (sorted(map(hex, drawn)), printed)
for chart, (n, column, factor, offset) in back.items():
    series, = charts[chart]
    np.testing.assert_array_equal(series["x"], frame[n]["Time"], err_msg=hex(chart))
    np.testing.assert_allclose(series["y"], frame[n][column] * factor + offset, rtol=1e-12, err_msg=hex(chart))
    ombrix.save("%s-%x.png" % (out, chart), id=chart)
print("checked", mode, len(back), "charts back,", len(said), "not restored")
PY
)

mkdir -p "$work/cwd"
cd "$work/cwd" || ui_fail "no folder to replay in"
replay_checked "$work/exported.py" "$work/exported" full "$work" <<<"$check"
restored_charts "$work/exported" b0 c1 c2 d2 d3 e1 e2 e3 e4
replay_checked "$AUTOSAVE" "$work/autosave" full "$work" <<<"$check"
restored_charts "$work/autosave" b0 c1 c2 d2 d3 e1 e2 e3 e4
grep -q '^# opening' "$work/template.py" && ui_fail "the template opens files: $(cat "$work/template.py")"
replay_checked "$work/template.py" "$work/template" template "$work" <<<"$check"
replay_checked "$AUTOSAVE" "$work/moved" moved "$work" <<<"$check"
restored_charts "$work/moved" b0 c1 d2 d3

# The same autosave run by a window whose `c` holds run5.csv: it says what
# the replay above says and draws what it drew, pixel for pixel, and nothing
# more.
moved=$AUTOSAVE
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' 120
log=$(log_file)
app_window
wait_settled
run_statement "$field_y" "c = ombrix.Container(path=r'$work/run5.csv')"
run_statement "$field_y" "import contextlib"
run_statement "$field_y" \
  "with open(r'$work/window.txt', 'w') as out, contextlib.redirect_stdout(out): exec(open(r'$moved').read())"
run_statement "$field_y" "for k in (0xB0, 0xC1, 0xD2, 0xD3): ombrix.save(r'$work/window-%x.png' % k, id=k)"
for chart in b0 c1 d2 d3; do
  wait_line "$log" "Saved to $work/window-$chart\.png\." "$slow"
done
no_failed_line
(($(grep -c ' create_chart \[leave\]' "$log") == 4)) ||
  ui_fail "the window made charts the replay did not: $(grep -c ' create_chart \[leave\]' "$log")"
app_close
diff "$work/moved-said.txt" "$work/window.txt" || ui_fail "the window said otherwise than Python"
for chart in b0 c1 d2 d3; do
  cmp "$work/moved-$chart.png" "$work/window-$chart.png" || ui_fail "the window drew chart 0x$chart otherwise"
done
[ -n "$(ls -A "$work/cwd")" ] && ui_fail "the replays made files: $(ls -A "$work/cwd")"
echo "saved names app: ok"
