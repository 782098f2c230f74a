#!/usr/bin/env bash
# ombrix_app on a real X server, used as an engineer who works in pandas and
# numpy would: the window's Python is the project's .venv (sys.prefix, the
# pinned pandas), statements typed in the Python input box that leave a numpy
# array, a DataFrame, a dict and an object with a read-only "flags" in the
# workspace print only their own output, and clicking the tree's rows writes
# no error on the console. The console is read back from the clipboard.
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XCAPTURE:?}" "${PYTHON:?}"

pinned() { sed -n "s/^$1==//p" "$OMBRIX_SOURCE_DIR/requirements.txt" | tr -d '\r'; }
pandas_version=$(pinned pandas)
[ -n "$pandas_version" ] || ui_fail "no pandas pin in requirements.txt"

xvfb_start
_ui_tempdir work
cat >"$work/scenario.py" <<'EOF'
import os, sys
import pandas, scipy, numpy, pyarrow, h5py, ombrix
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("prefix %s\n" % sys.prefix)
    report.write("executable %s\n" % sys.executable)
    report.write("pandas %s\n" % pandas.__version__)
    for m in (pandas, scipy, numpy, pyarrow, h5py):
        report.write("file %s\n" % os.path.realpath(m.__file__))
    report.write("done\n")
EOF
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_REPORT="$work/report.txt"
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]'
wait_line "$work/report.txt" '^done$'
wait_log 'ombrix File-1 ## trace ## update_step1 \[leave\]'
venv=$(cd "$OMBRIX_SOURCE_DIR/.venv" && pwd -P)
prefix=$(sed -n 's/^prefix //p' "$work/report.txt")
[ "$(cd "$prefix" 2>/dev/null && pwd -P)" = "$venv" ] || ui_fail "sys.prefix is '$prefix', not the project's .venv"
grep -qx "executable $prefix/bin/python3.11" "$work/report.txt" ||
  ui_fail "sys.executable: $(grep executable "$work/report.txt")"
grep -qx "pandas $pandas_version" "$work/report.txt" || ui_fail "pandas: $(grep pandas "$work/report.txt")"
while read -r file; do
  case "$file" in
  "$venv"/*) ;;
  *) ui_fail "a package is not the venv's: $file" ;;
  esac
done < <(sed -n 's/^file //p' "$work/report.txt")

app_window
wait_settled
editor_x=20
output_y=93
first_line_y=92
field_y=$((HEIGHT - 52))
# A click, returning once the frames after it are drawn.
click() {
  xdo mousemove --window "$wid" "$1" "$2" click 1
  wait_frames
}
# The window queues key events: a quick tap reaches a frame.
press() { xdo key "$1"; }
# One statement in the input box; returns once the tree was rebuilt after it.
run_line() { run_statement "$field_y" "$1"; }
copy_console() {
  click "$editor_x" "$output_y"
  click 600 "$first_line_y"
  printf '' | xclip -i -selection clipboard
  press ctrl+a
  press ctrl+c
  local i text=""
  for ((i = 0; i < UI_TIMEOUT * 20; i++)); do
    text=$(xclip -o -selection clipboard 2>/dev/null)
    [ -n "$text" ] && break
    sleep 0.05
  done
  [ -n "$text" ] || ui_fail "the console's text never reached the clipboard"
  printf '%s\n' "$text"
}

lines=(
  "import pandas, scipy, ombrix; print(pandas.__version__)"
  "import numpy as np, pandas as pd"
  "a = np.asarray([1.0, 2.0, 3.0])"
  "df = pd.DataFrame({'x': [1.0, 2.0], 'y': [3.0, 4.0]})"
  "d = {'flags': 1, 'k': [1, 2]}"
  "Locked = type('Locked', (), {'flags': property(lambda self: 128)})"
  "h = Locked()"
  "print(a.sum())"
  "print(df.shape)"
  "print(h.flags)"
  "a = a * 2"
  "print(a.tolist())"
)
expected=("$pandas_version" "6.0" "(2, 2)" "128" "[2.0, 4.0, 6.0]")
for line in "${lines[@]}"; do run_line "$line"; done
# The tree: rows 20 pixels apart from y 100, each clicked with the preview open.
for row in $(seq 0 11); do
  xdo mousemove $(at $((WIDTH - 250)) $((100 + 20 * row + 9))) click 1
  wait_frames
done
text=$(copy_console)
if printf '%s\n' "$text" | grep -Eq 'Error|Traceback|is empty|not writable'; then
  ui_fail "the console holds more than the statements' output: '$text'"
fi
# The statements' own output, in order (time lines may sit between them).
got=$(printf '%s\n' "$text" | grep -Fx -e "${expected[0]}" -e "${expected[1]}" -e "${expected[2]}" \
  -e "${expected[3]}" -e "${expected[4]}")
want=$(printf '%s\n' "${expected[@]}")
[ "$got" = "$want" ] || ui_fail "the console shows '$text', expected the lines '$want'"

app_close
echo "python environment app: ok"
