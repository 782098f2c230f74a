#!/usr/bin/env bash
# ombrix_app on a private Xvfb with its frame statistics on (OMBRIX_BENCH_FRAMES):
# LOAD of a model file that repeats block ids (10,000 pairs, linked through
# them) and of one whose subsystems are each other's parent: each is refused
# before a view is made, the status giving the reason the module logs. LOAD
# of a model of 100,000 abs blocks in one level, then a palette drop of ABS:
# the frame of the drop takes no more CPU than about two frames at rest of
# the same model. Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
UI_TIMEOUT=${UI_TIMEOUT:-60}  # before the harness sets its own default
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write the models"
import json
import sys

folder = sys.argv[1]

def block(kind, i, parent, name, x, y, n_in=1, n_out=1):
    return {kind: {"id": i, "parent": parent, "name": name, "x": x, "y": y, "w": 70, "h": 34, "nIn": n_in,
                   "nOut": n_out, "properties": {}}}

def link(a, b):
    return {"srcId": a, "dstId": b, "srcPort": 0, "dstPort": 0, "points": [[70, 17], [100, 17]]}

def write(name, blocks, links=()):
    with open(f"{folder}/{name}", "w") as out:
        json.dump({"blocks": blocks, "links": list(links)}, out)

pairs = 10000
first = 10000000
write("repeated.txt", [block("abs", first + i, 0, f"a{i}", 0, 40 * i) for i in range(pairs)] * 2,
      [link(first + i, first + i + 1) for i in range(pairs - 1)])
write("cycle.txt", [block("abs", 5, 0, "a", 0, 0), block("subsys", 20, 21, "s", 100, 0, 0, 0),
                    block("subsys", 21, 20, "t", 200, 0, 0, 0), block("abs", 23, 21, "b", 0, 0)])
# Placed away from the top-left corner, where the drop lands.
write("wide.txt", [block("abs", 1 + i, 0, f"abs{i}", 600 + 90 * (i % 200), 400 + 50 * (i // 200))
                   for i in range(100000)])
PY

printf '%s\n' "$work/repeated.txt" "$work/cycle.txt" "$work/wide.txt" >"$work/answers.txt"
export OMBRIX_BENCH_FRAMES="$work/frames.txt"
model_tab_start "$work/answers.txt"
log=$(log_file)

# Refused before any view is made, with the module's reason.
refused() {  # refused FILE REASON
  local loads views
  loads=$(count_log 'on_file_load \[leave\]')
  views=$(count_log 'insert_block \[enter\]')
  model_click load
  wait_more 'on_file_load \[leave\]' "$loads"
  grep -qF "Status: Cannot load '$work/$1': $2" "$log" || ui_fail "LOAD of $1 said: $(grep 'Status: ' "$log" | tail -n 1)"
  (($(count_log 'insert_block \[enter\]') == views)) || ui_fail "LOAD of $1 made views"
}
refused repeated.txt "block id 10000000 is already in the model"
refused cycle.txt "block id 20 is inside itself through its parents"

loads=$(count_log 'on_file_load \[leave\]')
model_click load
wait_more 'on_file_load \[leave\]' "$loads"
if grep -q "Status: Cannot load '$work/wide.txt'" "$log"; then ui_fail "LOAD of wide.txt failed"; fi
wait_settled
# Frames at rest of the loaded model, then the drop: ABS in the palette, then
# the canvas.
rest_from=$(grep -c '^[0-9]' "$work/frames.txt")
wait_frames 12
rest_to=$(grep -c '^[0-9]' "$work/frames.txt")
read -r ax ay <<<"$(_model_at 224 634)"
xdo mousemove --window "$MODEL_WID" "$ax" "$ay" click 1
wait_frames
read -r cx cy <<<"$(model_canvas 60 60)"
xdo mousemove --window "$MODEL_WID" "$cx" "$cy" click 1
wait_line "$work/frames.txt" ' model\.drop'
grep -q 'create_block \[leave\]' "$log" || ui_fail "no block was dropped"

"$PYTHON" - "$work/frames.txt" "$rest_from" "$rest_to" <<'PY' || ui_fail "the drop held the loop too long"
import statistics
import sys

lines = [l.split() for l in open(sys.argv[1]) if l[:1].isdigit()]
first, last = int(sys.argv[2]), int(sys.argv[3])
rest = [float(l[1]) for l in lines[first:last]]
drop = [float(l[1]) for l in lines if "model.drop" in l[4:]]
turn = statistics.median(rest)
print(f"frame CPU at rest {turn:.1f} ms over {len(rest)} frames, the drop's frame {drop[0]:.1f} ms")
# About two turns at rest: the drop's own work no more than about one turn.
if len(rest) < 5 or len(drop) != 1 or drop[0] > 2.5 * turn:
    sys.exit(f"rest {rest}, drop {drop}")
PY
app_close
echo "wide level app: ok"
