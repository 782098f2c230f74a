#!/usr/bin/env bash
# ombrix_app on a private Xvfb: LOAD then RUN of each model file of the
# lookup-table and workspace-input cases (tests/module/api/model_tables.py),
# one after the other, with the same workspace series bound in the window as
# in module mode. A table whose breakpoints are not finite and strictly
# ascending, a workspace series whose times go back or hold a NaN, and tables
# of mismatched sizes are refused with module mode's text and a final period,
# and the refused table or input is marked in red; the models that run give
# module mode's results, sample for sample. Needs OMBRIX_BIN,
# OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
UI_TIMEOUT=${UI_TIMEOUT:-60}  # before the harness sets its own default
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/xvfb.sh"
source "$here/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
cases=$OMBRIX_SOURCE_DIR/tests/module/api
mkdir -p "$work/module-home"

# The workspace series, bound the same way in module mode and in the window.
cat >"$work/setup.py" <<'PY'
import os
import sys
sys.path.insert(0, os.environ["SCENARIO_CASES"])
import model_tables
model_tables.bind_workspace(globals(), ombrix)
PY

# Module mode: the case files, the results of the k-th model that runs as
# module.json.k, and cases.txt with a "label|refusal|x y w h" line per case
# (the box of the block it judges; the refusal empty for a model that runs).
HOME="$work/module-home" PYTHONPATH="$OMBRIX_BIN:$cases" "$PYTHON" - "$work" <<'PY' ||
import json
import sys

import __main__
import ombrix
import model_tables

folder = sys.argv[1]
model_tables.bind_workspace(vars(__main__), ombrix)
outcomes = []
runs = 0
for label, path, _ in model_tables.write_cases(folder):
    doc = json.load(open(path, encoding="utf-8"))
    judged = next(b for block in doc["blocks"] for kind, b in block.items()
                  if kind in ("lut1d", "lut2d", "from_workspace"))
    outcome = {"label": label, "path": path, "box": [judged[k] for k in ("x", "y", "w", "h")]}
    try:
        result = ombrix.Model(path).run()
        series = {name: [s.xdata.to_list(), s.ydata.to_list()] for name, s in vars(result).items()}
        runs += 1
        json.dump({"series": series}, open(f"{folder}/module.json.{runs}", "w", encoding="utf-8"))
    except ValueError as e:
        outcome["error"] = str(e)
    outcomes.append(outcome)
with open(f"{folder}/answers.txt", "w", encoding="utf-8") as answers:
    answers.writelines(o["path"] + "\n" for o in outcomes)
with open(f"{folder}/cases.txt", "w", encoding="utf-8") as rows:
    rows.writelines("{}|{}|{} {} {} {}\n".format(o["label"], o.get("error", ""), *o["box"]) for o in outcomes)
PY
  ui_fail "module mode cannot judge the cases"
runs=$(awk -F '|' '$2 == ""' "$work/cases.txt" | wc -l)

export OMBRIX_TEST_SCRIPT="$OMBRIX_SOURCE_DIR/tests/ui/modelbuilder/mainsys_report.py"
export SCENARIO_SETUP="$work/setup.py" SCENARIO_CASES="$cases" SCENARIO_REPORT="$work/window.json" SCENARIO_RUNS=$runs
export SCENARIO_SECONDS=$((UI_TIMEOUT * 20))
model_tab_start "$work/answers.txt"

run=0
while IFS='|' read -r -u 3 label error box; do
  loads=$(count_log 'on_file_load \[leave\]')
  model_click load
  wait_more 'on_file_load \[leave\]' "$loads"
  model_run
  status=$MODEL_STATUS
  if [ -n "$error" ]; then
    [[ $status == *"Status: $error." ]] || ui_fail "$label: RUN said '$status', module mode '$error'"
    # The red mark around the judged block: its top edge, 2 pixels outside.
    read -r bx by bw _ <<<"$box"
    read -r sx sy <<<"$(model_canvas $((bx - 4)) $((by - 4)))"
    wait_colour $((X + sx)) $((Y + sy)) $((bw + 8)) 5 ff5252 40
  else
    [[ $status == *'Status: Model executed successfully.' ]] || ui_fail "$label: RUN said '$status'"
    run=$((run + 1))
    wait_line "$work/window.json.$run" '.' "$UI_TIMEOUT"
  fi
done 3<"$work/cases.txt"
[ "$run" -eq "$runs" ] || ui_fail "$run runs in the window, $runs in module mode"

pairs=()
for ((k = 1; k <= runs; k++)); do pairs+=("$work/window.json.$k" "$work/module.json.$k"); done
"$PYTHON" "$here/modelbuilder/same_results.py" "${pairs[@]}" || ui_fail "the window's results differ from module mode's"

app_close
echo "model tables app: ok"
