#!/usr/bin/env bash
# A line chart of examples/flight.csv's altitude and airspeed with its legend,
# statistics (turned on from the chart's menu) and cubic fit, crowded with
# flags, at 96 and 144 DPI:
# - chart_crowded_room<dpi>.png: 40 vertical flags and 6 horizontal ones,
#   room somewhere for every label: no panel covers another;
# - chart_crowded_full<dpi>.png: 300 vertical flags and 30 horizontal ones,
#   no room for all: the labels cover each other where they must, never the
#   legend, the statistics or the fit equations.
# <dpi> is empty at 96 and "_144" at 144.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../xvfb.sh"
root=$(cd "$here/../../.." && pwd)

# One picture: DPI, vertical and horizontal flags, file name.
picture() {
  local dpi=$1 vertical=$2 horizontal=$3 file=$4 work
  _ui_tempdir work
  {
    cat "$root/tests/support/flight_series.py"
    cat <<PY
import time
ombrix.plot(id=7, obj=altitude, name="Altitude")
ombrix.plot(id=7, obj=airspeed, name="Airspeed", side="right")
ombrix.set_chart(id=7, fit="polynomial")
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("plotted\n")
# The statistics are turned on from the menu before the flags come.
for _ in range(1200):
    if os.path.exists(os.environ["SCENARIO_GO"]):
        break
    time.sleep(0.05)
for i in range($vertical):
    ombrix.flag(x=t[0] + (t[-1] - t[0]) * (i + 0.5) / $vertical, text="event %d" % i)
for i in range($horizontal):
    ombrix.flag(chart=7, y=max(altitude.ydata) * (i + 0.5) / $horizontal, text="limit %d" % i)
with open(os.environ["SCENARIO_REPORT"], "a") as report:
    report.write("scenario done\n")
PY
  } >"$work/scenario.py"
  printf '{"general": {"log": "Trace"}, "theme": {"live": 0, "file": 0}}' >"$work/config.dat"
  export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$root/examples/flight.csv"
  export SCENARIO_REPORT="$work/report.txt" SCENARIO_GO="$work/go"
  xdo mousemove 0 0
  APP_CONFIG="$work/config.dat" app_start "$OMBRIX_BIN/ombrix_app"
  wait_line "$SCENARIO_REPORT" '^plotted$'
  app_window
  wait_settled
  # The chart's menu opens at the pointer, high enough to open downwards;
  # "Data Statistics" is its fifth entry, 100 pixels under it at 96 DPI.
  xdo mousemove $(at 900 330) click 3
  wait_frames
  xdo mousemove $(at 950 $((330 + 100 * dpi / 96))) click 1
  wait_log 'on_menu_stats \[leave\]'
  xdo mousemove 0 0
  touch "$SCENARIO_GO"
  wait_line "$SCENARIO_REPORT" '^scenario done$'
  capture_settled "$SHOTS_DIR/$file"
  app_close
}

for dpi in 96 144; do
  suffix=""
  [ "$dpi" = 96 ] || suffix="_$dpi"
  xvfb_start "$dpi"
  picture "$dpi" 40 6 "chart_crowded_room$suffix.png"
  picture "$dpi" 300 30 "chart_crowded_full$suffix.png"
done
