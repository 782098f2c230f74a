#!/usr/bin/env bash
# The main window of ombrix_app: right after start-up with a status message
# showing (main_window.png), the plug-ins workspace (plugins.png), then the
# data workspace again with the About box open (about.png); the program is
# then closed with SIGTERM.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
OMBRIX_TEST_STATUS_TEXT='Workspace restored from the last session.' app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
# A few turns, so that the first frames (fonts built, theme applied) are on
# screen and the status message has slid in.
sleep 1
capture "$SHOTS_DIR/main_window.png"
wid=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
[ -n "$wid" ] || ui_fail "no window named 'ombrix 24.12.0'"

press() { xdo key --window "$wid" "$1"; }
press F2
wait_log 'TB2\.on_visible \[enter\]' 5
sleep 0.5
capture "$SHOTS_DIR/plugins.png"
press F4
wait_log 'TB4\.on_visible \[enter\]' 5

# The About button sits right of the documentation button in the header strip.
width=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
xdo mousemove --window "$wid" $((width - 89 + 22 + 13)) 19 click 1
wait_log 'About\.open \[enter\]' 5
sleep 0.5
capture "$SHOTS_DIR/about.png"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
