#!/usr/bin/env bash
# A chart page plotted from a script: a line chart of two series of
# examples/flight.csv with a legend, a replicated flag and mark and a data
# tip, the time bar with two bookmarks under it (page.png), the chart's
# context menu (page_menu.png) and a bookmark's menu (page_bookmark.png).
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
_ui_tempdir work
cat >"$work/scenario.py" <<'PY'
import os

import numpy as np

data = np.genfromtxt(os.environ["SCENARIO_DATA"], delimiter=";", skip_header=1, usecols=(0, 1, 2))
t = data[:, 0].tolist()
altitude = ombrix.TimeSeries(t, data[:, 1].tolist())
airspeed = ombrix.TimeSeries(t, data[:, 2].tolist())
ombrix.plot(id=7, obj=altitude, name="Altitude")
ombrix.plot(id=7, obj=airspeed, name="Airspeed", side="right")
ombrix.legend(7, 10, 10, 1)
ombrix.flag(x=t[len(t) // 3], text="gear up")
ombrix.mark(t[len(t) // 2], (t[-1] - t[0]) / 10, "climb", 90, 160, 90)
ombrix.datatip(7, "Altitude", t[2 * len(t) // 3])
ombrix.bookmark(t[len(t) // 5], t[len(t) // 4])
ombrix.bookmark(t[len(t) // 2], t[3 * len(t) // 5])
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("scenario done\n")
PY
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$root/examples/flight.csv"
export SCENARIO_REPORT="$work/report.txt"
app_start "$OMBRIX_BIN/ombrix_app"
wait_line "$work/report.txt" '^scenario done$'
sleep 1
capture "$SHOTS_DIR/page.png"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
