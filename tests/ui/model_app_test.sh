#!/usr/bin/env bash
# ombrix_app on a private Xvfb, used as a person would: F3, LOAD of
# examples/sine_model.txt (the open dialog answered from a preset file), the
# run button, then the folder button and GENERATE C, the folder button and
# GENERATE PYTHON. The log shows the load, "Model executed successfully." and
# "Code generated successfully." twice; the display block's label appears on
# screen after the run; the C code compiles and the Python code imports and
# computes the model. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
example=$OMBRIX_SOURCE_DIR/examples/sine_model.txt
mkdir -p "$work/c" "$work/py"
printf '%s\n' "$example" "$work/c" "$work/py" >"$work/answers.txt"
model_tab_start "$work/answers.txt"

model_click load
wait_log 'on_file_load \[leave\]'
log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
if grep -q 'Status: .*sine_model' "$log"; then ui_fail "LOAD failed: $(grep 'Status:' "$log")"; fi

# The display block (canvas 240, 220; 70 x 34) before and after the run: its
# value label is drawn in the text colour.
read -r dx dy <<<"$(model_canvas 250 222)"
wait_frames
capture "$work/before.png"
model_click run
wait_log 'Status: Model executed successfully\.'
wait_frames
capture "$work/after.png"
"$XCAPTURE" --ppm "$work/before.png" "$work/before.ppm" || ui_fail "xcapture --ppm"
"$XCAPTURE" --ppm "$work/after.png" "$work/after.ppm" || ui_fail "xcapture --ppm"
"$PYTHON" - "$work/before.ppm" "$work/after.ppm" $((X + dx)) $((Y + dy)) <<'PY' || ui_fail "no display value drawn"
import sys
import numpy as np

def read(path):
    data = open(path, "rb").read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    w, h = map(int, size.split())
    return np.frombuffer(pixels, dtype=np.uint8)[: w * h * 3].reshape(h, w, 3).astype(int)

x, y = int(sys.argv[3]), int(sys.argv[4])
before, after = (read(p)[y : y + 30, x : x + 50] for p in sys.argv[1:3])
# Text pixels: light grey, well above the block's fill in the dark theme.
light = lambda img: int(((img.min(axis=2) > 150)).sum())
if light(after) <= light(before) or (after != before).sum() == 0:
    sys.exit(f"display label: {light(before)} light pixels before the run, {light(after)} after")
PY

model_click folder
model_click coder_c
wait_log 'on_coder_c \[leave\]'
model_click folder
model_click coder_py
wait_log 'on_coder_py \[leave\]'
count=$(grep -c 'Status: Code generated successfully\.' "$log")
[ "$count" -eq 2 ] || ui_fail "code generated $count times: $(grep 'Status:' "$log")"

[ -f "$work/c/mainsys.c" ] || ui_fail "no mainsys.c in $work/c: $(ls "$work/c")"
cc -std=c99 -Wall -Werror -c "$work/c/mainsys.c" -I "$work/c" -o "$work/mainsys.o" ||
  ui_fail "the generated C code does not compile"
[ -f "$work/py/mainsys.py" ] || ui_fail "no mainsys.py in $work/py: $(ls "$work/py")"
"$PYTHON" - "$work/py" <<'PY' || ui_fail "the generated Python code does not compute the model"
import math
import sys

sys.path.insert(0, sys.argv[1])
import mainsys

rows = mainsys.Model().run(0.0, 10.0, 0.5)
assert len(rows) == 21, len(rows)
# At 2.5 s the sine of 0.1 Hz peaks: 2 * 1 + 1 through the subsystem's polynomial.
t, outputs = rows[5]
assert t == 2.5 and any(math.isclose(v, 3.0, abs_tol=1e-9) for v in outputs), rows[5]
PY

app_close
echo "model app: ok"
