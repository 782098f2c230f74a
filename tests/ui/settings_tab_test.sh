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
settings_app_start
grep -q '"memory"' "$APP_HOME/.ombrix/config.dat" && ui_fail "config.dat was saved before SAVE"

# SAVE sits in the header after "SETTINGS" and RELOAD: the settings panel
# starts at (8, 60) with a padding of (20, 16); the buttons are 54 x 30. The
# tab is drawn and at rest before the click.
wait_settled
xdo mousemove --window "$WID" 249 91 click 1
wait_log 'Settings\.on_save \[leave\]'
wait_log 'show_text_done \[enter\]'
config=$(cat "$APP_HOME/.ombrix/config.dat")
for want in '"memory": "80"' '"autosave": "Every 10 minutes"' 'pitch_loop.json' "$WORK/data/tags.tsv"; do
  grep -qF -- "$want" <<<"$config" || ui_fail "config.dat lacks $want: $config"
done
if [ -n "${SETTINGS_PICTURE:-}" ]; then
  wait_frames
  capture "$SETTINGS_PICTURE"
fi
app_close
echo "settings tab: ok"
