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
app_window
# The first frames on screen (fonts built, theme applied: the header strip in
# the window colour), then still once the status message has slid in.
wait_pixel $((X + WIDTH * 16 / 100)) $((Y + 30)) 121212 3
capture_settled "$SHOTS_DIR/main_window.png"

press() { xdo key --window "$wid" "$1"; }
press F2
wait_log 'TB2\.on_visible \[enter\]'
capture_settled "$SHOTS_DIR/plugins.png"
shown=$(count_log 'TB4\.on_visible \[enter\]')  # shown once at start
press F4
wait_more 'TB4\.on_visible \[enter\]' "$shown"

# The About button sits right of the documentation button in the header strip.
wait_frames
xdo mousemove --window "$wid" $((WIDTH - 89 + 22 + 13)) 19 click 1
wait_log 'About\.open \[enter\]'
capture_settled "$SHOTS_DIR/about.png"
app_close
