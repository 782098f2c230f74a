#!/usr/bin/env bash
# The window after "--data examples/flight.csv" and a scenario script that
# prints the workspace, with the console shown, into
# $SHOTS_DIR/python_console.png; the program is then closed with SIGTERM.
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
# The Output button (second in the left bar) shows the console; a few
# turns, so that the output is on screen.
app_window
# The start-up layout runs on the clock: the click waits until it is still.
wait_settled
xdo mousemove $((X + 20)) $((Y + 60 + 22 + 11)) click 1
xdo mousemove $((X + 600)) $((Y + 400))
capture_settled "$SHOTS_DIR/python_console.png"
app_close
