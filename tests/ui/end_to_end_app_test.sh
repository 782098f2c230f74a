#!/usr/bin/env bash
# ombrix_app end to end, as a user works with it: a CSV written here (quotes
# in its name and in a series' name) opens through the Open Files button (the
# dialog answers from a file); a double
# click on its first series makes a line chart, and the two other series,
# picked with click and Shift+click, are dragged from the tree onto that
# chart; a left drag across the chart zooms the time axis and the ribbon's
# INITIAL and FINAL fields follow; the page goes to a PDF, a PNG and the
# clipboard through the image export dialog, and the workspace to a script
# through the script export dialog. That script, run again by a plain Python
# in module mode, saves its page to a PDF with the same page count and tick
# labels as the window's.
# Geometry at scale 1 in a 1600 x 900 window: margins 40, ribbon 60, tree rows
# 20 apart from y 100, the ribbon's row from 18 % of the width.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${PYTHON:?}"

series_red=b25959
series_blue=5959b2
series_green=468c46
dialog_bg=121212  # an open export dialog's own background
chosen_row=333333  # the chosen row of one of its lists

_ui_tempdir work
# 200 s at 10 Hz: a sine, a ramp and a cosine; tree order is byte order. The
# file's and a series' names hold quotes, which the script must carry safely.
csv="$work/signals \"it's\" 1.csv"
"$PYTHON" - "$csv" <<'PY' || ui_fail "cannot write the CSV"
import math, sys
with open(sys.argv[1], "w") as f:
    f.write("Time;Pressure [bar];Speed [m/s];Temperature 'C'\n")
    for i in range(2001):
        t = i / 10
        f.write(f"{t:.1f};{5 + 2 * math.sin(t / 10):.4f};{20 + t / 10:.4f};{15 + 3 * math.cos(t / 7):.4f}\n")
PY
printf '%s\n' "$csv" "$work/window.pdf" "$work/window.png" "$work/workspace.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt

chord() { xdo key --window "$wid" "$1"; }
# A click at a point of the window, returning once the frames after it are drawn.
click() {
  xdo mousemove $(at "$1" "$2") click 1
  wait_frames
}
# The pointer parked over the tree's empty part, so that no tooltip or hover
# covers what a capture probes.
park() {
  xdo mousemove $(at $((WIDTH - 250)) 450)
  wait_frames
}
# Waits until the pixel at a point of the window is (or, with "not", is not) the colour.
window_pixel() {
  local x=$1 y=$2 colour=$3 negate=${4:-} i got
  for ((i = 0; i < UI_TIMEOUT * 10; i++)); do
    got=$(pixel $(at "$x" "$y")) || ui_fail "cannot read the pixel at ($x, $y)"
    if [ -z "$negate" ] && [ "$got" = "$colour" ]; then return 0; fi
    if [ -n "$negate" ] && [ "$got" != "$colour" ]; then return 0; fi
    sleep 0.1
  done
  ui_fail "the pixel at ($x, $y) is $got (waited for ${negate:+not }$colour)"
}
# Pixels of a colour in the page area of a capture.
page_count() {
  "$XCAPTURE" --count $(at 40 80) $((WIDTH - 420)) $((HEIGHT - 185)) "$1" 12 "$2" ||
    ui_fail "cannot count pixels of $1"
}
# Captures the screen into $1 until the page shows at least 300 pixels of each
# colour after it.
wait_colours() {
  local file=$1 i colour n
  shift
  for ((i = 0; i < UI_TIMEOUT * 2; i++)); do
    capture "$file"
    for colour in "$@"; do
      n=$(page_count "$colour" "$file")
      ((n >= 300)) || { sleep 0.25 && continue 2; }
    done
    return 0
  done
  ui_fail "the page shows $n pixels of $colour"
}
no_traceback() {
  if grep -q 'Traceback' "$log"; then ui_fail "a job failed: $(grep -A5 'Traceback' "$log")"; fi
}

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' 60
log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
app_window
# The panels take their places with an animation after the first frames.
wait_settled

# 1. Open Files, under Hide Tree on the right bar.
click $((WIDTH - 20)) 124
wait_log "Opening file '.*/signals \"it's\" 1\.csv'"
wait_log 'update_step1 \[leave\]' 30
no_traceback

# 2. A double click on Pressure makes the chart; Speed and Temperature are
# picked and dragged onto it.
row_y() { echo $((100 + 20 * $1 + 9)); }
tree_x=$((WIDTH - 250))
double_click ' create_chart \[leave\]' $(at "$tree_x" "$(row_y 1)")
park
wait_colours "$work/first.png" $series_red
for colour in $series_blue $series_green; do
  n=$(page_count $colour "$work/first.png")
  ((n < 20)) || ui_fail "the page shows $n pixels of $colour before the drop"
done
click "$tree_x" 450  # beside the rows: the selection is cleared
click "$tree_x" "$(row_y 2)"
shift_click "$tree_x" "$(row_y 3)"
drops=$(count_log 'accept_drop \[leave\]')
# The drag starts on Speed: a press on Temperature right after its Shift+click
# would make a double click. The window queues the press where it happened;
# the chart takes the payload in a frame with the button still held over it,
# before the release.
xdo mousemove $(at "$tree_x" "$(row_y 2)")
xdo mousedown 1
for x in $((tree_x - 30)) $((tree_x - 120)) $((WIDTH - 500)) 900 700 600; do
  xdo mousemove $(at "$x" 400)
done
wait_frames
xdo mouseup 1
wait_more 'accept_drop \[leave\]' "$drops"
park
wait_colours "$work/plotted.png" $series_red $series_blue $series_green

# 3. A left drag across the chart from x 400 to 900 zooms (the plot spans
# about 55 to 1245 for 0 to 200 s); the ribbon's fields follow the time view.
zooms=$(count_log 'Ribbon\.on_time_value_changed \[leave\]')
xdo mousemove $(at 400 400)
xdo mousedown 1
for x in 420 500 600 700 800 900; do
  xdo mousemove $(at "$x" 400)
done
wait_frames
xdo mouseup 1
wait_more 'Ribbon\.on_time_value_changed \[leave\]' "$zooms"
# Waits until the clipboard holds a text other than $1 and prints it.
field_text() {
  local i text=""
  for ((i = 0; i < UI_TIMEOUT * 10; i++)); do
    text=$(xclip -selection clipboard -o 2>/dev/null)
    [ -n "$text" ] && [ "$text" != "$1" ] && break
    sleep 0.1
  done
  [ -n "$text" ] && [ "$text" != "$1" ] || ui_fail "no field text on the clipboard (last '$text')"
  printf '%s' "$text"
}
copy_field() {
  click "$1" 30
  chord ctrl+a
  chord ctrl+c
}
# Each field's text, copied with Ctrl+A and Ctrl+C, left again with Escape.
initial_x=$((WIDTH * 18 / 100 + 198))
copy_field "$initial_x"
initial=$(field_text "")
chord Escape
copy_field $((initial_x + 183))
final=$(field_text "$initial")
chord Escape
echo "time fields after the zoom: $initial .. $final"
"$PYTHON" -c '
import sys
a, b = float(sys.argv[1]), float(sys.argv[2])
sys.exit(0 if 50 <= a <= 66 and 134 <= b <= 150 else 1)' "$initial" "$final" ||
  ui_fail "the time fields read '$initial' and '$final' after zooming to about 58 .. 142"

# 4. Export to Image File: PDF (the dialog's first choice), PNG, clipboard.
image_export() {  # TARGET_ROW_Y PATHED
  local saves
  saves=$(count_log 'on_export \[leave\]')
  click 340 30
  window_pixel 540 280 $dialog_bg
  wait_settled  # the dialog open and at rest
  click 330 "$1"
  # The chosen row shows as chosen once the pointer has left it.
  xdo mousemove $(at 540 280)
  window_pixel 415 "$1" $chosen_row
  if [ "$2" = 1 ]; then
    local dialogs
    dialogs=$(count_log 'on_dialog \[leave\]')
    click 689 255
    wait_more 'on_dialog \[leave\]' "$dialogs"
    wait_frames
  fi
  click 386 336
  wait_more 'on_export \[leave\]' "$saves" 60
  window_pixel 540 280 $dialog_bg not
}
image_export 70 1
wait_log "Saved to .*/window\.pdf\."
image_export 89 1
wait_log "Saved to .*/window\.png\."
image_export 48 0
wait_log 'Saved to clipboard\.'
no_traceback

pages=$(pdfinfo "$work/window.pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = 1 ] || ui_fail "the window's PDF has '$pages' pages"
pdftotext "$work/window.pdf" "$work/window.txt" || ui_fail "pdftotext cannot read the window's PDF"
for name in 'Pressure \[bar\]' 'Speed \[m/s\]' "Temperature 'C'"; do
  grep -q "$name" "$work/window.txt" || ui_fail "the PDF does not name $name"
done

# The PNG: A4 portrait in pixels, the three series drawn.
size=$("$PYTHON" -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
print("%dx%d" % struct.unpack(">II", data[16:24]))' "$work/window.png") || ui_fail "window.png is not a PNG"
[ "$size" = 840x1188 ] || ui_fail "window.png is $size"
for colour in $series_red $series_blue $series_green; do
  n=$("$XCAPTURE" --count 0 0 840 1188 $colour 12 "$work/window.png") || ui_fail "cannot probe window.png"
  ((n >= 300)) || ui_fail "window.png shows $n pixels of $colour"
done

# The clipboard offers the page as a PNG image with the series on it (xclip
# takes the selection over from the field's text a moment after the save).
for ((i = 0; i < UI_TIMEOUT * 10; i++)); do
  targets=$(xclip -selection clipboard -t TARGETS -o 2>/dev/null)
  grep -qx 'image/png' <<<"$targets" && break
  sleep 0.1
done
grep -qx 'image/png' <<<"$targets" || ui_fail "the clipboard offers: $targets"
xclip -selection clipboard -t image/png -o >"$work/clipboard.png" || ui_fail "cannot paste the image"
n=$("$XCAPTURE" --count 0 0 4000 4000 $series_blue 12 "$work/clipboard.png") || ui_fail "the clipboard image is not a PNG"
((n >= 300)) || ui_fail "the clipboard image shows $n pixels of $series_blue"

# 5. Export to Python Script, all switches on (all pages, details, backup).
click 373 30
window_pixel 540 280 $dialog_bg
wait_settled  # the dialog open and at rest
dialogs=$(count_log 'on_dialog \[leave\]')
click 1079 171
wait_more 'on_dialog \[leave\]' "$dialogs"
wait_frames
click 386 277
wait_log "Saved to .*/workspace\.py\."
no_traceback
# The script names the CSV and the three series and holds the zoomed view,
# the one the ribbon's fields show.
"$PYTHON" - "$work/workspace.py" "$csv" "$initial" "$final" <<'PY' || ui_fail "the workspace script"
import ast, sys
path, csv, initial, final = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
tree = ast.parse(open(path, encoding="utf-8").read())
calls = [n for n in ast.walk(tree) if isinstance(n, ast.Call) and isinstance(n.func, ast.Attribute)]
def args(name):
    return [c for c in calls if c.func.attr == name]
assert [ast.literal_eval(k.value) for c in args("Container") for k in c.keywords if k.arg == "path"] == [csv]
# Each series by its place in the container the script opens, with no label
# (none was given).
opened = [n.targets[0].id for n in ast.walk(tree) if isinstance(n, ast.Assign) and n.value in args("Container")]
objs = sorted(ast.unparse(k.value) for c in args("plot") for k in c.keywords if k.arg == "obj")
assert objs == [f"{opened[0]}.{m}" for m in ("Pressure__bar_", "Speed__m_s_", "Temperature__C_")], (opened, objs)
assert not [k for c in args("plot") for k in c.keywords if k.arg == "name"]
limits = [[ast.literal_eval(a) for a in c.args[1:]] for c in args("set") if ast.literal_eval(c.args[0]) == "timelimits"]
assert len(limits) == 1, limits
start, end = limits[0]
assert abs(start - initial) <= 1 and abs(end - final) <= 1, (limits, initial, final)
PY

# The script, with one line that saves its page on A4 (the dialog's paper)
# added at its end, run by a plain Python in module mode: a PDF with the same
# page count and tick labels.
mkdir -p "$work/module-home"
cp "$work/workspace.py" "$work/module_run.py"
"$PYTHON" -c 'import sys; open(sys.argv[1], "a").write("ombrix.save(%r, size=\"a4\")\n" % sys.argv[2])' \
  "$work/module_run.py" "$work/module.pdf" || ui_fail "cannot add the save line"
HOME="$work/module-home" PYTHONPATH="$OMBRIX_BIN" DISPLAY= "$PYTHON" "$work/module_run.py" >"$work/module.txt" 2>&1 ||
  ui_fail "module mode: $(cat "$work/module.txt")"
[ -s "$work/module.pdf" ] || ui_fail "module mode wrote no PDF: $(cat "$work/module.txt")"
pages=$(pdfinfo "$work/module.pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = 1 ] || ui_fail "the module's PDF has '$pages' pages"
pdftotext "$work/module.pdf" "$work/module_pdf.txt" || ui_fail "pdftotext cannot read the module's PDF"
# Tick labels: the words that read as numbers, in order.
labels() {
  "$PYTHON" -c '
import re, sys
words = open(sys.argv[1], encoding="utf-8").read().split()
print(" ".join(w for w in words if re.fullmatch(r"[-\u2212]?[0-9]+([.][0-9]+)?", w)))' "$1" || ui_fail "cannot read $1"
}
window_labels=$(labels "$work/window.txt")
module_labels=$(labels "$work/module_pdf.txt")
echo "tick labels: $window_labels"
[ "$(wc -w <<<"$window_labels")" -ge 8 ] || ui_fail "the window's PDF has too few tick labels: $window_labels"
# The x labels are those of the zoomed view: the largest reaches past 100 s
# (the y labels stay below 40) and not past its end.
"$PYTHON" -c 'import sys; top = max(map(float, sys.argv[1].split())); sys.exit(0 if 100 < top <= float(sys.argv[2]) else 1)' \
  "$window_labels" "$final" || ui_fail "the PDF's labels '$window_labels' are not those of the view up to $final"
[ "$window_labels" = "$module_labels" ] ||
  ui_fail "tick labels differ: window '$window_labels', module '$module_labels'"

# No error on the way; an unset unpack table is logged on every open, as meant.
errors=$(grep '## error ##' "$log" | grep -v 'cannot get file time')
[ -z "$errors" ] || ui_fail "errors in the log: $errors"
app_close
echo "end to end: ok"
