#!/usr/bin/env bash
# Two files of one stem, sortie.csv and sortie.h5 (written here by pandas and
# h5py), dropped on the tree of ombrix_app one after the other; a chart is
# plotted from each while it is the one `sortie` holds. The workspace script
# exported through the script export dialog opens both (the CSV under the
# next free name) and, replayed in a fresh window, brings both charts back:
# the page saved there as a PNG shows a series in each of its two cells.
# Geometry at scale 1 in a 1600 x 900 window, as the end-to-end test.
# Needs OMBRIX_BIN, XCAPTURE, XDND_DROP and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${XDND_DROP:?}" "${PYTHON:?}"

slow=120
series_red=b25959
dialog_bg=121212

_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write the files"
import sys
import h5py
import numpy as np
import pandas as pd
work = sys.argv[1]
t = np.arange(201) * 0.5
pd.DataFrame({"Time": t, "Altitude [m]": 1000 + 200 * np.sin(t / 10)}).to_csv(f"{work}/sortie.csv", index=False)
with h5py.File(f"{work}/sortie.h5", "w") as f:
    f["Speed"] = 50 + 10 * np.cos(np.arange(300) / 20)
PY
printf '%s\n' "$work/workspace.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt

click() {
  xdo mousemove $(at "$1" "$2") click 1
  wait_frames
}

input_app_start
tree_x=$((WIDTH - 250))

open_by_drop() {
  local opened updates
  xdo mousemove $(at "$tree_x" 300)
  wait_frames
  opened=$(count_log 'Python\.open_file \[enter\]')
  updates=$(count_log 'update_step1 \[leave\]')
  "$XDND_DROP" "$wid" $(at "$tree_x" 300) "$1" >/dev/null || ui_fail "the drop of $1 was refused"
  wait_more 'Python\.open_file \[enter\]' "$opened" "$slow"
  wait_more 'update_step1 \[leave\]' "$updates" "$slow"
}

open_by_drop "$work/sortie.csv"
run_statement "$field_y" "ombrix.new_page(name='Sortie', id=0x70)"
run_statement "$field_y" "ombrix.plot(id=0x101, obj=sortie.Altitude__m_)"
open_by_drop "$work/sortie.h5"
run_statement "$field_y" "ombrix.plot(id=0x102, obj=sortie.Speed)"
run_statement "$field_y" "open(r'$work/held.txt', 'w').write(sortie.get_path()[0] + chr(10))"
wait_line "$work/held.txt" 'sortie\.h5$' "$slow"

# Export to Python Script, all switches on (all pages, details, backup).
click 373 30
wait_pixel $(at 540 280) "$dialog_bg"
wait_settled
dialogs=$(count_log 'on_dialog \[leave\]')
click 1079 171
wait_more 'on_dialog \[leave\]' "$dialogs"
wait_frames
click 386 277
wait_log "Saved to .*/workspace\.py\." "$slow"
app_close

# The script opens both files, the CSV under the next free name, and plots
# each chart from the container that holds its file.
"$PYTHON" - "$work" <<'PY' || ui_fail "the workspace script: $(cat "$work/workspace.py")"
import ast, sys
work = sys.argv[1]
tree = ast.parse(open(f"{work}/workspace.py", encoding="utf-8").read())
opened = {}
for node in ast.walk(tree):
    if isinstance(node, ast.Assign) and isinstance(node.value, ast.Call) and getattr(node.value.func, "attr", "") == "Container":
        opened[node.targets[0].id] = ast.literal_eval(node.value.keywords[0].value)
assert opened == {"sortie_1": f"{work}/sortie.csv", "sortie": f"{work}/sortie.h5"}, opened
plotted = {}
for node in ast.walk(tree):
    if isinstance(node, ast.Call) and getattr(node.func, "attr", "") == "plot":
        keys = {k.arg: k.value for k in node.keywords}
        plotted[ast.literal_eval(keys["id"])] = ast.unparse(keys["obj"])
assert plotted == {0x101: "sortie_1.Altitude__m_", 0x102: "sortie.Speed"}, plotted
PY

# Replayed in a fresh window, the page saved as a PNG: one chart per cell.
cp "$work/workspace.py" "$work/replay.py"
"$PYTHON" -c 'import sys; open(sys.argv[1], "a").write("ombrix.save(%r, id=0x70)\n" % sys.argv[2])' \
  "$work/replay.py" "$work/replay.png" || ui_fail "cannot add the save line"
unset OMBRIX_TEST_DIALOG_ANSWERS
export OMBRIX_TEST_SCRIPT="$work/replay.py"
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
wait_log "Saved to .*/replay\.png\." "$slow"
log=$(log_file)
if grep -q 'not restored' "$log" "$APP_OUT"; then
  ui_fail "a chart was not restored: $(grep 'not restored' "$log" "$APP_OUT")"
fi
size=$("$PYTHON" -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", data[16:24]))' "$work/replay.png") || ui_fail "replay.png is not a PNG"
[ "$size" = 840x1188 ] || ui_fail "replay.png is $size: not two charts one above the other"
for cell in 0 1; do
  n=$("$XCAPTURE" --count 0 $((10 + 584 * cell)) 840 584 $series_red 12 "$work/replay.png") ||
    ui_fail "cannot probe replay.png"
  ((n >= 300)) || ui_fail "chart $((cell + 1)) of the replayed page shows $n pixels of its series"
done
app_close
echo "same stem app: ok"
