#!/usr/bin/env bash
# A drop is judged where it was dropped, in a fresh ombrix_app (XVFB_SCREEN
# picks the display; the window is centred on it):
#   - examples/flight.csv dropped on the tree, the pointer resting there, opens;
#   - a long line typed and entered, a drop on the tree right behind it, then
#     the pointer moved back to the input box before the drop's turn: the
#     line runs first (it deletes `flight`), then the file opens (`flight` is
#     bound again);
#   - a file dropped on the chart area is taken by nothing, and the status bar
#     and the log say so.
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and XDND_DROP.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XDND_DROP:?}" "${XCAPTURE:?}"

slow=120
_ui_tempdir work
cp "$OMBRIX_SOURCE_DIR/examples/flight.csv" "$work/flight.csv" || ui_fail "cannot copy flight.csv"

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
app_window
wait_settled
log=$(log_file)
field_y=$((HEIGHT - 52))
tree_x=$((WIDTH - 250))

drop_at() {
  "$XDND_DROP" "$wid" $(at "$1" "$2") "$work/flight.csv" >/dev/null || ui_fail "the drop was refused"
}

# 1. On the tree, the pointer resting there.
xdo mousemove $(at "$tree_x" 300)
wait_frames
opened=$(count_log 'Python\.open_file \[enter\]')
drop_at "$tree_x" 300
wait_more 'Python\.open_file \[enter\]' "$opened" "$slow"
wait_lines "$log" 'update_step1 \[leave\]' 1 "$slow"

# 2. A long line, a drop on the tree, the pointer back on the box.
line="del flight  # a long line: its keys wait in the input queue, one frame a change, ahead of the drop"
xdo mousemove --window "$wid" 300 "$field_y" click 1
wait_frames
before=$(count_log 'update_step1 \[leave\]')
opened=$(count_log 'Python\.open_file \[enter\]')
xdo type --delay 0 "$line"
xdo key Return
drop_at "$tree_x" 300
xdo mousemove --window "$wid" 300 "$field_y"
wait_more 'Python\.open_file \[enter\]' "$opened" "$slow"
wait_lines "$log" 'update_step1 \[leave\]' $((before + 2)) "$slow"
run_statement "$field_y" "open(r'$work/bound.txt', 'w').write(str('flight' in globals()) + chr(10))"
wait_line "$work/bound.txt" '^' "$slow"
[ "$(cat "$work/bound.txt")" = "True" ] ||
  ui_fail "the drop on the tree did not open after the line (flight is unbound)"

# 3. On the chart area: nothing takes it.
xdo mousemove $(at 500 400)
wait_frames
opened=$(count_log 'Python\.open_file \[enter\]')
drop_at 500 400
nothing="Nothing took the dropped file 'flight\.csv': drop it on the data tree\."
# The status bar's message, and a warning of its own in the log.
wait_log "Status: $nothing" "$slow"
wait_log "## warn ## $nothing" "$slow"
wait_frames
(($(count_log 'Python\.open_file \[enter\]') == opened)) || ui_fail "a file dropped on the chart area was opened"
if grep -q 'append_stderr' "$log"; then
  ui_fail "a line failed: $(grep -B3 'append_stderr' "$log" | head -20)"
fi

kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
echo "drop place app ($XVFB_SCREEN): ok"
