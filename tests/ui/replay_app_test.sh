#!/usr/bin/env bash
# A workspace saved through the script export dialog, replayed in a fresh
# ombrix_app and saved again the same way: the second script holds the same
# pages as the first. The fresh window's own empty start page gives way to
# the replayed pages instead of staying as one more "Page 1". The pages hold
# series of examples/flight.csv (the dialog opens over a page with a chart).
# Geometry at scale 1 in the window's first size: the ribbon's Export to
# Python Script button at (373, 30), the dialog's Select File at (1079, 171)
# and its Save at (386, 277).
# Needs OMBRIX_BIN and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"

slow=120
dialog_bg=121212  # an open export dialog's own background

_ui_tempdir work

click() {
  xdo mousemove $(at "$1" "$2") click 1
  wait_frames
}
# Every page of the window to the script $1, all switches as they start (on).
export_script() {
  local dialogs
  printf '%s\n' "$1" >"$work/answers.txt"
  click 373 30
  wait_pixel $(at 540 280) "$dialog_bg"
  wait_settled
  dialogs=$(count_log 'on_dialog \[leave\]')
  click 1079 171
  wait_more 'on_dialog \[leave\]' "$dialogs"
  wait_frames
  click 386 277
  wait_log "Saved to $1\." "$slow"
}
# The page statements of a script, in order.
pages_of() { grep -E '^ombrix\.(new_page|set_page)\(' "$1"; }
start_window() {
  app_start "$OMBRIX_BIN/ombrix_app"
  wait_log 'ombrix Main ## trace ## initialize_full \[leave\]' "$slow"
  app_window
  wait_settled
  log=$(log_file)
}
stop_window() {
  app_close
}
no_failure() {
  if grep -Eq 'append_stderr|Traceback' "$log"; then
    ui_fail "a job failed: $(grep -E -B3 'append_stderr|Traceback' "$log" | head -20)"
  fi
}

export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
xvfb_start

# 1. A fresh window: a chart on its start page, then a page of its own.
start_window
xdo mousemove --window "$wid" 300 $((HEIGHT - 52)) click 1
wait_frames
xdo type --delay 10 "flight = ombrix.Container(path=r'$OMBRIX_BIN/examples/flight.csv'); series = [v for k, v in sorted(vars(flight).items())]; ombrix.plot(id=0x21, obj=series[0]); ombrix.new_page(name='Climb'); ombrix.plot(id=0x31, obj=series[1])"
xdo key Return
wait_lines "$log" ' create_chart \[leave\]' 2 "$slow"
wait_settled
export_script "$work/first.py"
no_failure
stop_window
first=$(pages_of "$work/first.py")
[ "$(grep -c new_page <<<"$first")" = 2 ] || ui_fail "the first script's pages: $first"

# 2. The script replayed as the first job of a fresh window, then saved again.
OMBRIX_TEST_SCRIPT=$work/first.py start_window
wait_log 'ombrix File-1 ## trace ## update_step1 \[leave\]' "$slow"
wait_lines "$log" ' create_chart \[leave\]' 2 "$slow"
wait_settled
export_script "$work/second.py"
no_failure
stop_window
second=$(pages_of "$work/second.py")
[ "$second" = "$first" ] || ui_fail "the pages saved after the replay:
$second
differ from those replayed:
$first"
echo "replay app: ok"
