#!/usr/bin/env bash
# The context menus of the data tree in ombrix_app on a real X server, with
# examples/flight.csv open, as a new user meets them: "Copy Specific Name" and
# "Copy Generic Name" leave texts that xclip reads back and that find the
# series when run; "Other Functions → Accumulate" adds the new series to the
# tree after its job; "Export Selected To File" (the dialog answering a path)
# writes a .tsv with the selected series' columns; "A·X + B" on the container
# shifts the time axis of the plotted series; with a live source connected,
# "Inspect" is disabled while the copy entries still work.
# Geometry at scale 1: rows 20 pixels apart from y 100 in a tree 300 wide at
# the right; a menu opens at the pointer with its entries 20 pixels apart (a
# separator adds 10), and a submenu that does not fit on the right opens on
# the left. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, OMBRIX_PYTHON and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${OMBRIX_PYTHON:?}"

text_grey=d2d2d2
flight=$OMBRIX_SOURCE_DIR/examples/flight.csv

_ui_tempdir work
printf '%s\n' "$work/selected.csv" >"$work/answers.txt"
# The test reader as a live source of two series, for the last step.
cp "$OMBRIX_BIN/../tests/test_reader_plugin.so" "$work/live_reader.so" || ui_fail "no test reader plug-in"
printf 'live=speed|temp\nlive_block=2\n' >"$work/live_reader.so.cfg"
export APP_PLUGINS="$work/live_reader.so $work/live_reader.so.cfg"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app" --data "$flight"
wait_log 'Main loop is ready to start'
wait_log 'update_step1 \[leave\]'
app_window
W=$WIDTH
H=$HEIGHT
row_y() { echo $((100 + 20 * $1 + 9)); }
row_text() { "$XCAPTURE" --count $(at $((W - 320)) $(($(row_y "$1") - 8))) 260 16 $text_grey 12; }
# Opens the menu of row $1 at x $2 and leaves the pointer on its entry at $3
# pixels below; returns once the frames with the pointer there are drawn (a
# hovered entry opens its submenu).
menu_at() {
  xdo mousemove $(at "$2" "$(row_y "$1")") click 3
  wait_frames
  hover $(($2 + 60)) $(($(row_y "$1") + $3))
}
# The pointer moved to a point of the window, once the frames with it there are drawn.
hover() {
  xdo mousemove $(at "$1" "$2")
  wait_frames
}
# A click where the pointer is, then the pointer off the menus.
choose() {
  xdo click 1
  hover 600 400
}
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
# The panels take their places with an animation after the first frames.
wait_settled
menu_x=$((W - 250))

# Row 1 is the series Airspeed [m/s] of the container flight (row 0).
menu_at 1 $menu_x 17
choose
specific=$(clipboard)
[ "$specific" = "flight.Airspeed__m_s_" ] || ui_fail "Copy Specific Name gave '$specific'"
menu_at 1 $menu_x 37
choose
generic=$(clipboard)
[ "$generic" = "ombrix.find('^Airspeed \\\\[m/s\\\\]\$')" ] || ui_fail "Copy Generic Name gave '$generic'"
cat >"$work/find.py" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import ombrix
flight = ombrix.Container(path=sys.argv[2])
a, b = eval(sys.argv[3]), eval(sys.argv[4])
assert a is b and a.get_full_name() == "Airspeed [m/s]", (a, b)
EOF
"$OMBRIX_PYTHON" "$work/find.py" "$OMBRIX_BIN" "$flight" "$specific" "$generic" ||
  ui_fail "the copied names do not find the series"

# Other Functions (the last submenu) opens on the left; Accumulate is its first entry.
[ "$(row_text 4)" -lt 5 ] || ui_fail "row 4 shows text before Accumulate"
rebuilds=$(count_log 'update_step1 \[leave\]')
menu_at 1 $menu_x 467
hover $((menu_x - 130)) $(($(row_y 1) + 467))
choose
wait_more 'update_step1 \[leave\]' "$rebuilds"
wait_frames
# The new top-level series sorts after flight and its three series.
[ "$(row_text 4)" -ge 20 ] || ui_fail "no row for the accumulated series"

# Airspeed selected, Altitude (row 2) added with Shift; Export opens on the
# left of the menu and its action is under the three fields.
xdo mousemove $(at $menu_x "$(row_y 1)") click 1
shift_click $menu_x "$(row_y 2)"
menu_at 1 $menu_x 88
hover $((menu_x - 211)) $(($(row_y 1) + 169))
choose
wait_log 'on_menu_export_timeseries \[leave\]'
[ -f "$work/selected.tsv" ] || ui_fail "no file $work/selected.tsv"
header=$(head -n 1 "$work/selected.tsv")
case "$header" in
  *"Airspeed [m/s]"*"Altitude [m]"*) ;;
  *) ui_fail "the export's header is '$header'" ;;
esac
case "$header" in *Flaps*) ui_fail "the export holds an unselected series: '$header'" ;; esac

# A double click plots Airspeed; A·X + B with bias 100 on the container shifts
# the chart's time axis, so the page is drawn differently.
double_click ' create_chart \[leave\]' $(at $menu_x "$(row_y 1)")
hover 600 400
# The page shows the plotted series before the first capture.
airspeed_red=b25959
for ((i = 0; i < UI_TIMEOUT * 20; i++)); do
  n=$("$XCAPTURE" --count $(at 40 80) $((W - 420)) $((H - 200)) $airspeed_red 12) || ui_fail "cannot count pixels"
  ((n >= 300)) && break
  sleep 0.05
done
((n >= 300)) || ui_fail "the page shows $n pixels of the plotted series"
wait_frames
capture "$work/before.png"
# A page that changes by itself would show it over these turns.
wait_frames 30
capture "$work/still.png"
menu_at 0 $menu_x 88
xdo mousemove $(at $((menu_x - 191)) $(($(row_y 0) + 123))) click 1
xdo key ctrl+a type 100
axpb=$(count_log 'apply_bias_gain \[leave\]')
hover $((menu_x - 221)) $(($(row_y 0) + 156))
choose
wait_more 'apply_bias_gain \[leave\]' "$axpb"
same_region() {
  "$XCAPTURE" --ppm "$1" "$work/a.ppm" && "$XCAPTURE" --ppm "$2" "$work/b.ppm" || ui_fail "cannot convert captures"
  "$OMBRIX_PYTHON" - "$work/a.ppm" "$work/b.ppm" $(at 40 80) $((W - 420)) $((H - 200)) <<'EOF'
import sys

def region(path, x, y, w, h):
    data = open(path, "rb").read()
    parts = data.split(b"\n", 3)
    width = int(parts[1].split()[0])
    pixels = parts[3]
    return b"".join(pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h))

x, y, w, h = (int(v) for v in sys.argv[3:7])
sys.exit(0 if region(sys.argv[1], x, y, w, h) == region(sys.argv[2], x, y, w, h) else 1)
EOF
}
same_region "$work/before.png" "$work/still.png" || ui_fail "the page changes by itself"
# The shifted page is drawn in the frames after the job.
for ((i = 0; i < UI_TIMEOUT * 4; i++)); do
  capture "$work/after.png"
  same_region "$work/before.png" "$work/after.png" || break
  sleep 0.05
done
same_region "$work/before.png" "$work/after.png" && ui_fail "A·X + B left the page as it was"

# Open Real-Time (right bar, under Open Files and Open Clipboard), the live
# reader chosen in its dialog (m420 wide, left of the tree toggle, 50 below
# it) and CONNECT. The live container sorts after the accumulated series:
# row 5, its series speed row 6.
xdo mousemove $(at $((W - 20)) 171) click 1
wait_settled  # the dialog open and at rest
dialog_x=$((W - 31 - 430))
xdo mousemove $(at $((dialog_x + 60)) 126) click 1
wait_frames
xdo mousemove $(at $((dialog_x + 100)) 357) click 1
wait_log "Opening real-time '.*live_reader.so'"
wait_log 'ombrix Real-Time ## trace ## update_step1 \[leave\]'
wait_frames
# While online Inspect (the third entry) is disabled; copying still works. The
# copy comes after the click on Inspect, so once it is logged that click has
# been handled too.
copies=$(count_log 'on_menu_copy_specific \[leave\]')
menu_at 6 $menu_x 57
choose
menu_at 6 $menu_x 17
choose
wait_more 'on_menu_copy_specific \[leave\]' "$copies"
[ "$(count_log 'on_menu_inspect \[enter\]')" = 0 ] || ui_fail "Inspect ran while online"
case "$(clipboard)" in
  live_reader_*.speed) ;;
  *) ui_fail "Copy Specific Name while online gave '$(clipboard)'" ;;
esac
# Stop Real-Time (where Open Real-Time was): Inspect is there again.
xdo mousemove $(at $((W - 20)) 171) click 1
wait_log 'on_stop_rt \[leave\]'
wait_frames
menu_at 6 $menu_x 57
choose
wait_log 'on_menu_inspect \[leave\]'

app_close
echo "node menus: ok"
