#!/usr/bin/env bash
# Quick input on ombrix_app as xdotool types it, with nothing held for a time:
# F1 tapped on the idle window shows the settings 20 times in 20 (F4 back to
# the charts between taps); a line typed quickly in the Python input box runs
# on Enter; one double click on a series whose load takes seconds plots it;
# clicks on a group row of an HDF5 file load nothing and print nothing.
# Needs OMBRIX_BIN.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"

taps=20

_ui_tempdir work
# A reader plug-in whose every load takes 1.5 s.
cat >"$work/slow_reader.py" <<'PLUGIN'
import time
def plugin_name(): return "Slow reader"
def plugin_version(): return "1.0"
def plugin_author(): return "tests"
def plugin_date(): return "2026-12-15"
def plugin_doc(): return "<p>slow</p>"
def plugin_ext(): return "*.slow"
def config_keys(): return []
def config_hints(): return []
def compatible(path): return path.endswith(".slow")
def init(path, values): return 0
def list_names(path): return ["s1", "s2"]
def load(path, name):
    time.sleep(1.5)
    return [0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 2.0, 4.0]
def terminate(path): pass
PLUGIN
echo slow >"$work/data.slow"
xvfb_start
APP_PLUGINS="$work/slow_reader.py" app_start "$OMBRIX_BIN/ombrix_app"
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

# Tree rows from the top of the window: the first at 109, then one every 20.5.
# The variables' names begin with capitals, so they sort before any other.
row_y() { echo $((109 + $1 * 41 / 2)); }

# 3. One double click on a series that is not loaded yet: its load takes
# 1.5 s, and the second click must not fall behind it. Rows: A_slow, s1, s2.
run_statement $((HEIGHT - 52)) "A_slow = ombrix.Container(path='$work/data.slow')"
wait_frames  # the frame after the rebuild installs the new rows
charts=$(count_log 'on_menu_chart \[leave\]')
double_click ' create_chart \[leave\]' $(at $((WIDTH - 250)) "$(row_y 1)")
wait_more 'on_menu_chart \[leave\]' "$charts"
grep -q "Executed 's1'.'load'" "$log" || ui_fail "the double click plotted without loading s1"

# 4. A group row of an HDF5 file expands and loads nothing, clicked or double
# clicked. Rows: A_slow, s1, s2, B_h5, hydraulics (closed), time. Its arrow
# opens it: hydraulics, p, time.
run_statement $((HEIGHT - 52)) "import h5py, numpy; f = h5py.File('$work/g.h5', 'w'); f['hydraulics/p'] = numpy.arange(5.0); f['time'] = numpy.arange(5.0); f.close(); B_h5 = ombrix.Container(path='$work/g.h5')"
wait_frames
xdo mousemove $(at $((WIDTH - 309)) "$(row_y 4)") click 1
double_click 'on_menu_chart \[leave\]' $(at $((WIDTH - 250)) "$(row_y 4)")
# A series row clicked after them shows in the preview once its double-click
# time is over, so anything the group clicks started has run by then.
previews=$(count_log 'add_series \[leave\]')
xdo mousemove $(at $((WIDTH - 250)) "$(row_y 6)") click 1
wait_more 'add_series \[leave\]' "$previews"
grep -q "Executed 'time'.'load'" "$log" || ui_fail "the series row's click did not load it"
! grep -E "H5Dopen2|Error while loading variable|hydraulics/?'\.'load'" "$log" "$APP_OUT" ||
  ui_fail "a click on a group row loaded it"

app_close
echo "input app: ok"
