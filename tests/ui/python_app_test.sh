#!/usr/bin/env bash
# ombrix_app on a real X server with "--data" and a scenario script: the
# interpreter starts, the data file (a name with a quote) opens in the first
# text job, the script runs as the first file job and sees exactly that file's
# Container, and its ombrix.selfie writes a PNG of the window. Needs XCAPTURE,
# OMBRIX_BIN, OMBRIX_SOURCE_DIR and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
data="$work/it's flight.csv"
cp "$OMBRIX_SOURCE_DIR/examples/flight.csv" "$data" || ui_fail "cannot copy the example"
cat >"$work/scenario.py" <<'EOF'
import os
import time

# The --data job runs beside this one: wait for its variable.
for _ in range(400):
    if "it_s_flight" in globals():
        break
    time.sleep(0.05)
c = globals().get("it_s_flight")
ok = type(c).__name__ == "Container" and c.get_path() == [os.environ["SCENARIO_DATA"]]
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("container ok\n" if ok else "container wrong: %r\n" % (c,))
print("scenario ran")
ombrix.selfie(path=os.environ["SCENARIO_SHOT"])
EOF
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_DATA="$data" SCENARIO_REPORT="$work/report.txt"
export SCENARIO_SHOT="$work/selfie.png"
app_start "$OMBRIX_BIN/ombrix_app" --data "$data"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]'
wait_log "ombrix Main ## debug ## Opening file '.*/it's flight.csv'"
wait_log 'ombrix Text-1 ## trace ## create_container_from_file \[leave\]'
wait_log 'ombrix File-1 ## trace ## run_file \[enter\]'
wait_log 'Status: Screenshot saved to '
wait_line "$work/report.txt" '^container ok$'
"$PYTHON" - "$SCENARIO_SHOT" <<'EOF' || ui_fail "the screenshot is no PNG of the window"
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n", head
width, height = struct.unpack(">II", head[16:24])
assert width >= 640 and height >= 480, (width, height)
EOF
log=$(ls -t "$APP_HOME"/.ombrix/logs/*.txt | head -n 1)
if grep -q 'Could not\|Error while setting up communication' "$log"; then
  ui_fail "the interpreter did not start cleanly: $(grep 'Could not\|Error while' "$log")"
fi
app_close
echo "python app: ok"
