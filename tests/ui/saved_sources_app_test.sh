#!/usr/bin/env bash
# The workspace script and the autosave of ombrix_app name the files the
# window opened, and say when they draw a series otherwise than the window:
# a CSV whose name holds the byte \xff (opened with --data) and an HDF5 file
# whose series air.altitude gets the file's time as x in Python are plotted;
# the script is saved through the script export dialog (preset answer) and
# the autosave written (its clock driven through OMBRIX_TEST_AUTOSAVE_CLOCK).
# Each script, replayed by a fresh Python in module mode, brings both charts
# back (each saved as a PNG) and prints that the HDF5 series is drawn as
# loaded; the export's log named that series.
# Geometry at scale 1 in the window's first size, as the replay test.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${PYTHON:?}"

slow=120
note="Chart '0x21': 'sortie.air.altitude' is drawn as loaded; its x was changed in Python after loading"

_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write the files"
import os, sys
import h5py
import numpy as np
import pandas as pd
work = os.fsencode(sys.argv[1])
frame = pd.DataFrame({"Time": np.arange(40) * 0.5, "Altitude [m]": 1000 + 10 * np.arange(40.0)})
with open(os.path.join(work, b"h\xff2.csv"), "wb") as f:
    f.write(frame.to_csv(index=False).encode())
with h5py.File(os.path.join(work, b"sortie.h5"), "w") as f:
    f["time"] = 100 + 2.0 * np.arange(50)
    f["air/altitude"] = 500 + 100 * np.sin(np.arange(50) / 5)
PY
csv="$work/h"$'\xff'"2.csv"
printf '%s\n' "$work/workspace.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
autosave_each_minute

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app" --data "$csv"
wait_log 'Main loop is ready to start' "$slow"
wait_log 'ombrix Text-1 ## trace ## update_step1 \[leave\]' "$slow"
log=$(log_file)
app_window
wait_settled
field_y=$((HEIGHT - 52))
# The CSV's series, whatever name its variable took, without binding a name.
run_statement "$field_y" "ombrix.plot(id=0x31, obj=[s for c in list(globals().values()) if isinstance(c, ombrix.Container) for s in vars(c).values()][0])"
run_statement "$field_y" "sortie = ombrix.Container(path=r'$work/sortie.h5')"
run_statement "$field_y" "sortie.time.load(); sortie.air.altitude.xdata = sortie.time.ydata"
run_statement "$field_y" "ombrix.plot(id=0x21, obj=sortie.air.altitude)"
wait_lines "$log" ' create_chart \[leave\]' 2 "$slow"
wait_settled

# Export to Python Script, all switches on (all pages, details, backup).
save_script_through_dialog "$work/workspace\.py"
grep -qF "## warn ## $note" "$log" || ui_fail "the export's log does not name the changed series"
# Then the autosave.
autosave_now
app_close

# Each script replayed by a fresh Python in module mode, each chart saved.
for script in "$work/workspace.py" "$AUTOSAVE"; do
  name=$(basename "$script" .py)
  replay_script "$script" "$work/$name" <<'PY'
import sys
import ombrix
script, out = sys.argv[1], sys.argv[2]
exec(compile(open(script, encoding="utf-8").read(), script, "exec"))
for chart in (0x21, 0x31):
    ombrix.save("%s-%x.png" % (out, chart), id=chart)
PY
  grep -qxF "$note" "$work/$name.txt" || ui_fail "$name does not say the series is drawn as loaded: $(cat "$work/$name.txt")"
  restored_charts "$work/$name" 21 31
  "$PYTHON" - "$script" "$csv" <<'PY' || ui_fail "$name does not open the CSV under its name: $(cat "$script")"
import ast, os, sys
tree = ast.parse(open(sys.argv[1], encoding="utf-8").read())
paths = [os.fsencode(ast.literal_eval(node.value.keywords[0].value)) for node in ast.walk(tree)
         if isinstance(node, ast.Assign) and getattr(node.value, "func", None) is not None
         and getattr(node.value.func, "attr", "") == "Container"]
assert os.fsencode(sys.argv[2]) in paths, paths
PY
done
echo "saved sources app: ok"
