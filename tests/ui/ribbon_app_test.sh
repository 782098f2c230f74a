#!/usr/bin/env bash
# The data workspace's file commands and time fields in ombrix_app, with the
# open dialog answering from a file: Ctrl+O opens examples/flight.csv and a
# second CSV as two containers; typing a start time into INITIAL and Enter
# zooms the charts, a text that does not read shows "Invalid time values.";
# the time-format popup chooses HH:MM:SS;
# Ctrl+Z undoes the last plot. A second run merges the two files into an empty
# workspace with Ctrl+M: the first opens, the second merges, in one job.
# Geometry at scale 1: the ribbon's row starts at 18 % of the window's width.
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}"

_ui_tempdir data
cp "$OMBRIX_SOURCE_DIR/examples/flight.csv" "$data/flight.csv"
cp "$OMBRIX_SOURCE_DIR/examples/flight.csv" "$data/second.csv"
printf '%s\t%s\n' "$data/flight.csv" "$data/second.csv" >"$data/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$data/answers.txt

chord() { xdo key --window "$wid" "$1"; }
type_keys() { xdo type --window "$wid" "$1"; }
# A click at a point of the window, returning once the frames after it are drawn.
click() {
  xdo mousemove $((X + $1)) $((Y + $2)) click 1
  wait_frames
}

start() {
  app_start "$OMBRIX_BIN/ombrix_app"
  wait_log 'Main loop is ready to start'
  app_window
  # The panels take their places with an animation after the first frames.
  wait_settled
  click 600 400
}

no_traceback() {
  local log
  log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
  if grep -q 'Traceback' "$log"; then ui_fail "a job failed: $(grep -A5 'Traceback' "$log")"; fi
}

xvfb_start
start
chord ctrl+o
wait_log "Opening file '.*/flight\.csv'"
wait_log "Opening file '.*/second\.csv'"
log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
if grep -q 'Python\.merge_files' "$log"; then ui_fail "Ctrl+O merged"; fi
wait_log 'update_step1 \[leave\]'
# The tree's rows are drawn before the double click.
wait_frames
no_traceback

# Double click on the first series (rows 20 pixels apart from y 100: flight,
# then its series) plots it.
double_click ' create_chart \[leave\]' $((X + WIDTH - 250)) $((Y + 100 + 20 + 9))
wait_frames

# INITIAL: after undo, the two export buttons and two gaps, 180 pixels wide.
initial_x=$((WIDTH * 18 / 100 + 138 + 60))
syncs=$(count_log 'ombrix Main ## trace ## sync \[leave\]')
click "$initial_x" 30
chord ctrl+a
type_keys 10
chord Return
wait_log 'Ribbon\.on_page_time_tini \[leave\]'
wait_more 'ombrix Main ## trace ## sync \[leave\]' "$syncs"

click "$initial_x" 30
chord ctrl+a
type_keys abc
chord Return
wait_log 'Status: Invalid time values\.'

# Setup Time Format follows the two fields; its second row is HH:MM:SS.
click $((WIDTH * 18 / 100 + 111 + 2 * 183 + 12)) 30
click $((WIDTH * 18 / 100 + 111 + 2 * 183 + 40)) $((30 + 15 + 8 + 19 + 9))
wait_log 'on_time_format \[leave\]'
[ "$(grep -c 'on_time_format \[enter\]' "$log")" = 1 ] || ui_fail "the time format was not chosen once"

click 600 400
chord ctrl+z
wait_log 'Ribbon\.on_page_undo \[leave\]'
no_traceback
kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null

# Merging into an empty workspace: the first file opens, the second merges.
start
rebuilds=$(count_log 'update_step1 \[leave\]')
chord ctrl+m
wait_log 'Python\.merge_files \[enter\]'
wait_log "Opening file '.*/flight\.csv'"
wait_log '## trace ## merge \[leave\]'
# The job ends with the tree rebuilt; a failure's traceback comes before.
wait_more 'update_step1 \[leave\]' "$rebuilds"
no_traceback
exit 0
