#!/usr/bin/env bash
# The shell tried as a new user would, on a private Xvfb: ombrix_app under a
# fresh HOME holding recent files and two reader plug-ins, log at Trace.
# F1 settings and recent files -> SAVE: "Configuration saved." with the green
# status icon -> F2 plug-ins: search, Enter, select the second row, switch it
# off -> F4 -> SIGTERM. Checks each step's trace lines in order, config.dat
# (plug-in switch, window size), an orderly end without error or fatal lines.
#
# THEME 0 (dark) or 1 (light); SCENARIO_PICTURES, when set, gets one picture a
# step. Needs OMBRIX_BIN, XCAPTURE and OMBRIX_TEST_PLUGINS (two plug-in files).
set -u
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb.sh"
source "$here/recent_fixture.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_TEST_PLUGINS:?}"
theme=${THEME:-0}
[ -n "${DISPLAY:-}" ] || xvfb_start

_ui_tempdir WORK
recent_fixture "$WORK"
sed -i "s|^{\"general\": {\"log\": \"Trace\"},|{\"general\": {\"log\": \"Trace\"}, \"theme\": {\"live\": $theme, \"file\": 0},|" \
  "$WORK/config.dat"
grep -q "\"live\": $theme" "$WORK/config.dat" || ui_fail "the fixture config holds no theme"

step=0
picture() {
  step=$((step + 1))
  [ -n "${SCENARIO_PICTURES:-}" ] || return 0
  capture_settled "$SCENARIO_PICTURES/shell_${theme}_${step}_$1.png"
}
press() { xdo key --window "$WID" "$1"; }
# Waits until the log holds at least N lines matching REGEX.
wait_count() {
  local regex=$1 n=$2 i log
  for ((i = 0; i < UI_TIMEOUT * 20; i++)); do
    log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
    [ "$(grep -Ec -- "$regex" "$log")" -ge "$n" ] && return 0
    sleep 0.05
  done
  ui_fail "fewer than $n lines matched '$regex'"
}

APP_CONFIG="$WORK/config.dat" APP_PLUGINS="$OMBRIX_TEST_PLUGINS" app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
WID=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
[ -n "$WID" ] || ui_fail "no window named 'ombrix 24.12.0'"
wid=$WID
eval "$(xdotool getwindowgeometry --shell "$WID")"

# 1. Settings and recent files.
press F1
wait_log 'TB1\.on_visible \[leave\]'
wait_log 'Recent\.rebuild \[leave\]'
picture settings

# 2. SAVE (after "SETTINGS" and RELOAD in the settings header), once the tab is
# drawn and at rest.
wait_settled
xdo mousemove --window "$WID" 249 91 click 1
wait_log 'Settings\.on_save \[leave\]'
wait_log 'Status: Configuration saved\.'
[ "$theme" = 0 ] && green=61ad5e || green=007a59
# The icon slides in with the message and shows for a limited time: from the
# status line on, each try reads the status bar's start from one capture.
wait_colour "$X" $((Y + HEIGHT - 13)) 60 1 "$green" 23
picture saved

# 3. Plug-ins: search, Enter, the second row, its switch.
press F2
wait_count 'TB2\.on_visible \[leave\]' 1
wait_settled
xdo mousemove --window "$WID" 60 86 click 1
xdo type --window "$WID" --delay 40 'reader_plugin'
press Return
wait_count 'TB2\.on_visible \[leave\]' 2
# Rows start 8 px into the list (at y 112), 52 px high with a 2 px gap.
wait_frames
xdo mousemove --window "$WID" 60 $((120 + 54 + 40)) click 1
wait_frames
# The enable switch stands at the row's top right.
xdo mousemove --window "$WID" 290 $((120 + 54 + 14)) click 1
config=$APP_HOME/.ombrix/config.dat
wait_line "$config" '"test_reader_plugin_plain\.so": false'
picture plugins

# 4. The data workspace, then an orderly end.
# The workspace was shown once at start: one more line.
shown=$(count_log 'TB4\.on_visible \[leave\]')
press F4
wait_more 'TB4\.on_visible \[leave\]' "$shown"
picture charts
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not end with exit code 0"
APP_PID=
wait_log 'Main loop has finished' 1

log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
order=$(grep -Eo 'TB1\.on_visible \[leave\]|Configuration saved|TB2\.on_visible \[leave\]|TB4\.on_visible \[leave\]|Main loop has finished' "$log" | uniq | tr '\n' '|')
case "$order" in
  *'TB1.on_visible [leave]|Configuration saved|TB2.on_visible [leave]|TB4.on_visible [leave]|Main loop has finished|') ;;
  *) ui_fail "steps out of order: $order" ;;
esac
if grep -E ' ## (error|fatal) ## ' "$log"; then ui_fail "error or fatal lines in the log"; fi
for key in height width; do
  grep -Eq "\"$key\": [1-9][0-9]*" "$config" || ui_fail "config.dat holds no window $key: $(cat "$config")"
done
echo "shell scenario (theme $theme): ok"
