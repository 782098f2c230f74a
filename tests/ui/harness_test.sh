#!/usr/bin/env bash
# The window-test harness on a real X server: a window of a known colour is
# found by pixel probes, a click sent with xdotool repaints it, lines are
# awaited in the program's output and log, and a captured PNG holds the same
# pixels as the screen. Needs XCAPTURE, XCOLOUR_WINDOW, OMBRIX_BIN and PYTHON.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${XCOLOUR_WINDOW:?}" "${OMBRIX_BIN:?}" "${PYTHON:?}"

xvfb_start 144
[ "$(xrdb -query | sed -n 's/^Xft\.dpi:[[:space:]]*//p')" = 144 ] || ui_fail "Xft.dpi is not 144"
[ "$(xdotool getdisplaygeometry)" = "1920 1080" ] || ui_fail "the screen is not 1920x1080"

# Probes: inside, on the last pixel of the window and just outside it.
app_start "$XCOLOUR_WINDOW" 100 200 300 150 3366cc cc6633
wait_line "$APP_OUT" '^mapped$'
expect_pixel 100 200 3366cc
expect_pixel 399 349 3366cc
expect_pixel 400 349 000000
expect_pixel 399 350 000000
expect_pixel 110 210 3366cd 1
if (expect_pixel 110 210 3366cd) 2>/dev/null; then ui_fail "a wrong colour passed the probe"; fi
if (expect_pixel 110 210 3364cc 1) 2>/dev/null; then ui_fail "a colour beyond the tolerance passed the probe"; fi

# Input: a click through xdotool reaches the window, which repaints.
xdo mousemove 150 250 click 1
wait_line "$APP_OUT" '^button 1 at 150 250$'
wait_line "$APP_OUT" '^painted cc6633$'
expect_pixel 110 210 cc6633

# Capture: the PNG holds the screen's pixels, corner to corner.
_ui_tempdir shots
capture "$shots/screen.png"
expect_pixel 110 210 cc6633 0 "$shots/screen.png"
expect_pixel 0 0 000000 0 "$shots/screen.png"
expect_pixel 1919 1079 000000 0 "$shots/screen.png"
if pixel 1920 0 "$shots/screen.png" >/dev/null 2>&1; then ui_fail "the capture is wider than the screen"; fi

# The program's HOME is a fresh folder whose settings log at Trace: the
# module's start-up writes its trace lines there.
app_start env PYTHONPATH="$OMBRIX_BIN" "$PYTHON" -c 'import ombrix; print("imported", flush=True)'
wait_line "$APP_OUT" '^imported$'
[ "$APP_HOME" != "$HOME" ] || ui_fail "the program ran in the real HOME"
wait_log 'trace ## initialize_singletons \[enter\]'
echo "harness: ok"
