#!/usr/bin/env bash
# A file dropped while the script editor of ombrix_app has the keyboard can be
# undone: two lines typed into the editor, then a script with CRLF line ends
# (written here) dropped on the Python input box (the X drag-and-drop
# protocol). Ctrl+Z gives back the typed text exactly, a second Ctrl+Z undoes
# the last typed line, Ctrl+Y twice brings the file's text back. A file
# dropped on the tree while the editor has the keyboard opens as data and
# leaves the editor's text and history as they were. Every text is read back
# through the editor's Save File As (preset dialog answers).
# Geometry at scale 1 in the window's first size: the Editor button at the
# top of the left bar, the ribbon's row from 18 % of the width (Save File As
# its fourth button), the input field 52 above the bottom.
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and XDND_DROP.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${XDND_DROP:?}"

slow=120
_ui_tempdir work
printf 'import math\r\nprint(math.pi)\r\n' >"$work/dropped.py"
cp "$OMBRIX_SOURCE_DIR/examples/flight.csv" "$work/flight.csv" || ui_fail "cannot copy flight.csv"
saves=(dropped undone typed redone tree_dropped tree_undone)
for s in "${saves[@]}"; do printf '%s\n' "$work/$s.out.py"; done >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
# The dropped file's text as the editor reads it: every line ends with LF.
file_text=$'import math\nprint(math.pi)\n'

input_app_start
tree_x=$((WIDTH - 250))

click() {
  xdo mousemove $(at "$1" "$2") click 1
  wait_frames
}
# A click into the editor gives it the keyboard (and moves only its cursor).
focus_editor() { click 400 300; }
# The editor's text through Save File As into the next answer's file, which
# must then hold $2 exactly; the editor gets the keyboard back.
expect_text() {
  local file=$work/$1.out.py saved got
  saved=$(count_log 'Ribbon\.on_editor_file_save_as \[leave\]')
  click 399 30
  wait_more 'Ribbon\.on_editor_file_save_as \[leave\]' "$saved" "$slow"
  [ -f "$file" ] || ui_fail "$1: Save File As wrote no file"
  got=$(cat "$file"; printf x)
  got=${got%x}
  [ "$got" = "$2" ] || ui_fail "$1: the editor holds $(printf '%q' "$got"), expected $(printf '%q' "$2")"
  focus_editor
}
drop_at() {
  "$XDND_DROP" "$wid" $(at "$1" "$2") "$3" >/dev/null || ui_fail "the drop of $3 was refused"
}

click 20 71  # Editor
focus_editor
xdo type --delay 20 'x = 6 * 7'
xdo key Return
xdo type --delay 20 'x'
typed=$'x = 6 * 7\nx'

# On the input box, while the editor has the keyboard: the editor takes it.
xdo mousemove $(at 300 "$field_y")
wait_frames
drop_at 300 "$field_y" "$work/dropped.py"
expect_text dropped "$file_text"
xdo key ctrl+z
expect_text undone "$typed"
xdo key ctrl+z
expect_text typed $'x = 6 * 7\n'
xdo key ctrl+y ctrl+y
expect_text redone "$file_text"

# On the tree, while the editor has the keyboard: the tree opens it.
xdo mousemove $(at "$tree_x" 300)
wait_frames
opened=$(count_log 'Python\.open_file \[enter\]')
updates=$(count_log 'update_step1 \[leave\]')
drop_at "$tree_x" 300 "$work/flight.csv"
wait_more 'Python\.open_file \[enter\]' "$opened" "$slow"
wait_more 'update_step1 \[leave\]' "$updates" "$slow"
expect_text tree_dropped "$file_text"
# The tree's drop made no step of the editor's history.
xdo key ctrl+z
expect_text tree_undone "$typed"

log=$(log_file)
if grep -q 'Nothing took the dropped file' "$log"; then ui_fail "a drop was taken by nothing"; fi
app_close
echo "editor drop app: ok"
