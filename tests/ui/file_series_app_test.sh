#!/usr/bin/env bash
# The workspace script of ombrix_app names every series of a file from its
# own file. Files written here by pandas and h5py: n.h5 (groups air/alt,
# air/eng/rpm, gnd/alt) is opened as `n`, a pasted loop over its groups plots
# grp.alt on chart 0x41, n.gnd.alt goes on 0x42 and, through `gr = n.air`,
# gr.alt and gr.eng.rpm on 0x43; ga.csv and gb.csv are opened inside one
# pasted loop (0x51 altitudes, 0x52 speeds); la.csv and lb.csv are kept in a
# list (0x55); one pasted job rebinds `r` twice, r1.csv and r2.csv plotted on
# 0x56 before r3.csv takes the name; e.csv is plotted (0x57) and its variable
# deleted before the first save; f.csv is plotted (0x58), the script exported,
# `f` deleted and the script exported again; then the autosave is written
# (its clock driven through OMBRIX_TEST_AUTOSAVE_CLOCK). Every script,
# replayed by a fresh Python in module mode in a fresh HOME, brings every
# chart back with nothing "not restored", every series it plots equals its
# own file as pandas or h5py reads it, and no plot line names a file's series
# by its full name alone.
# Geometry at scale 1 in the window's first size, as the replay test.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${PYTHON:?}"

slow=120

_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write the files"
import sys
import h5py
import numpy as np
import pandas as pd
work = sys.argv[1]
t = np.arange(240) * 0.25
# Every file holds values of its own, so that a series drawn from another
# file never passes for its own.
for i, stem in enumerate(["ga", "gb", "la", "lb", "r1", "r2", "r3", "e", "f"]):
    pd.DataFrame({"Time": t + i, "Altitude [m]": 1000 + 150 * i + 40 * np.sin(t / 8),
                  "Speed [kt]": 120 + 20 * i + 15 * np.cos(t * 1.7)}).to_csv(f"{work}/{stem}.csv", index=False)
with h5py.File(f"{work}/n.h5", "w") as f:
    f["air/alt"] = 3000 + 100 * np.sin(t / 5)
    f["air/eng/rpm"] = 2200 + 50 * np.cos(t / 3)
    f["gnd/alt"] = 20 + np.arange(300) * 0.1
PY
printf '%s\n' "$work/first.py" "$work/second.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
autosave_each_minute

input_app_start

run_statement "$field_y" "n = ombrix.Container(path=r'$work/n.h5')"
paste_statement "$field_y" 'for grp in (n.air, n.gnd):\n    ombrix.plot(id=0x41, obj=grp.alt)\n'
run_statement "$field_y" "ombrix.plot(id=0x42, obj=n.gnd.alt)"
run_statement "$field_y" "gr = n.air"
run_statement "$field_y" "ombrix.plot(id=0x43, obj=gr.alt)"
run_statement "$field_y" "ombrix.plot(id=0x43, obj=gr.eng.rpm)"
paste_statement "$field_y" "for p in (r'$work/ga.csv', r'$work/gb.csv'):\n    c = ombrix.Container(path=p)\n    ombrix.plot(id=0x51, obj=c.Altitude__m_)\n    ombrix.plot(id=0x52, obj=c.Speed__kt_)\n"
run_statement "$field_y" "cs = [ombrix.Container(path=p) for p in (r'$work/la.csv', r'$work/lb.csv')]"
paste_statement "$field_y" 'for k in range(2):\n    ombrix.plot(id=0x55, obj=cs[k].Speed__kt_)\n'
paste_statement "$field_y" "r = ombrix.Container(path=r'$work/r1.csv')\nombrix.plot(id=0x56, obj=r.Altitude__m_)\nr = ombrix.Container(path=r'$work/r2.csv')\nombrix.plot(id=0x56, obj=r.Altitude__m_)\nr = ombrix.Container(path=r'$work/r3.csv')\n"
run_statement "$field_y" "e = ombrix.Container(path=r'$work/e.csv')"
run_statement "$field_y" "ombrix.plot(id=0x57, obj=e.Speed__kt_)"
run_statement "$field_y" "del e"
run_statement "$field_y" "f = ombrix.Container(path=r'$work/f.csv')"
run_statement "$field_y" "ombrix.plot(id=0x58, obj=f.Altitude__m_)"
wait_lines "$log" ' create_chart \[leave\]' 9 "$slow"
wait_settled

# Export to Python Script, all switches on (all pages, details, backup).
save_script_through_dialog "$work/first\.py"
run_statement "$field_y" "del f"
save_script_through_dialog "$work/second\.py"
# Then the autosave.
autosave_now
no_failed_line
app_close

for script in "$work/first.py" "$work/second.py" "$AUTOSAVE"; do
  name=$(basename "$script" .py)
  replay_script "$script" "$work/$name" "$work" <<'PY'
import ast, sys
import h5py
import numpy as np
import pandas as pd
script, work, out = sys.argv[1:]
text = open(script, encoding="utf-8").read()
# Every chart statement with the object it plots; a series of a file is never
# named by its full name alone.
plotted = {}
for node in ast.walk(ast.parse(text)):
    if isinstance(node, ast.Call) and getattr(node.func, "attr", "") == "plot":
        keys = {k.arg: k.value for k in node.keywords}
        assert "obj" in keys, "a plot by name alone: " + ast.unparse(node)
        plotted.setdefault(ast.literal_eval(keys["id"]), []).append(ast.unparse(keys["obj"]))
# Each chart's series in the order plotted: (file, column).
want = {0x41: [("n.h5", "air/alt"), ("n.h5", "gnd/alt")], 0x42: [("n.h5", "gnd/alt")],
        0x43: [("n.h5", "air/alt"), ("n.h5", "air/eng/rpm")],
        0x51: [("ga.csv", "Altitude [m]"), ("gb.csv", "Altitude [m]")],
        0x52: [("ga.csv", "Speed [kt]"), ("gb.csv", "Speed [kt]")],
        0x55: [("la.csv", "Speed [kt]"), ("lb.csv", "Speed [kt]")],
        0x56: [("r1.csv", "Altitude [m]"), ("r2.csv", "Altitude [m]")],
        0x57: [("e.csv", "Speed [kt]")], 0x58: [("f.csv", "Altitude [m]")]}
assert sorted(plotted) == sorted(want), plotted
assert all(len(plotted[k]) == len(v) for k, v in want.items()), plotted
workspace = {"__name__": "__main__"}
exec(compile(text, script, "exec"), workspace)
import ombrix
for chart, series in want.items():
    ombrix.save("%s-%x.png" % (out, chart), id=chart)
    for obj, (file, column) in zip(plotted[chart], series):
        s = eval(obj, workspace)
        s.load()
        if file.endswith(".h5"):
            with h5py.File(work + "/" + file, "r") as f:
                y = np.asarray(f[column])
            x = np.arange(len(y), dtype=float)  # an HDF5 dataset against its sample index
        else:
            frame = pd.read_csv(work + "/" + file)
            x, y = frame["Time"], frame[column]
        np.testing.assert_array_equal(np.asarray(s.xdata), x, err_msg=obj)
        np.testing.assert_allclose(np.asarray(s.ydata), y, rtol=1e-12, atol=0, err_msg=obj)
PY
  restored_charts "$work/$name" 41 42 43 51 52 55 56 57 58
done
echo "file series app: ok"
