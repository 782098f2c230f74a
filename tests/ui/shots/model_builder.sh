#!/usr/bin/env bash
# The model tab with examples/sine_model.txt loaded through LOAD and run: the
# display's value and "Model executed successfully." (model_builder.png), the
# subsystem entered by a double click (model_builder_subsystem.png), and the
# data workspace with `mainsys` in its tree and the model's series plotted on
# a page by a script waiting for the run's result (model_builder_data.png).
# The tab again at 144 DPI after its run as model_builder_144.png.
set -u  # the harness helpers test and retry commands that may fail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
root=$(cd "$here/../.." && pwd)
_ui_tempdir work
printf '%s\n' "$root/examples/sine_model.txt" >"$work/answers.txt"

# Plots the run's series once the model tab has bound `mainsys`.
cat >"$work/plot.py" <<'PY'
import time

# Top-level names are workspace variables the tree lists: none left behind.
deadline = time.monotonic() + 60
while "mainsys" not in globals() and time.monotonic() < deadline:
    time.sleep(0.1)
del deadline
ombrix.plot(id=7, obj=mainsys.wave, name="wave")
PY

# The tab after LOAD and a run, at a DPI; the pictures named model_builder<suffix>.
run_model() {
  local suffix=$1
  model_tab_start "$work/answers.txt"
  model_click load
  wait_log 'on_file_load \[leave\]'
  model_click run
  wait_log 'Status: Model executed successfully\.'
  # The pointer off the run button, so no tooltip covers the canvas.
  xdo mousemove --window "$MODEL_WID" 900 700
  capture_settled "$SHOTS_DIR/model_builder$suffix.png"
}

xvfb_start
export OMBRIX_TEST_SCRIPT="$work/plot.py"
run_model ""
# shellcheck disable=SC2046
xdo mousemove --window "$MODEL_WID" $(model_canvas 275 77) click --repeat 2 --delay 80 1
wait_log 'push_subsys \[leave\]'
xdo mousemove --window "$MODEL_WID" 900 700
capture_settled "$SHOTS_DIR/model_builder_subsystem.png"
shown=$(count_log 'TB4\.on_visible \[enter\]')  # shown once at start
model_key F4
wait_more 'TB4\.on_visible \[enter\]' "$shown"
# The script's plot of the run's series.
wait_log 'create_chart \[leave\]' 60
capture_settled "$SHOTS_DIR/model_builder_data.png"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
unset OMBRIX_TEST_SCRIPT

xvfb_start 144
MODEL_SCALE=1.5 run_model _144
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
