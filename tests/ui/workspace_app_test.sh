#!/usr/bin/env bash
# ombrix_app on a real X server runs a workspace scenario as a Python-bridge
# job: a flight's series plotted on two pages, replicated objects, a bookmark,
# a time window, a kind not drawn yet and a closed chart. The trace shows the
# real pages making and closing the charts, and the commands aimed at the
# closed chart find nothing. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
{
  cat "$OMBRIX_SOURCE_DIR/tests/support/workspace_scenario.py"
  printf '%s\n' 'with open(os.environ["SCENARIO_REPORT"], "w") as report:' '    report.write("scenario done\n")'
} >"$work/scenario.py"
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$OMBRIX_SOURCE_DIR/examples/flight.csv"
export SCENARIO_REPORT="$work/report.txt"
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]'
wait_line "$work/report.txt" '^scenario done$'
wait_log 'ombrix Main ## trace ## create_chart \[leave\]'
wait_log 'ombrix Main ## trace ## on_close \[leave\]'
log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
if grep -q 'Traceback\|Error while setting up communication' "$log"; then
  ui_fail "the scenario failed: $(grep -A3 'Traceback\|Error while' "$log")"
fi
app_close
echo "workspace app: ok"
