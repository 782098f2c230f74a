#!/usr/bin/env bash
# ombrix_app with OMBRIX_BENCH_FRAMES writes one line per drawn frame: the
# frame's start on the monotonic clock, its CPU and wall time until the draw
# data was complete, the back end's draw and swap, and the tags noted in the
# frame. A page saved to PDF by a script tags its frame chart.save. The lines
# are read with the window benchmarks' own reader (bench/window/figures.py).
#
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${PYTHON:?}"

xvfb_start
_ui_tempdir work
cat >"$work/scenario.py" <<'PY'
import os
import time

s = ombrix.create_sine(xmin=0.0, xmax=9.99, xdiff=0.01)
ombrix.new_page(name="Frames", id=300)
ombrix.plot(id=3000, obj=s, name="sine")
time.sleep(0.5)
path = os.path.join(os.environ["SCENARIO_WORK"], "page.pdf")
ombrix.save(path, id=300)
for _ in range(200):
    if os.path.exists(path):
        break
    time.sleep(0.05)
with open(os.path.join(os.environ["SCENARIO_WORK"], "report.txt"), "w") as report:
    report.write(f"scenario done {time.monotonic()}\n")
PY
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_WORK="$work" OMBRIX_BENCH_FRAMES="$work/frames.txt"
app_start "$OMBRIX_BIN/ombrix_app"
wait_line "$work/report.txt" '^scenario done '
wait_line "$work/frames.txt" ' chart\.save'
# The frames the reader checks, however slowly a loaded machine draws them.
wait_lines "$work/frames.txt" '^[0-9]' 10
app_close

PYTHONPATH="$OMBRIX_SOURCE_DIR/bench/window" "$PYTHON" - "$work" <<'PY' || ui_fail "frame lines"
import sys

from figures import read_frames

folder = sys.argv[1]
done = float(open(f"{folder}/report.txt").read().split()[2])
frames = read_frames(folder)
assert len(frames) >= 10, f"{len(frames)} frames"
starts = [f.start for f in frames]
assert starts == sorted(starts), "frame starts out of order"
# The frames share the script's clock: some were drawn before it ended.
assert starts[0] < done < starts[-1] + 1.0, (starts[0], done, starts[-1])
for f in frames:
    assert 0.0 <= f.cpu <= f.wall + 0.5, (f.cpu, f.wall)
    assert f.render >= 0.0, f.render
    assert f.tags <= {"chart.save", "editor.colouring", "tree.install"}, f.tags
saves = [f for f in frames if "chart.save" in f.tags]
assert len(saves) == 1, f"{len(saves)} frames saved the page"
PY
[ -s "$work/page.pdf" ] || ui_fail "no PDF"
echo "frame statistics: ok"
