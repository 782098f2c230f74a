#!/usr/bin/env bash
# ombrix_app on a private Xvfb: LOAD of a model of enabled subsystems nested
# 2,000 deep (the open dialog answered from a preset file). The top level's
# constant, subsystem and the link between them are drawn; a double click on
# the subsystem shows the level below (its enable block among them); the run
# passes, which needs every level's link in the views. Needs OMBRIX_BIN,
# OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
model=$work/deep.txt
# Each level: an enable block at (60, 60), a constant at (60, 200) feeding
# the enable port of the next subsystem at (240, 200); the bottom records time.
"$PYTHON" - "$model" 2000 <<'PY' || ui_fail "cannot write the model"
import json
import sys

path, depth = sys.argv[1], int(sys.argv[2])
blocks, links = [], []
ids = iter(range(1, 10**7))

def block(kind, parent, x, y, n_in, n_out, **props):
    i = next(ids)
    blocks.append({kind: {"id": i, "parent": parent, "name": f"{kind}{i}", "x": x, "y": y, "w": 70, "h": 34,
                          "nIn": n_in, "nOut": n_out,
                          "properties": {k: {"kind": 14, "value": v} for k, v in props.items()}}})
    return i

parent = 0
feed = block("constant", parent, 60, 200, 0, 1, expression="1")
for level in range(depth):
    s = block("subsys", parent, 240, 200, 0, 0)
    links.append({"srcId": feed, "dstId": s, "srcPort": 0, "dstPort": -1,
                  "points": [[130, 217], [180, 217], [180, 180], [275, 180], [275, 200]]})
    block("enable", s, 60, 60, 0, 0)
    if level + 1 < depth:
        feed = block("constant", s, 60, 200, 0, 1, expression="1")
    parent = s
t = block("time", parent, 60, 200, 0, 1)
y = block("to_workspace", parent, 240, 200, 1, 0)
links.append({"srcId": t, "dstId": y, "srcPort": 0, "dstPort": 0, "points": [[130, 217], [240, 217]]})
model = {"ti": {"kind": 12, "value": 0.0}, "tf": {"kind": 12, "value": 4.0}, "ts": {"kind": 12, "value": 1.0}}
json.dump({"blocks": blocks, "links": links, "model": model}, open(path, "w"))
PY
printf '%s\n' "$model" >"$work/answers.txt"
model_tab_start "$work/answers.txt"
capture_settled "$work/empty.png"

model_click load
wait_log 'on_file_load \[leave\]'
log=$(log_file)
if grep -q 'Status: .*deep\.txt' "$log"; then ui_fail "LOAD failed: $(grep 'Status:' "$log")"; fi
capture_settled "$work/top.png"

read -r sx sy <<<"$(model_canvas 275 217)"
double_click 'on_double_click' $((X + sx)) $((Y + sy))
capture_settled "$work/inside.png"

# Canvas places (left, top, right, bottom) and what each picture shows there.
"$XCAPTURE" --ppm "$work/empty.png" "$work/empty.ppm" || ui_fail "xcapture --ppm"
"$XCAPTURE" --ppm "$work/top.png" "$work/top.ppm" || ui_fail "xcapture --ppm"
"$XCAPTURE" --ppm "$work/inside.png" "$work/inside.ppm" || ui_fail "xcapture --ppm"
read -r ox oy <<<"$(model_canvas 0 0)"
"$PYTHON" - "$work" $((X + ox)) $((Y + oy)) <<'PY' || ui_fail "the deep model is not drawn as loaded"
import sys
import numpy as np

def read(path):
    data = open(path, "rb").read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    w, h = map(int, size.split())
    return np.frombuffer(pixels, dtype=np.uint8)[: w * h * 3].reshape(h, w, 3).astype(int)

work, ox, oy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
empty, top, inside = (read(f"{work}/{name}.ppm") for name in ("empty", "top", "inside"))

def changed(a, b, box):
    x0, y0, x1, y1 = box
    return int((a[oy + y0 : oy + y1, ox + x0 : ox + x1] != b[oy + y0 : oy + y1, ox + x0 : ox + x1]).any(axis=2).sum())

constant = (60, 200, 130, 234)
subsystem = (240, 200, 310, 234)
link = (150, 214, 160, 221)  # the first leg of the enable link
enable = (60, 60, 130, 94)
faults = []
for name, box in [("constant", constant), ("subsystem", subsystem), ("link", link)]:
    if changed(empty, top, box) == 0:
        faults.append(f"the top level's {name} is not drawn")
if changed(empty, top, enable) != 0:
    faults.append("the top level shows a block where only the level below has one")
if changed(top, inside, enable) == 0:
    faults.append("the level below is not shown after the double click")
if faults:
    sys.exit("; ".join(faults))
PY

model_run
status=$MODEL_STATUS
[[ $status == *'Model executed successfully.'* ]] || ui_fail "the run of the deep model: $status"

app_close
echo "deep model app: ok"
