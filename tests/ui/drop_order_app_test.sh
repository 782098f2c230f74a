#!/usr/bin/env bash
# Drops on a fresh ombrix_app (XVFB_SCREEN picks the display; the window is
# centred on it), judged where they were dropped and in their turn behind
# typed keys. A copy of examples/flight.csv is dropped on the tree with the
# pointer resting there and opens as `flight`. Then, more than once, with
# lines of different lengths: `del flight` typed fast (its keys wait in the
# input queue a frame per change), a drop of the same file on the tree right
# behind its Enter: `flight` is bound afterwards, as the drop's open job runs
# after the line. In the last round the pointer goes back to the input box
# before the drop's turn comes: the drop still opens. Last, a file dropped on
# the chart area is taken by nothing, and the status bar and the log say so.
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and XDND_DROP.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XDND_DROP:?}" "${XCAPTURE:?}"

slow=120
_ui_tempdir work
cp "$OMBRIX_SOURCE_DIR/examples/flight.csv" "$work/flight.csv" || ui_fail "cannot copy flight.csv"

input_app_start
tree_x=$((WIDTH - 250))

drop_at() {
  "$XDND_DROP" "$wid" $(at "$1" "$2") "$work/flight.csv" >/dev/null || ui_fail "the drop was refused"
}
drop() { drop_at "$tree_x" 300; }

# The file opened first as `flight`.
xdo mousemove $(at "$tree_x" 300)
wait_frames
opened=$(count_log 'Python\.open_file \[enter\]')
drop
wait_more 'Python\.open_file \[enter\]' "$opened" "$slow"
wait_lines "$log" 'update_step1 \[leave\]' 1 "$slow"

rounds=(
  "del flight"
  "del flight  # a longer line: more keys wait in the queue ahead of the drop"
  "x = 1; del flight; y = [x] * 3  # and one that does more"
  "del flight  # a long line: its keys wait in the input queue, one frame a change, ahead of the drop"
)
last=$((${#rounds[@]} - 1))
for i in "${!rounds[@]}"; do
  line=${rounds[$i]}
  xdo mousemove --window "$wid" 300 "$field_y" click 1
  wait_frames
  # The pointer waits over the tree; the field keeps the keyboard.
  xdo mousemove $(at "$tree_x" 300)
  wait_frames
  before=$(count_log 'update_step1 \[leave\]')
  opened=$(count_log 'Python\.open_file \[enter\]')
  xdo type --delay 0 "$line"
  xdo key Return
  drop
  # The pointer leaves the tree before the drop's turn.
  ((i == last)) && xdo mousemove --window "$wid" 300 "$field_y"
  wait_more 'Python\.open_file \[enter\]' "$opened" "$slow"
  # Both jobs ran: the line and the open.
  wait_lines "$log" 'update_step1 \[leave\]' $((before + 2)) "$slow"
  run_statement "$field_y" "open(r'$work/bound_$i.txt', 'w').write(str('flight' in globals()) + chr(10))"
  wait_line "$work/bound_$i.txt" '^' "$slow"
  [ "$(cat "$work/bound_$i.txt")" = "True" ] ||
    ui_fail "round $i: the drop's open ran before '$line' (flight is unbound afterwards)"
done
# On the chart area: nothing takes it.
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
no_failed_line

app_close
echo "drop order app (${XVFB_SCREEN}): ok"
