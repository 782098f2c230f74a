#!/usr/bin/env bash
# The settings tab of ombrix_app on a private Xvfb: F1 shows it with the
# recent files of the fixture, and SAVE writes config.dat (the recent list
# kept) and shows "Configuration saved." in the status bar. Needs OMBRIX_BIN
# and XCAPTURE.
set -u
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb.sh"
source "$here/recent_fixture.sh"
: "${OMBRIX_BIN:?}"
xvfb_start
_ui_tempdir work
recent_fixture "$work"
APP_CONFIG="$work/config.dat" app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
wid=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
[ -n "$wid" ] || ui_fail "no window named 'ombrix 24.12.0'"
xdo mousemove --window "$wid" 600 400 click 1
xdo keydown --window "$wid" F1
sleep 0.15
xdo keyup --window "$wid" F1
wait_log 'TB1\.on_visible \[leave\]' 5
grep -q '"memory"' "$APP_HOME/.ombrix/config.dat" && ui_fail "config.dat was saved before SAVE"

# SAVE sits in the header after "SETTINGS" and RELOAD: the settings panel
# starts at (8, 60) with a padding of (20, 16); the buttons are 54 x 30.
xdo mousemove --window "$wid" 249 91 click 1
wait_log 'Settings\.on_save \[leave\]' 5
wait_log 'show_text_done \[enter\]' 5
config=$(cat "$APP_HOME/.ombrix/config.dat")
for want in '"memory": "80"' '"autosave": "Every 10 minutes"' 'pitch_loop.json' "$work/data/tags.tsv"; do
  grep -qF -- "$want" <<<"$config" || ui_fail "config.dat lacks $want: $config"
done
sleep 0.5
[ -n "${SETTINGS_PICTURE:-}" ] && capture "$SETTINGS_PICTURE"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
echo "settings tab: ok"
