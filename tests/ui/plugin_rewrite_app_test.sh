#!/usr/bin/env bash
# ombrix_app on a real X server with a reader plug-in (KIND: "native" or
# "extension", a Python extension module) rewritten in place by a new build
# while the window runs: a scenario script opens a file through it, copies the
# new build over it as cp does, and loads a series, which fails with the
# "changed on disk" text; the plug-ins tab (F2) shows the plug-in with its note
# (red text in its row); the window then closes in order, exit code 0, with
# no fatal signal after "End of session". Needs OMBRIX_BIN, OMBRIX_BUILD,
# XCAPTURE and KIND.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_BUILD:?}" "${KIND:?}"

xvfb_start
_ui_tempdir work
case "$KIND" in
  native)
    plugin_name=counted.so
    cp "$OMBRIX_BUILD/tests/test_reader_plugin.so" "$work/$plugin_name" || ui_fail "cannot copy the plug-in"
    data="$work/run.tst"
    printf 't,a\n0,1\n1,2\n' >"$data"
    series=a
    ;;
  extension)
    plugin_name=ext_reader.cpython-311-x86_64-linux-gnu.so
    cp "$OMBRIX_BUILD/tests/$plugin_name" "$work/$plugin_name" || ui_fail "cannot copy the plug-in"
    data="$work/run.ext"
    printf '\000\377\007' >"$data"
    series=v
    ;;
  *) ui_fail "KIND is native or extension, not '$KIND'" ;;
esac

cat >"$work/scenario.py" <<'EOF'
import os

plugin = os.path.join(os.environ["HOME"], ".ombrix", "plugins", os.environ["SCENARIO_PLUGIN"])
c = ombrix.Container(path=os.environ["SCENARIO_DATA"])
with open(os.environ["SCENARIO_NEW_BUILD"], "rb") as f:
    new = f.read()
with open(plugin, "r+b") as f:  # as cp writes it: the same file, new bytes
    f.write(new)
    f.truncate()
try:
    getattr(c, os.environ["SCENARIO_SERIES"]).load()
    outcome = "loaded"
except Exception as e:
    outcome = "load failed: %s" % e
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write(outcome + "\n")
EOF
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$data" SCENARIO_SERIES="$series"
export SCENARIO_PLUGIN="$plugin_name" SCENARIO_REPORT="$work/report.txt"
export SCENARIO_NEW_BUILD="$OMBRIX_BUILD/tests/test_reader_plugin_silent.so"
APP_PLUGINS="$work/$plugin_name" app_start "$OMBRIX_BIN/ombrix_app"
changed="changed on disk since it was loaded: restart to use the new version"
wait_line "$work/report.txt" "^load failed: Plugin '.*/$plugin_name' $changed\$" 60

# The plug-ins tab lists it with its note, in the theme's red, in its row.
app_window
xdo mousemove --window "$wid" 600 400 click 1
shown=$(count_log 'TB2\.on_visible \[leave\]')
xdo key --window "$wid" F2
wait_more 'TB2\.on_visible \[leave\]' "$shown"
wait_colour $((X + 8)) $((Y + 112)) 300 120 ff5252 40

kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not end with exit code 0 after the plug-in was rewritten"
log=$(log_file)
grep -q 'End of session' "$log" || ui_fail "no 'End of session' in the log"
if grep -q 'Fatal signal' "$log" "$APP_OUT"; then
  ui_fail "a fatal signal after the rewrite: $(grep -h 'Fatal signal' "$log" "$APP_OUT")"
fi
echo "plug-in rewrite app ($KIND): ok"
