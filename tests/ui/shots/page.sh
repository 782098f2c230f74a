#!/usr/bin/env bash
# A chart page plotted from a script: a line chart of two series of
# examples/flight.csv with a legend, a replicated flag and mark and a data
# tip, the time bar with two bookmarks under it (page.png), the chart's
# context menu (page_menu.png), a bookmark's menu (page_bookmark.png) and the
# time bar's menu (page_timebar.png); the program is then closed with SIGTERM.
# The same again in the light theme as page_light*.png.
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
ombrix.legend(7, 10, 10, 1)
ombrix.flag(x=t[len(t) // 3], text="gear up")
ombrix.mark(t[len(t) // 2], (t[-1] - t[0]) / 10, "climb", 90, 160, 90)
ombrix.datatip(7, "Altitude", t[2 * len(t) // 3])
ombrix.bookmark(t[len(t) // 5], t[len(t) // 4])
ombrix.bookmark(t[len(t) // 2], t[3 * len(t) // 5])
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("scenario done\n")
PY
} >"$work/scenario.py"
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$root/examples/flight.csv"
export SCENARIO_REPORT="$work/report.txt"

# Popups are opened by a right click and closed with Escape; each returns once
# the frames after it are drawn.
right_click() {
  xdo mousemove "$1" "$2" click 3
  wait_frames
}
close_popup() {
  xdo key Escape
  wait_frames
}

# The pictures of one theme (0 dark, 1 light), named page<suffix>*.png; the
# bookmark markers are the third argument's colour (half-transparent gold over
# the bar).
pictures() {
  local suffix=$2 gold=$3 marker marker_x bar_y
  printf '{"general": {"log": "Trace"}, "theme": {"live": %s, "file": 0}}' "$1" >"$work/config.dat"
  rm -f "$SCENARIO_REPORT"
  # Off the window: a pointer left on the time bar would light it up.
  xdo mousemove 0 0
  APP_CONFIG="$work/config.dat" app_start "$OMBRIX_BIN/ombrix_app"
  wait_line "$SCENARIO_REPORT" '^scenario done$'
  capture_settled "$SHOTS_DIR/page$suffix.png"
  right_click 900 800
  capture_settled "$SHOTS_DIR/page${suffix}_menu.png"
  close_popup
  "$XCAPTURE" --ppm "$SHOTS_DIR/page$suffix.png" "$work/page.ppm" || ui_fail "xcapture --ppm"
  marker=$("${PYTHON:-$root/.venv/bin/python}" "$root/tests/ui/page_probe.py" "$work/page.ppm" find "$gold") ||
    ui_fail "no bookmark marker: $marker"
  read -r marker_x bar_y <<<"$marker"
  right_click "$marker_x" "$bar_y"
  capture_settled "$SHOTS_DIR/page${suffix}_bookmark.png"
  close_popup
  # The bar between the two bookmarks.
  right_click $((marker_x + 150)) "$bar_y"
  capture_settled "$SHOTS_DIR/page${suffix}_timebar.png"
  close_popup
  app_close
}

pictures 0 "" 9a8127
pictures 1 _light d1b85e
