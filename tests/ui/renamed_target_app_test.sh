#!/usr/bin/env bash
# The export dialogs of ombrix_app replace a file only after the save dialog
# asked about that file. Preset dialog answers stand for the user: choosing
# the existing notes.txt for the script export while notes.py exists opens
# the save dialog again proposing notes.py, and cancelling there keeps PATH as
# it was typed (kept.py), which SAVE then writes; notes.py stays as it was.
# The same for the name report typed in the dialog while report.py exists,
# and in the image export for notes.txt while notes.pdf exists.
# Geometry at scale 1 in the window's first size, as the end-to-end test.
# Needs OMBRIX_BIN and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"

slow=120
dialog_bg=121212

_ui_tempdir work
for name in notes.txt notes.py report.py notes.pdf; do
  printf '# my %s, keep me\n' "$name" >"$work/$name"
done
printf '%s\n' "$work/notes.txt" cancel "$work/report" cancel "$work/notes.txt" cancel >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt

click() {
  xdo mousemove $(at "$1" "$2") click 1
  wait_frames
}
# The field at ($1, $2) clicked and $3 typed into it.
type_path() {
  click "$1" "$2"
  xdo type --delay 10 "$3"
  wait_frames
}
# Select File at ($1, $2); returns once its dialogs are over.
select_file() {
  local dialogs
  dialogs=$(count_log 'on_dialog \[leave\]')
  click "$1" "$2"
  wait_more 'on_dialog \[leave\]' "$dialogs"
  wait_frames
}
# The save dialogs since the export opened proposed exactly these names.
proposed() {
  local got want
  got=$(grep -E 'Save dialog \(preset answer\) proposing' "$log" | tail -n +$((1 + $1)) |
    sed -E "s/.* proposing '(.*)'$/\1/" | grep -F "$work/" || true)
  shift
  want=$(printf '%s\n' "$@")
  [ "$got" = "$want" ] || ui_fail "the save dialog proposed:
$got
expected:
$want"
}
unchanged() {
  local name
  for name in notes.txt notes.py report.py notes.pdf; do
    [ "$(cat "$work/$name")" = "# my $name, keep me" ] || ui_fail "$name was changed: $(head -c 200 "$work/$name")"
  done
  [ ! -e "$work/report" ] || ui_fail "a file named report was written"
}

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app" --data "$OMBRIX_BIN/examples/flight.csv"
wait_log 'Main loop is ready to start' "$slow"
wait_log 'ombrix Text-1 ## trace ## update_step1 \[leave\]' "$slow"
log=$(log_file)
app_window
wait_settled
run_statement $((HEIGHT - 52)) "ombrix.plot(id=0x21, obj=[s for s in vars(flight).values()][0])"
wait_log ' create_chart \[leave\]' "$slow"
wait_settled

# One export: the ribbon's button at ($1, 30), PATH at ($2, $3) typed as
# kept.$4, Select File at ($5, $3) pressed once per proposal expected (each
# cancelled when the dialog asks again about the file the extension names),
# then SAVE at (386, $6), which writes kept.$4.
export_through() {
  local button=$1 field_x=$2 row=$3 ext=$4 select_x=$5 save_y=$6 asked
  shift 6
  asked=$(grep -c 'Save dialog (preset answer)' "$log")
  click "$button" 30
  wait_pixel $(at 540 280) "$dialog_bg"
  wait_settled
  type_path "$field_x" "$row" "$work/kept.$ext"
  for _ in "$@"; do select_file "$select_x" "$row"; done
  proposed "$asked" "$@"
  unchanged
  click 386 "$save_y"
  wait_log "Saved to $work/kept\.$ext\." "$slow"
  unchanged
}

# Export to Python Script: notes.txt, then the typed name report.
export_through 373 700 171 py 1079 277 "$work/notes.py" "$work/report.py"
# Export to Image File, PDF: notes.txt while notes.pdf exists.
export_through 340 500 255 pdf 689 336 "$work/notes.pdf"
app_close
echo "renamed target app: ok"
