#!/usr/bin/env bash
# ombrix_app on a private Xvfb, started in a folder of its own: referenced
# models named by relative paths are read from the folder of the file that
# names them, as module mode reads them. LOAD of a model whose REF block names
# a file that is not there, then RUN: the status names the missing file and
# the run does not report success. LOAD of a model whose REF block names
# sub/mid.txt (itself naming leaf.txt beside it), then RUN: what reaches the
# workspace (`mainsys`, read by a scenario script inside the window) equals
# module mode's run of the same file. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR,
# XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
UI_TIMEOUT=${UI_TIMEOUT:-60}  # before the harness sets its own default
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
models=$(realpath "$work")/models
mkdir -p "$models/sub" "$work/cwd"
"$PYTHON" - "$models" <<'PY' || ui_fail "cannot write the models"
import json
import sys

folder = sys.argv[1]

def block(kind, i, n_in, n_out, name, **props):
    return {kind: {"id": i, "parent": 0, "name": name, "x": 60 + 180 * (i % 2), "y": 60 + 80 * i, "w": 70, "h": 34,
                   "nIn": n_in, "nOut": n_out,
                   "properties": {k: {"kind": 14, "value": v} for k, v in props.items()}}}

def link(a, b):
    return {"srcId": a, "dstId": b, "srcPort": 0, "dstPort": 0, "points": [[130, 77], [240, 77]]}

times = {"ti": {"kind": 12, "value": 0.0}, "tf": {"kind": 12, "value": 3.0}, "ts": {"kind": 12, "value": 0.5}}

def write(name, blocks, links=()):
    json.dump({"blocks": blocks, "links": list(links), "model": times}, open(f"{folder}/{name}", "w"))

write("sub/leaf.txt", [block("time", 1, 0, 1, "t"), block("to_workspace", 2, 1, 0, "leafy")], [link(1, 2)])
write("sub/mid.txt", [block("constant", 1, 0, 1, "c", expression="3.5"), block("to_workspace", 2, 1, 0, "midy"),
                      block("refsys", 3, 0, 0, "leaf", path="leaf.txt")], [link(1, 2)])
write("main.txt", [block("refsys", 1, 0, 0, "mid", path="sub/mid.txt")])
write("missing.txt", [block("refsys", 1, 0, 0, "gone", path="sub/gone.txt")])
PY

# Module mode, from another folder: what the run of main.txt gives.
mkdir -p "$work/module-home"
(cd "$work/cwd" && HOME="$work/module-home" PYTHONPATH="$OMBRIX_BIN" "$PYTHON" \
  "$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/run_model_file.py" "$models/main.txt" "$work/module.json") ||
  ui_fail "module mode cannot run main.txt"

printf '%s\n' "$models/missing.txt" "$models/main.txt" >"$work/answers.txt"
export OMBRIX_TEST_SCRIPT="$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/mainsys_report.py"
export SCENARIO_REPORT="$work/window.json" SCENARIO_SECONDS=$((UI_TIMEOUT * 4))
cd "$work/cwd" || ui_fail "no folder to start in"
model_tab_start "$work/answers.txt"
log=$(log_file)

# The missing file: named at RUN, and no success.
model_click load
wait_log 'on_file_load \[leave\]'
model_run
status=$MODEL_STATUS
want="Cannot read the referenced model '$models/sub/gone.txt': cannot open the file (No such file or directory)."
[[ $status == *"$want" ]] || ui_fail "RUN with a missing referenced model said: $status"
wait_frames
if grep -q 'Status: Model executed successfully\.' "$log"; then ui_fail "RUN with a missing referenced model succeeded"; fi

# Relative paths: sub/mid.txt beside main.txt, leaf.txt beside mid.txt.
loads=$(count_log 'on_file_load \[leave\]')
model_click load
wait_more 'on_file_load \[leave\]' "$loads"
model_run
status=$MODEL_STATUS
[[ $status == *'Model executed successfully.'* ]] || ui_fail "RUN of main.txt said: $status"
wait_line "$work/window.json" '.' "$UI_TIMEOUT"

"$PYTHON" - "$work/window.json" "$work/module.json" <<'PY' || ui_fail "the window's run differs from module mode's"
import json
import sys

window = json.load(open(sys.argv[1]))["series"]
module = json.load(open(sys.argv[2]))["series"]
if window is None:
    sys.exit("no mainsys in the window")
if sorted(window) != ["leafy", "midy"]:
    sys.exit(f"series {sorted(window)}")
if window["midy"][1] != [3.5] * 7 or window["leafy"][1] != [0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0]:
    sys.exit(f"values {window}")
if window != module:
    sys.exit(f"window {window} against module {module}")
PY

app_close
echo "ref paths app: ok"
