#!/usr/bin/env bash
# The data workspace of ombrix_app on a real X server, as a new user meets it:
# the tree, preview and input panels hide and show again with their animation;
# the tree's resizer follows the pointer and stops at its clamp beyond the
# window's edge; examples/flight.csv dropped on the tree from a file manager
# (the X drag-and-drop protocol) opens as a container; a click on a series
# shows it in the preview, a double click plots it on a line chart, and two
# rows picked with Shift+click and dragged onto the chart are plotted there.
# Geometry at scale 1: margins 40, ribbon 60, status bar 35, tree 300 wide,
# preview 180 and input 70 high, panels inset by 8. Needs OMBRIX_BIN,
# OMBRIX_SOURCE_DIR, XCAPTURE and XDND_DROP.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XDND_DROP:?}"

window_bg=121212
panel_bg=1c1c1c
series_red=b25959

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
app_window
W=$WIDTH
H=$HEIGHT
# A click, then the pointer parked over the centre so that no tooltip covers a
# probe; returns once the panels' 350 ms animation has ended (until then a
# toggle still shows, and answers, as it was).
click_at() {
  xdo mousemove $(at "$1" "$2") click 1
  xdo mousemove $(at 600 400)
  wait_settled
}
# Waits until the pixel shows the colour: panels move with a 350 ms animation.
probe() { wait_pixel $(at "$1" "$2") "$3" 4; }
count() { pixel_count=$("$XCAPTURE" --count $(at "$1" "$2") "$3" "$4" "$5" 12) || ui_fail "cannot count pixels"; }
# Waits until the rectangle X Y W H shows at least N pixels of the colour; the
# last count stays in pixel_count.
count_reaches() {
  local i
  for ((i = 0; i < UI_TIMEOUT * 20; i++)); do
    count "$1" "$2" "$3" "$4" "$5"
    ((pixel_count >= $6)) && return 0
    sleep 0.05
  done
  return 1
}

tree_left=$((W - 340))
# The gaps between the centre and the tree, the tree and the preview, the
# centre and the input show the window behind them.
probe $((tree_left + 3)) 66 $window_bg
probe $((W - 200)) $((H - 35 - 180 + 3)) $window_bg
probe 45 $((H - 105 + 3)) $window_bg

# Hide Tree (top of the right bar): the centre's time bar runs on to the right
# bar, over where the tree and the preview were.
click_at $((W - 20)) 75
probe $((tree_left + 3)) 66 $panel_bg
probe $((W - 200)) 66 $panel_bg
click_at $((W - 20)) 75
probe $((tree_left + 3)) 66 $window_bg

# Hide Preview (bottom of the right bar): the tree runs down to the status bar.
click_at $((W - 20)) $((H - 35 - 15))
probe $((W - 200)) $((H - 35 - 180 + 3)) $panel_bg
click_at $((W - 20)) $((H - 35 - 15))
probe $((W - 200)) $((H - 35 - 180 + 3)) $window_bg

# Hide Python Input (bottom of the left bar): the page runs down to the status bar.
click_at 20 $((H - 35 - 15))
probe 45 $((H - 105 + 3)) $panel_bg
click_at 20 $((H - 35 - 15))
probe 45 $((H - 105 + 3)) $window_bg

# The resizer at the tree's left edge, dragged past the window's left edge:
# the tree stops where it leaves the centre 180 pixels.
# The window queues the press where it happened; the resizer follows the
# pointer wherever it is while the button is held.
xdo mousemove $(at $((tree_left + 4)) 300)
xdo mousedown 1
for x in 1000 600 200 -100; do
  xdo mousemove $(at $x 300)
done
probe $((40 + 180 + 3)) 66 $window_bg
probe $((40 + 180 - 10)) 66 $panel_bg
xdo mousemove $(at "$tree_left" 300)
wait_frames
xdo mouseup 1
probe $((tree_left + 3)) 66 $window_bg

# A file dropped on the tree opens as data.
xdo mousemove $(at $((W - 250)) 300)
wait_frames
"$XDND_DROP" "$wid" $(at $((W - 250)) 300) "$OMBRIX_SOURCE_DIR/examples/flight.csv" >/dev/null ||
  ui_fail "the drop was refused"
wait_log 'Python\.open_file \[enter\]'
wait_log 'update_step1 \[leave\]'
wait_frames

# Rows are 20 pixels apart from y 100: flight, then its series in byte order
# (Airspeed, Altitude, Flaps). A click shows the series in the preview.
row_y() { echo $((100 + 20 * $1 + 9)); }
count $((W - 332)) $((H - 35 - 172)) 292 172 $series_red
[ "$pixel_count" -lt 20 ] || ui_fail "the preview shows a series before any click ($pixel_count pixels)"
xdo mousemove $(at $((W - 250)) "$(row_y 1)") click 1
count_reaches $((W - 332)) $((H - 35 - 172)) 292 172 $series_red 100 || ui_fail "the preview does not show the clicked series ($pixel_count pixels)"

# A double click plots it on a line chart of the page.
count 40 80 $((W - 380)) $((H - 105 - 80)) $series_red
[ "$pixel_count" -lt 20 ] || ui_fail "the page shows a series before the double click ($pixel_count pixels)"
double_click ' create_chart \[leave\]' $(at $((W - 250)) "$(row_y 1)")
count_reaches 40 80 $((W - 380)) $((H - 105 - 80)) $series_red 300 || ui_fail "the page does not show the series ($pixel_count pixels)"

# A click beside the rows clears the selection; Shift+click picks Altitude
# and Flaps, and dragging them onto the chart plots both.
series_blue=5959b2
series_green=468c46
for colour in $series_blue $series_green; do
  count 40 80 $((W - 380)) $((H - 105 - 80)) $colour
  [ "$pixel_count" -lt 20 ] || ui_fail "the page shows $colour before the drag ($pixel_count pixels)"
done
click_at $((W - 250)) 400
for row in 2 3; do
  shift_click $((W - 250)) "$(row_y $row)"
done
# The drag starts on Altitude: a press on Flaps right after its Shift+click
# would make a double click. The chart takes the payload in a frame with the
# button still held over it, before the release.
xdo mousemove $(at $((W - 250)) "$(row_y 2)")
xdo mousedown 1
for x in $((W - 300)) $((W - 500)) 700 600; do
  xdo mousemove $(at $x 400)
done
wait_frames
xdo mouseup 1
count_reaches 40 80 $((W - 380)) $((H - 105 - 80)) $series_blue 300 ||
  ui_fail "the page does not show the dragged Altitude ($pixel_count pixels)"
count_reaches 40 80 $((W - 380)) $((H - 105 - 80)) $series_green 300 || ui_fail "the page does not show the dragged Flaps ($pixel_count pixels)"

app_close
echo "workspace window: ok"
