#!/usr/bin/env bash
# ombrix_app on a private Xvfb: LOAD of a model of enabled subsystems nested
# 100,000 deep (written here; the open dialog answered from a preset file),
# then RUN. The run succeeds, the time recorded at the bottom level reaches
# the workspace as `mainsys.y` (read by a scenario script inside the window)
# and equals what module mode's run of the same file gives; the window then
# closes in order. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
# Before the harness sets its own default: a 100,000-deep LOAD and RUN may
# hold a turn of the loop long on a loaded machine or a sanitizer build.
UI_TIMEOUT=${UI_TIMEOUT:-300}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"
depth=${DEEP_RUN_DEPTH:-100000}

xvfb_start
_ui_tempdir work
model=$work/deep.txt
# Each level: an enable block, a constant feeding the enable port of the next
# subsystem; the bottom records time as "y".
"$PYTHON" - "$model" "$depth" <<'PY' || ui_fail "cannot write the model"
import json
import sys

path, depth = sys.argv[1], int(sys.argv[2])
blocks, links = [], []
ids = iter(range(1, 10**7))

def block(kind, parent, x, y, n_in, n_out, name=None, **props):
    i = next(ids)
    blocks.append({kind: {"id": i, "parent": parent, "name": name or f"{kind}{i}", "x": x, "y": y, "w": 70, "h": 34,
                          "nIn": n_in, "nOut": n_out,
                          "properties": {k: {"kind": 14, "value": v} for k, v in props.items()}}})
    return i

parent = 0
feed = block("constant", parent, 60, 200, 0, 1, expression="1")
for level in range(depth):
    s = block("subsys", parent, 240, 200, 0, 0)
    links.append({"srcId": feed, "dstId": s, "srcPort": 0, "dstPort": -1, "points": [[130, 217], [275, 200]]})
    block("enable", s, 60, 60, 0, 0)
    if level + 1 < depth:
        feed = block("constant", s, 60, 200, 0, 1, expression="1")
    parent = s
t = block("time", parent, 60, 200, 0, 1)
y = block("to_workspace", parent, 240, 200, 1, 0, name="y")
links.append({"srcId": t, "dstId": y, "srcPort": 0, "dstPort": 0, "points": [[130, 217], [240, 217]]})
model = {"ti": {"kind": 12, "value": 0.0}, "tf": {"kind": 12, "value": 4.0}, "ts": {"kind": 12, "value": 1.0}}
json.dump({"blocks": blocks, "links": links, "model": model}, open(path, "w"))
PY

# Module mode first: what the run of the same file gives.
mkdir -p "$work/module-home"
HOME="$work/module-home" PYTHONPATH="$OMBRIX_BIN" "$PYTHON" \
  "$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/run_model_file.py" "$model" "$work/module.json" ||
  ui_fail "module mode cannot run the model"

printf '%s\n' "$model" >"$work/answers.txt"
export OMBRIX_TEST_SCRIPT="$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/mainsys_report.py"
export SCENARIO_REPORT="$work/window.json" SCENARIO_SECONDS=$((UI_TIMEOUT * 2))
model_tab_start "$work/answers.txt"

model_click load
wait_log 'on_file_load \[leave\]'
log=$(log_file)
if grep -q 'Status: .*deep\.txt' "$log"; then ui_fail "LOAD failed: $(grep 'Status:' "$log")"; fi

model_run
status=$MODEL_STATUS
[[ $status == *'Model executed successfully.'* ]] || ui_fail "the run of the deep model: $status"
wait_line "$work/window.json" '.' "$UI_TIMEOUT"

"$PYTHON" - "$work/window.json" "$work/module.json" <<'PY' || ui_fail "the window's run differs from module mode's"
import json
import sys

window = json.load(open(sys.argv[1]))["series"]
module = json.load(open(sys.argv[2]))["series"]
if window is None:
    sys.exit("no mainsys in the window")
if window.get("y") != [[0.0, 1.0, 2.0, 3.0, 4.0], [0.0, 1.0, 2.0, 3.0, 4.0]]:
    sys.exit(f"mainsys.y is {window.get('y')}")
if window != module:
    sys.exit(f"window {window} against module {module}")
PY

app_close
echo "deep run app: ok"
