#!/usr/bin/env bash
# The data workspace after opening examples/flight.csv, in both themes, into
# $SHOTS_DIR/workspace_<theme>_<step>.png:
#   1 plotted: the tree with the container's series, one series in the preview,
#     a page with two series on a line chart (Shift+click, then Shift+double
#     click), the time bar;
#   2 filter: the filter row open with "alt" typed;
#   3 hidden: the tree and the Python input hidden.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)

for theme in 0 1; do
  app_start_theme "$theme" "$OMBRIX_BIN/ombrix_app" --data "$root/examples/flight.csv"
  wait_log 'update_step1 \[leave\]'
  app_window
  row_y() { echo $((100 + 20 * $1 + 9)); }
  # The panels take their places with an animation after the first frames.
  wait_settled
  xdo mousemove $(at $((WIDTH - 250)) "$(row_y 1)") click 1
  xdo keydown shift
  xdo mousemove $(at $((WIDTH - 250)) "$(row_y 2)") click --repeat 2 --delay 80 1
  xdo keyup shift
  wait_log ' create_chart \[leave\]'
  xdo mousemove $(at 600 400)
  capture_settled "$SHOTS_DIR/workspace_${theme}_1_plotted.png"

  # The Filter button, first in the tree's toolbar; the field takes the keys.
  xdo mousemove $(at $((WIDTH - 340 + 8 + 8 + 15)) $((60 + 8 + 15))) click 1
  # The field takes the keyboard once it is drawn, in the frames after the click.
  wait_frames
  xdo type --delay 60 alt
  xdo mousemove $(at 600 400)
  # The turns that take the three keys, a frame or two each.
  wait_frames 12
  capture_settled "$SHOTS_DIR/workspace_${theme}_2_filter.png"

  xdo mousemove $(at $((WIDTH - 20)) 75) click 1
  xdo mousemove $(at 20 $((HEIGHT - 35 - 15))) click 1
  xdo mousemove $(at 600 400)
  capture_settled "$SHOTS_DIR/workspace_${theme}_3_hidden.png"

  app_close
done
