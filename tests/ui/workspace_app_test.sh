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
cat >"$work/scenario.py" <<'EOF'
import os
import numpy as np

data = np.genfromtxt(os.environ["SCENARIO_DATA"], delimiter=";", skip_header=1, usecols=(0, 1, 2))
t = data[:, 0].tolist()
altitude = ombrix.TimeSeries(t, data[:, 1].tolist())
airspeed = ombrix.TimeSeries(t, data[:, 2].tolist())
ombrix.plot(id=77, obj=altitude, name="Altitude")
ombrix.plot(id=77, obj=airspeed, name="Airspeed", side="right")
ombrix.new_page(name="Second", id=500)
ombrix.plot(id=78, obj=airspeed, name="Airspeed")
ombrix.flag(x=1.0, text="start")
ombrix.mark(2.0, 0.5, "band", 1, 2, 3)
ombrix.text(77, 1.0, 1000.0, "note")
ombrix.bookmark(1.0, 2.0)
ombrix.set("timelimits", 0.5, 3.0)
ombrix.fft(id=90, obj=altitude)
ombrix.close("chart", 77)
ombrix.set_chart(77, fit="linear", xlabel="gone")
ombrix.text(77, 1.0, 1.0, "gone")
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("scenario done\n")
EOF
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
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
echo "workspace app: ok"
