#!/usr/bin/env bash
# Quick input on ombrix_app as xdotool types it, with nothing held for a time:
# F1 tapped on the idle window shows the settings 20 times in 20 (F4 back to
# the charts between taps); a line typed quickly in the Python input box runs
# on Enter; one double click on a series whose load outlasts a frame plots it.
# Needs OMBRIX_BIN.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"

taps=20

_ui_tempdir work
xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]'
app_window
log=$(log_file)
# The window's first click goes to an empty spot of the charts, as a user's would.
xdo mousemove $((X + 600)) $((Y + 400)) click 1

# 1. F1 and F4 tapped, each waited for in the log.
settings=$(grep -c 'TB1\.on_visible \[leave\]' "$log")
charts=$(grep -c 'TB4\.on_visible \[leave\]' "$log")
for ((i = 1; i <= taps; i++)); do
  xdo key --window "$wid" F1
  wait_lines "$log" 'TB1\.on_visible \[leave\]' $((settings + i))
  xdo key --window "$wid" F4
  wait_lines "$log" 'TB4\.on_visible \[leave\]' $((charts + i))
done
(($(grep -c 'TB1\.on_visible \[leave\]' "$log") == settings + taps)) || ui_fail "F1 showed the settings more often than tapped"

# 2. A quickly typed line and Enter in the input box (70 high, 8 below the
# centre of the bottom panel).
xdo mousemove --window "$wid" 300 $((HEIGHT - 52)) click 1
updates=$(count_log 'update_step1 \[leave\]')
xdo type --delay 1 "open('$work/ran.txt', 'w').write(str(6 * 7))"
xdo key Return
wait_line "$work/ran.txt" '^42$'
wait_more 'update_step1 \[leave\]' "$updates"  # the tree rebuilt after that job

# 3. One double click on a series that is not loaded yet: its load (10^6 rows)
# takes longer than a frame, and the second click must not fall into it.
before=$(count_log 'update_step1 \[leave\]')
xdo mousemove --window "$wid" 300 $((HEIGHT - 52)) click 1
xdo type --delay 1 "open('$work/big.csv', 'w').write('time,wave\\n' + ''.join(f'{i * 0.001:.3f},{i % 100}\\n' for i in range(1000000))); wave = ombrix.Container(path='$work/big.csv').wave"
xdo key Return
wait_more 'update_step1 \[leave\]' "$before" 120
double_click 'create_chart \[leave\]' $(at $((WIDTH - 250)) $((100 + 9)))

kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
echo "input app: ok"
