#!/usr/bin/env bash
# A line chart of examples/flight.csv's altitude and airspeed with every
# built-in panel at once: the legend where it starts, the statistics (turned
# on from the chart's menu), a linear fit, a vertical flag next to the
# panels and a horizontal flag across them (chart_panels.png); no panel
# covers another. The same in the light theme as chart_panels_light.png.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
_ui_tempdir work
{
  cat "$root/tests/support/flight_series.py"
  cat <<'PY'
ombrix.plot(id=7, obj=altitude, name="Altitude")
ombrix.plot(id=7, obj=airspeed, name="Airspeed", side="right")
ombrix.set_chart(id=7, fit="linear")
ombrix.flag(x=t[len(t) // 40], text="gear up")
ombrix.flag(chart=7, y=max(altitude.ydata) * 0.97, text="ceiling")
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("scenario done\n")
PY
} >"$work/scenario.py"
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$root/examples/flight.csv"
export SCENARIO_REPORT="$work/report.txt"

# The pictures of one theme (0 dark, 1 light), named chart_panels<suffix>.png.
pictures() {
  local suffix=$2
  printf '{"general": {"log": "Trace"}, "theme": {"live": %s, "file": 0}}' "$1" >"$work/config.dat"
  rm -f "$SCENARIO_REPORT"
  xdo mousemove 0 0
  APP_CONFIG="$work/config.dat" app_start "$OMBRIX_BIN/ombrix_app"
  wait_line "$SCENARIO_REPORT" '^scenario done$'
  app_window
  wait_settled
  # The chart's menu opens at the pointer; "Data Statistics" is its fifth
  # entry, 100 pixels under it.
  xdo mousemove $(at 900 500) click 3
  wait_frames
  xdo mousemove $(at 950 600) click 1
  wait_log 'on_menu_stats \[leave\]'
  xdo mousemove 0 0
  capture_settled "$SHOTS_DIR/chart_panels$suffix.png"
  app_close
}

pictures 0 ""
pictures 1 _light
