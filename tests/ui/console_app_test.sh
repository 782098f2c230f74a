#!/usr/bin/env bash
# ombrix_app on a real X server, used as a new user would: print(1+1) typed in
# the Python input box while the editor is shown marks the Output button and
# puts 2 on the console; an error shows its traceback; a line typed in the script
# editor runs with F5; "Run Python File" (answered by preset dialog answers)
# runs a script. The console is read back from the clipboard (Ctrl+A, Ctrl+C
# in its text box, then xclip). Needs OMBRIX_BIN and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}"

xvfb_start
_ui_tempdir work
printf 'print("from a file", 6 * 7)\n' >"$work/chosen script.py"
printf '%s\n' "$work/chosen script.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS="$work/answers.txt"
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]'
WID=$(xdotool search --sync --name '^ombrix ' | head -n 1)
[ -n "$WID" ] || ui_fail "no window"
wid=$WID
# The panels take their places with an animation after the first frames.
wait_settled
eval "$(xdotool getwindowgeometry --shell "$WID")"  # X Y WIDTH HEIGHT

# The layout of the workspace at 96 DPI: header 60, status bar 35, the Editor
# and Output buttons at the top of the left bar, the input panel (70, 8 below
# the centre) at the bottom with its button row over the field.
editor_x=20
editor_y=71
output_y=93
first_line_y=92
field_y=$((HEIGHT - 52))
run_file_y=$((HEIGHT - 78))
# A click, returning once the frames after it are drawn.
click() {
  xdo mousemove --window "$WID" "$1" "$2" click 1
  wait_frames
}
press() { xdo key "$1"; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
# Waits until the command "$@" succeeds.
wait_until() {
  for ((i = 0; i < UI_TIMEOUT * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  ui_fail "never true: $*"
}
# The console's text: shown, clicked, all selected and copied.
copy_console() {
  click "$editor_x" "$output_y"
  click 600 "$first_line_y"
  printf '' | xclip -i -selection clipboard
  press ctrl+a
  press ctrl+c
  wait_until clipboard_filled
  clipboard
}
clipboard_filled() { [ -n "$(clipboard)" ]; }
# The badge glyph hangs from the button's centre to its bottom right.
mark() { pixel $((X + 27)) $((Y + 100)); }
marked() { [ "$(mark)" != "$unmarked" ]; }
unmarked_again() { [ "$(mark)" = "$unmarked" ]; }

# 1. A line in the input box while the editor is shown.
click "$editor_x" "$editor_y"
unmarked=$(mark)
click 300 "$field_y"
xdo type --delay 20 'print(1+1)'
stdout=$(count_log 'append_stdout \[leave\]')
press Return
wait_more 'append_stdout \[leave\]' "$stdout"
# The Output button's mark; gone once the console shows.
wait_until marked
text=$(copy_console)
printf '%s\n' "$text" | grep -qx '2' || ui_fail "the console does not show 2: '$text'"
wait_until unmarked_again

# 2. An error: its traceback reaches the console.
click 300 "$field_y"
xdo type --delay 20 '1/0'
stderr=$(count_log 'append_stderr \[leave\]')
press Return
wait_more 'append_stderr \[leave\]' "$stderr"
text=$(copy_console)
printf '%s\n' "$text" | grep -q '^Traceback (most recent call last):' || ui_fail "no traceback: '$text'"
printf '%s\n' "$text" | grep -q '^ZeroDivisionError: division by zero' || ui_fail "no error line: '$text'"

# 3. The history: Up brings the last line back.
click 300 "$field_y"
stdout=$(count_log 'append_stdout \[leave\]')
press Up
press Up
press Return
wait_more 'append_stdout \[leave\]' "$stdout"
text=$(copy_console)
[ "$(printf '%s\n' "$text" | grep -cx '2')" -eq 2 ] || ui_fail "Up Up Enter did not run print(1+1) again: '$text'"

# 4. The script editor: a typed line runs with F5.
click "$editor_x" "$editor_y"
click 400 300
xdo type --delay 20 'print("from the editor")'
stdout=$(count_log 'append_stdout \[leave\]')
press F5
wait_more 'append_stdout \[leave\]' "$stdout"
text=$(copy_console)
printf '%s\n' "$text" | grep -qx 'from the editor' || ui_fail "F5 did not run the editor: '$text'"

# 5. Run Python File, answered with the prepared script.
click 59 "$run_file_y"
wait_log 'ombrix File-1 ## trace ## run_file \[leave\]'
text=$(copy_console)
printf '%s\n' "$text" | grep -qx 'from a file 42' || ui_fail "Run Python File did not run the script: '$text'"

app_close
echo "console app: ok"
