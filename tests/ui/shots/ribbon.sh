#!/usr/bin/env bash
# The ribbon of the data workspace in both themes, into
# $SHOTS_DIR/ribbon_<theme>_<step>.png:
#   1 page: a plotted page with its time fields;
#   2 format: the time-format popup open;
#   3 editor and 4 console: the ribbons of the two other views;
#   5 tooltips: the tooltip of Open Files;
#   6 narrow: a window too narrow for the page tab, with its overflow mark.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)

for theme in 0 1; do
  app_start_theme "$theme" "$OMBRIX_BIN/ombrix_app" --data "$root/examples/flight.csv"
  wait_log 'update_step1 \[leave\]'
  app_window
  # The panels take their places with an animation after the first frames.
  wait_settled
  double_click ' create_chart \[leave\]' $(at $((WIDTH - 250)) $((100 + 20 + 9)))
  xdo mousemove $(at 600 400)
  capture_settled "$SHOTS_DIR/ribbon_${theme}_1_page.png"

  # Setup Time Format follows the two 180-pixel time fields.
  xdo mousemove $(at $((WIDTH * 18 / 100 + 111 + 2 * 183 + 12)) 30) click 1
  capture_settled "$SHOTS_DIR/ribbon_${theme}_2_format.png"
  xdo key Escape

  # Editor and Output head the left bar.
  xdo mousemove $(at 20 $((60 + 11))) click 1
  xdo mousemove $(at 600 400)
  capture_settled "$SHOTS_DIR/ribbon_${theme}_3_editor.png"
  xdo mousemove $(at 20 $((60 + 22 + 11))) click 1
  xdo mousemove $(at 600 400)
  capture_settled "$SHOTS_DIR/ribbon_${theme}_4_console.png"

  # Open Files, under the tree toggle of the right bar: its tooltip shows while
  # the pointer is over it.
  xdo mousemove $(at $((WIDTH - 20)) $((60 + 30 + 18 + 11)))
  capture_settled "$SHOTS_DIR/ribbon_${theme}_5_tooltip.png"

  # Back to the page, in a narrow window.
  xdo mousemove $(at 20 $((60 + 44 + 11))) click 1
  xdo windowsize "$wid" 900 700
  xdo mousemove $(at 400 400)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  capture_settled "$SHOTS_DIR/ribbon_${theme}_6_narrow.png"

  app_close
done
