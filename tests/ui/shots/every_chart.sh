#!/usr/bin/env bash
# Every chart kind: examples/every_chart.py run in the window's Python, then
# each of its four pages shown by a click on its button in the workspace's
# left column and captured: every_chart_<page>_dark.png in the dark theme,
# every_chart_<page>_light.png in the light one (pages flight, spectra,
# statistics and 3d). The program is closed with SIGTERM after each theme.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
python=${PYTHON:-$root/.venv/bin/python}
_ui_tempdir work
# The example runs as the user's own file would, with its own __file__.
# The names it leaves are the example's own.
cat >"$work/scenario.py" <<'PY'
import os
__file__ = os.environ["SCENARIO_EXAMPLE"]
with open(__file__) as source:
    code = compile(source.read(), __file__, "exec")
del source
exec(code)
del code
with open(os.environ["SCENARIO_REPORT"], "w") as report:
    report.write("scenario done\n")
del report
PY
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_EXAMPLE="$root/examples/every_chart.py"
export SCENARIO_REPORT="$work/report.txt"
pages=(flight spectra statistics 3d)

# The centres "x y" of the icons of the left column, top to bottom: the
# editor and output toggles, one button per page, then the new-page button.
left_icons() {
  capture "$work/screen.png"
  "$XCAPTURE" --ppm "$work/screen.png" "$work/screen.ppm" || ui_fail "xcapture --ppm"
  "$python" - "$work/screen.ppm" "$X" "$Y" <<'PY'
import sys

import numpy as np

path, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "rb") as f:
    _, size, _, pixels = f.read().split(b"\n", 3)
width, height = map(int, size.split())
image = np.frombuffer(pixels, dtype=np.uint8)[: width * height * 3].reshape(height, width, 3).astype(int)
# The column: from the window's left edge, 50 pixels wide, below the ribbon.
column = image[top + 40 : top + 400, left + 2 : left + 50]
ink = np.abs(column - column[-1, -1]).sum(axis=2) > 60
rows = np.nonzero(ink.any(axis=1))[0]
groups = np.split(rows, np.nonzero(np.diff(rows) > 3)[0] + 1) if len(rows) else []
for g in groups:
    xs = np.nonzero(ink[g[0] : g[-1] + 1].any(axis=0))[0]
    print(left + 2 + (xs[0] + xs[-1]) // 2, top + 40 + (g[0] + g[-1]) // 2)
PY
}

pictures() {
  local theme=$1 name=$2 icons count i
  rm -f "$SCENARIO_REPORT"
  app_start_theme "$theme" "$OMBRIX_BIN/ombrix_app"
  wait_line "$SCENARIO_REPORT" '^scenario done$' 60
  app_window
  # The page buttons are drawn in the frames after the script.
  local deadline=$((SECONDS + UI_TIMEOUT))
  while :; do
    wait_frames
    mapfile -t icons < <(left_icons)
    count=${#icons[@]}
    ((count >= 7 || SECONDS > deadline)) && break
  done
  # The last icon adds a page; the four before it are the example's pages.
  ((count >= 7)) || ui_fail "expected the example's four page buttons in the left column, found $count icons"
  for i in 0 1 2 3; do
    read -r x y <<<"${icons[count - 5 + i]}"
    xdo mousemove "$x" "$y" click 1
    # Away from the charts, so that no hover hint or highlight shows.
    xdo mousemove "$((X + WIDTH - 5))" "$((Y + HEIGHT - 5))"
    capture_settled "$SHOTS_DIR/every_chart_${pages[i]}_$name.png"
  done
  app_close
}

pictures 0 dark
pictures 1 light
