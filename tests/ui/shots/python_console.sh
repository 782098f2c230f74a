#!/usr/bin/env bash
# The window after "--data examples/flight.csv" and a scenario script that
# prints the workspace, into $SHOTS_DIR/python_console.png; the program is
# then closed with SIGTERM.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
_ui_tempdir work
cat >"$work/scenario.py" <<'EOF'
import time

for _ in range(400):
    if "flight" in globals():
        break
    time.sleep(0.05)
print("Workspace:", ", ".join(sorted(k for k in globals() if not k.startswith("_") and k != "time")))
print("flight series:", ", ".join(sorted(k for k in vars(flight))))
EOF
export OMBRIX_TEST_SCRIPT="$work/scenario.py"
app_start "$OMBRIX_BIN/ombrix_app" --data "$root/examples/flight.csv"
wait_log 'ombrix File-1 ## trace ## run_file \[leave\]'
# The console (Page 1 is shown at start), a few turns later.
wid=$(xdotool search --sync --name '^ombrix ' | head -n 1)
xdo mousemove --window "$wid" 196 79 click 1
sleep 1
capture "$SHOTS_DIR/python_console.png"
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
