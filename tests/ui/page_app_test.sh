#!/usr/bin/env bash
# ombrix_app under Xvfb shows a page plotted from a script: a line chart of two
# series of examples/flight.csv on a page that follows the time axis, a second
# page that follows too, the view set to the middle third of the data. Pixel
# probes find the theme's background, both series colours and the time-bar
# thumb over the middle third; dragging the thumb by a sixth of the bar with
# xdotool zooms through the time axis (trace lines of zoom and sync) and the
# thumb is then found half-way along, while the page that was set not to
# follow keeps its own view; Ctrl+2 and a drag over its chart make a mark.
#
# THEME 0 (dark) or 1 (light). Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${PYTHON:?}"
theme=${THEME:-0}
if [ "$theme" = 0 ]; then
  background=1c1c1c first=b25959 second=5959b2
else
  background=ffffff first=b20000 second=0000b2
fi

xvfb_start
_ui_tempdir work
{
  cat "$OMBRIX_SOURCE_DIR/tests/support/flight_series.py"
  cat <<'PY'
ombrix.new_page(name="Second", id=500)
ombrix.plot(id=8, obj=airspeed, name="Airspeed")
ombrix.new_page(name="Flight", id=501)
ombrix.plot(id=7, obj=altitude, name="Altitude")
ombrix.plot(id=7, obj=airspeed, name="Airspeed", side="right")
ombrix.set("timelimits", 20.0, 40.0)
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("scenario done\n")
PY
} >"$work/scenario.py"
printf '{"general": {"log": "Trace"}, "theme": {"live": %s, "file": 0}}' "$theme" >"$work/config.dat"
export APP_CONFIG="$work/config.dat"
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$OMBRIX_SOURCE_DIR/examples/flight.csv"
export SCENARIO_REPORT="$work/report.txt"
app_start "$OMBRIX_BIN/ombrix_app"
wait_line "$work/report.txt" '^scenario done$'
log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)

probe() {
  "$PYTHON" "$here/page_probe.py" "$@" || ui_fail "probe $*"
}
# A fresh capture; THUMB_PERCENT: the thumb's start along the bar in percent.
# With "quiet", returns 1 instead of failing when no bar is found.
capture_bar() {
  capture "$work/page.png"
  "$XCAPTURE" --ppm "$work/page.png" "$work/page.ppm" || ui_fail "xcapture --ppm"
  local found
  if ! found=$("$PYTHON" "$here/page_probe.py" "$work/page.ppm" bar 2>&1); then
    [ "${1:-}" = quiet ] && return 1
    ui_fail "no time bar found: $found"
  fi
  read -r BAR_Y BAR_LEFT THUMB_START THUMB_WIDTH BAR_WIDTH <<<"$found"
  THUMB_PERCENT=$((100 * THUMB_START / BAR_WIDTH))
}
near() {  # near VALUE WANT TOLERANCE
  (($1 - $2 <= $3 && $2 - $1 <= $3)) || ui_fail "$4: $1, expected $2 (within $3)"
}
# Captures the screen until the time bar's thumb starts within TOLERANCE of
# PERCENT (the page is drawn in the frames after the script's calls), then
# checks it: wait_thumb PERCENT TOLERANCE WHAT.
wait_thumb() {
  local deadline=$((SECONDS + UI_TIMEOUT))
  until capture_bar quiet && ((THUMB_PERCENT - $1 <= $2 && $1 - THUMB_PERCENT <= $2)); do
    ((SECONDS > deadline)) && break
    sleep 0.05
  done
  capture_bar
  near "$THUMB_PERCENT" "$1" "$2" "$3"
}

wait_thumb 33 2 "the thumb's start in percent of the bar"
probe "$work/page.ppm" background "$background"
probe "$work/page.ppm" colour "$first" 150
probe "$work/page.ppm" colour "$second" 150
near $((100 * THUMB_WIDTH / BAR_WIDTH)) 33 2 "the thumb's width in percent of the bar"

# The left column at scale 1: Editor, Output, then one button per page 24
# pixels apart (Second, which took the untouched start page's place, then
# Flight). Second stops following the time axis through its button's menu
# ("Sync"): it keeps the view it had.
app_window
second_button="20 119"
xdo mousemove $(at $second_button) click 3
wait_frames
xdo mousemove $(at 50 133) click 1
wait_log 'on_menu_lhs_sync \[leave\]'

syncs=$(grep -c 'ombrix Main ## trace ## sync \[leave\]' "$log")
zooms=$(grep -c 'ombrix Main ## trace ## zoom \[leave\]' "$log")
x=$((BAR_LEFT + THUMB_START + THUMB_WIDTH / 2))
# The window queues the press where it happened; the thumb follows the pointer
# in the frames while the button is held.
xdo mousemove "$x" "$BAR_Y"
xdo mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdo mousemove "$((x + BAR_WIDTH * step / 60))" "$BAR_Y"
done
wait_frames
xdo mouseup 1
xdo mousemove "$x" $((BAR_Y - 300))
# The drag zooms through the time axis and syncs the pages.
wait_more 'ombrix Main ## trace ## zoom \[leave\]' "$zooms"
wait_more 'ombrix Main ## trace ## sync \[leave\]' "$syncs"
wait_thumb 50 3 "the thumb's start after the drag"

# Second, shown again, still shows the middle third on its own time bar.
xdo mousemove $(at $second_button) click 1
wait_frames
wait_thumb 33 2 "the thumb's start on the page that does not follow"

# Ctrl+2 takes the Marker tool: a left drag over the chart makes a mark.
xdo mousemove $(at 500 400)
wait_frames
xdo key ctrl+2
xdo mousedown 1
for step in 1 2 3 4 5; do
  xdo mousemove $(at $((500 + 40 * step)) 400)
done
wait_frames
xdo mouseup 1
wait_log 'ombrix Main ## trace ## create_mark \[leave\]'

app_close
echo "page app (theme $theme): ok"
