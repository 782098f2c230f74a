#!/usr/bin/env bash
# The settings tab (F1) with its recent-files panel from a fixture holding
# scripts, data files, a model and a missing file, into $SHOTS_DIR/settings.png;
# the program is then closed with SIGTERM.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../xvfb.sh"
source "$here/../recent_fixture.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
settings_app_start
capture_settled "$SHOTS_DIR/settings.png"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
