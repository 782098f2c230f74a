#!/usr/bin/env bash
# ombrix_app on a private Xvfb: LOAD of a model over recorded Unix times
# (START 1.7e9 + 0.25, END 1.7e9 + 1234.5, PERIOD 1/3), then SAVE AS with
# nothing edited: the saved file holds the same three doubles. Then RUN: what
# reaches the workspace equals module mode's run of the file, sample for
# sample. Then LOAD and RUN of a model replaying a 100 Hz log recorded at Unix
# time (tests/module/api/recorded_logs.py, bound in the window's workspace as
# in module mode) from its first stamp to its last at its own period: step k
# plays sample k, the low-pass equals scipy's lfilter, and the results equal
# module mode's. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
UI_TIMEOUT=${UI_TIMEOUT:-60}  # before the harness sets its own default
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
cases=$OMBRIX_SOURCE_DIR/tests/module/api
PYTHONPATH="$cases" "$PYTHON" - "$work/times.txt" <<'PY' ||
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

# The replay model over the recorded log, bound the same way in module mode
# and in the window.
cat >"$work/setup.py" <<'PY'
import os
import sys
sys.path.insert(0, os.environ["SCENARIO_CASES"])
import recorded_logs
recorded_logs.bind_window_log(globals(), ombrix)
PY
HOME="$work/module-home" PYTHONPATH="$OMBRIX_BIN:$cases" "$PYTHON" - "$work" <<'PY' ||
import json
import sys

import __main__
import ombrix
import recorded_logs as rl

folder = sys.argv[1]
log = rl.bind_window_log(vars(__main__), ombrix)
x = log.xdata.to_list()
path = rl.write_replay_model(f"{folder}/replay.txt", "recorded_log", x[0], x[-1], 0.01)
result = ombrix.Model(path).run()
series = {name: [s.xdata.to_list(), s.ydata.to_list()] for name, s in vars(result).items()}
json.dump({"series": series}, open(f"{folder}/module_replay.json", "w", encoding="utf-8"))
PY
  ui_fail "module mode cannot run the replay model"

printf '%s\n' "$work/times.txt" "$work/saved.txt" "$work/replay.txt" >"$work/answers.txt"
export OMBRIX_TEST_SCRIPT="$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/mainsys_report.py"
export SCENARIO_SETUP="$work/setup.py" SCENARIO_CASES="$cases" SCENARIO_REPORT="$work/window.json" SCENARIO_RUNS=2
export SCENARIO_SECONDS=$((UI_TIMEOUT * 6))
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
wait_line "$work/window.json.1" '.' "$UI_TIMEOUT"
"$PYTHON" - "$work/module.json" <<'PY' || ui_fail "module mode's run is not the file's"
import json
import sys

times = json.load(open(sys.argv[1]))["series"]["t"][0]
if len(times) != 3703 or times[0] != 1.7e9 + 0.25:
    sys.exit(f"module mode ran {len(times)} steps from {times[0]!r}")
PY
"$PYTHON" "$here/modelbuilder/same_results.py" "$work/window.json.1" "$work/module.json" ||
  ui_fail "the window's run differs from module mode's"

loads=$(count_log 'on_file_load \[leave\]')
model_click load
wait_more 'on_file_load \[leave\]' "$loads"
model_run
[[ $MODEL_STATUS == *'Status: Model executed successfully.' ]] || ui_fail "RUN of the replay said: $MODEL_STATUS"
wait_line "$work/window.json.2" '.' "$UI_TIMEOUT"
PYTHONPATH="$cases" "$PYTHON" - "$work/window.json.2" <<'PY' || ui_fail "the window's replay does not play sample k at step k"
import json
import sys

import numpy as np
import recorded_logs as rl

series = json.load(open(sys.argv[1]))["series"]
_, values = rl.window_log()
y_want, f_want, d_want = rl.replay_oracle(values, 1)
y = np.array(series["y"][1])
if len(y) != len(y_want) or (y != y_want).any():
    sys.exit(f"{len(y)} steps, {int((y[:len(y_want)] != y_want[:len(y)]).sum())} play another sample")
if np.abs(np.array(series["f"][1]) - f_want).max() > 1e-9 or series["d"][1] != d_want.tolist():
    sys.exit("the low-pass or the delta differs from scipy's and numpy's")
PY
"$PYTHON" "$here/modelbuilder/same_results.py" "$work/window.json.2" "$work/module_replay.json" ||
  ui_fail "the window's replay differs from module mode's"

app_close
echo "model times app: ok"
