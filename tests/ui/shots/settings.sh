#!/usr/bin/env bash
# The settings tab (F1) with its recent-files panel from a fixture holding
# scripts, data files, a model and a missing file, into $SHOTS_DIR/settings.png;
# the program is then closed with SIGTERM.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../xvfb.sh"
source "$here/../recent_fixture.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
_ui_tempdir work
recent_fixture "$work"
APP_CONFIG="$work/config.dat" app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
wid=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
[ -n "$wid" ] || ui_fail "no window named 'ombrix 24.12.0'"
xdo keydown --window "$wid" F1
sleep 0.15
xdo keyup --window "$wid" F1
wait_log 'Recent\.rebuild \[leave\]' 5
sleep 1
capture "$SHOTS_DIR/settings.png"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
