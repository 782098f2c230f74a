#!/usr/bin/env bash
# The empty main window of ombrix_app, right after start-up, into
# $SHOTS_DIR/main_window.png; the program is then closed with SIGTERM.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
# A few turns, so that the first frames (fonts built, theme applied) are on screen.
sleep 1
capture "$SHOTS_DIR/main_window.png"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
