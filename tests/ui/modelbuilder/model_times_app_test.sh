#!/usr/bin/env bash
# ombrix_app on a private Xvfb: LOAD of a model over recorded Unix times
# (START 1.7e9 + 0.25, END 1.7e9 + 1234.5, PERIOD 1/3), then SAVE AS with
# nothing edited: the saved file holds the same three doubles. Then RUN: what
# reaches the workspace equals module mode's run of the file, sample for
# sample. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
UI_TIMEOUT=${UI_TIMEOUT:-60}  # before the harness sets its own default
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
PYTHONPATH="$OMBRIX_SOURCE_DIR/tests/module/api" "$PYTHON" - "$work/times.txt" <<'PY' ||
import sys

from model_files import editor_block, editor_link, write_model

# time -> to_workspace "t", and 2 t - 3.4e9 (0.5 at the start) -> "ramp".
time = editor_block("time", 1, "time1", 60, 60, 0, 1)
t = editor_block("to_workspace", 2, "t", 240, 60, 1, 0)
ramp = editor_block("poly1st", 3, "poly1st1", 240, 160, 1, 1, coeffA="2", coeffB="-3400000000")
ramp_out = editor_block("to_workspace", 4, "ramp", 420, 160, 1, 0)
write_model(sys.argv[1], [time, t, ramp, ramp_out],
            [editor_link(time, t), editor_link(time, ramp), editor_link(ramp, ramp_out)],
            ti=1.7e9 + 0.25, tf=1.7e9 + 1234.5, ts=1 / 3)
PY
  ui_fail "cannot write the model"

mkdir -p "$work/module-home"
HOME="$work/module-home" PYTHONPATH="$OMBRIX_BIN" "$PYTHON" \
  "$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/run_model_file.py" "$work/times.txt" "$work/module.json" ||
  ui_fail "module mode cannot run the model"

printf '%s\n' "$work/times.txt" "$work/saved.txt" >"$work/answers.txt"
export OMBRIX_TEST_SCRIPT="$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/mainsys_report.py"
export SCENARIO_REPORT="$work/window.json" SCENARIO_SECONDS=$((UI_TIMEOUT * 4))
model_tab_start "$work/answers.txt"

model_click load
wait_log 'on_file_load \[leave\]'
model_click save_as
wait_log 'on_file_save_as \[leave\]'
[ -f "$work/saved.txt" ] || ui_fail "SAVE AS wrote nothing"
"$PYTHON" - "$work/times.txt" "$work/saved.txt" <<'PY' || ui_fail "SAVE AS changed the model's times"
import json
import sys

first, saved = (json.load(open(path, encoding="utf-8"))["model"] for path in sys.argv[1:])
for key in ("ti", "tf", "ts"):
    if saved[key]["value"] != first[key]["value"]:
        sys.exit(f"{key}: loaded {first[key]['value']!r}, saved {saved[key]['value']!r}")
PY

model_run
[[ $MODEL_STATUS == *'Status: Model executed successfully.' ]] || ui_fail "RUN said: $MODEL_STATUS"
wait_line "$work/window.json" '.' "$UI_TIMEOUT"
"$PYTHON" - "$work/module.json" <<'PY' || ui_fail "module mode's run is not the file's"
import json
import sys

times = json.load(open(sys.argv[1]))["series"]["t"][0]
if len(times) != 3703 or times[0] != 1.7e9 + 0.25:
    sys.exit(f"module mode ran {len(times)} steps from {times[0]!r}")
PY
"$PYTHON" "$here/modelbuilder/same_results.py" "$work/window.json" "$work/module.json" ||
  ui_fail "the window's run differs from module mode's"

app_close
echo "model times app: ok"
