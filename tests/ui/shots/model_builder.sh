#!/usr/bin/env bash
# The model tab with examples/sine_model.txt loaded through LOAD and run: the
# display's value and "Model executed successfully." (model_builder.png), the
# subsystem entered by a double click (model_builder_subsystem.png), and the
# data workspace with `mainsys` in its tree and the model's series plotted on
# a page by a script waiting for the run's result (model_builder_data.png).
# Back on the tab, LOAD and RUN of a model whose table runs high to low: the
# refusal with the table's name and reason, the table marked in red
# (model_builder_refused.png). The tab again at 144 DPI after its run as
# model_builder_144.png.
set -u  # the harness helpers test and retry commands that may fail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
root=$(cd "$here/../.." && pwd)
_ui_tempdir work
printf '%s\n' "$root/examples/sine_model.txt" "$work/falling_table.txt" >"$work/answers.txt"

# time -> a table by falling temperature -> display, over a third of a second.
cat >"$work/falling_table.txt" <<'JSON'
{"blocks": [
  {"time": {"id": 1, "parent": 0, "name": "time1", "x": 60, "y": 60, "w": 70, "h": 34, "nIn": 0, "nOut": 1,
            "properties": {}}},
  {"lut1d": {"id": 2, "parent": 0, "name": "by_temperature", "x": 240, "y": 60, "w": 70, "h": 34, "nIn": 1,
             "nOut": 1, "properties": {"bp1": {"kind": 14, "value": "[40, 20, 0]"},
                                       "out": {"kind": 14, "value": "[0.8, 1.1, 1.6]"}}}},
  {"display": {"id": 3, "parent": 0, "name": "display1", "x": 420, "y": 60, "w": 70, "h": 34, "nIn": 1, "nOut": 0,
               "properties": {}}}],
 "links": [
  {"srcId": 1, "dstId": 2, "srcPort": 0, "dstPort": 0, "name": "time1_by_temperature", "points": [[130, 77], [240, 77]]},
  {"srcId": 2, "dstId": 3, "srcPort": 0, "dstPort": 0, "name": "by_temperature_display1",
   "points": [[310, 77], [420, 77]]}],
 "model": {"ti": {"kind": 12, "value": 0.0}, "tf": {"kind": 12, "value": 10.0},
           "ts": {"kind": 12, "value": 0.3333333333333333}}}
JSON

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
wait_log ' create_chart \[leave\]' 60
capture_settled "$SHOTS_DIR/model_builder_data.png"
shown=$(count_log 'TB3\.on_visible \[enter\]')
model_key F3
wait_more 'TB3\.on_visible \[enter\]' "$shown"
loads=$(count_log 'on_file_load \[leave\]')
model_click load
wait_more 'on_file_load \[leave\]' "$loads"
model_run
[[ $MODEL_STATUS == *"Status: Invalid properties value: lut1d 'by_temperature'"* ]] ||
  ui_fail "RUN of the falling table said: $MODEL_STATUS"
xdo mousemove --window "$MODEL_WID" 900 700
capture_settled "$SHOTS_DIR/model_builder_refused.png"
app_close
unset OMBRIX_TEST_SCRIPT

xvfb_start 144
MODEL_SCALE=1.5 run_model _144
app_close
