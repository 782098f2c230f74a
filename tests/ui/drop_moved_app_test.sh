#!/usr/bin/env bash
# A drop is judged where the drag let go of it, not where the pointer is once
# the file list arrives. The drag source (XDND_DROP) asks the window to take
# the files, moves the pointer on when the window asks for the list, and only
# then answers:
#   - dropped on the tree, the pointer moved on to the input box: the file
#     opens;
#   - dragged over the tree and let go over the chart area, the pointer moved
#     on to the tree: nothing takes it, and the status line says so.
# With BUSY=1 the window draws a page of four charts of 10^6 samples each,
# frame after frame, while it is dropped on.
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, XCAPTURE and XDND_DROP.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${XDND_DROP:?}" "${XCAPTURE:?}"
busy=${BUSY:-0}

slow=120
_ui_tempdir work
cp "$OMBRIX_SOURCE_DIR/examples/flight.csv" "$work/flight.csv" || ui_fail "cannot copy flight.csv"

xvfb_start
if ((busy)); then
  # Once the test says go, the page is redrawn until it says stop: the time
  # limits move back and forth, each move a new frame of every chart.
  cat >"$work/scenario.py" <<'PY'
import os
import threading
import time

work = os.environ["SCENARIO_WORK"]
samples = 1_000_000
signal = ombrix.create_sine(freq=5, xmin=0.0, xmax=(samples - 1) * 0.001, xdiff=0.001)
ombrix.new_page(name="Busy", id=600)
for c in range(4):
    ombrix.plot(id=6000 + c, obj=signal, name=f"c{c}")


def keep_drawing():
    # Once the test has seen the page at rest.
    while not os.path.exists(os.path.join(work, "go")):
        time.sleep(0.05)
    k = 0
    while not os.path.exists(os.path.join(work, "stop")):
        k += 1
        ombrix.set("timelimits", 0.0, 900.0 + 50.0 * (k % 2))
        time.sleep(0.01)
    with open(os.path.join(work, "stopped.txt"), "w") as f:
        f.write("stopped\n")


threading.Thread(target=keep_drawing, daemon=True).start()
with open(os.path.join(work, "report.txt"), "w") as f:
    f.write("plotted\n")
PY
  export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_WORK="$work" OMBRIX_BENCH_FRAMES="$work/frames.txt"
fi
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
app_window
log=$(log_file)
if ((busy)); then
  wait_line "$work/report.txt" '^plotted$' "$slow"
  # The charts' series colour (dark theme) over the page, the layout at rest.
  wait_colour $(at 40 150) 1360 700 b25959 24 "$slow"
fi
wait_settled
if ((busy)); then : >"$work/go"; fi
field=(300 $((HEIGHT - 52)))
tree=($((WIDTH - 250)) 300)
chart=(500 400)
nothing="Nothing took the dropped file 'flight\.csv': drop it on the data tree\."

# Waits until the window is drawing frame after frame (BUSY), else for its
# input to be handled.
settle() {
  if ((busy)); then
    local drawn
    drawn=$(grep -c '^[0-9]' "$work/frames.txt" 2>/dev/null || echo 0)
    wait_lines "$work/frames.txt" '^[0-9]' $((drawn + 10)) "$slow"
  else
    wait_frames
  fi
}

# Drops flight.csv with the drag source's options; prints "opened" or
# "refused" once the window has opened the file or said that nothing took it.
drop_outcome() {
  local opened refused i
  opened=$(count_log 'Python\.open_file \[enter\]')
  refused=$(count_log "Status: $nothing")
  "$XDND_DROP" "$@" "$work/flight.csv" >/dev/null || ui_fail "the drop was refused"
  for ((i = 0; i < slow * 20; i++)); do
    (($(count_log 'Python\.open_file \[enter\]') > opened)) && { echo opened; return; }
    (($(count_log "Status: $nothing") > refused)) && { echo refused; return; }
    kill -0 "$APP_PID" 2>/dev/null || ui_fail "the program ended after the drop"
    sleep 0.05
  done
  ui_fail "the window neither opened the dropped file nor refused it within ${slow}s"
}

# Each row is tried; the wrong ones are named together at the end.
wrong=()

# Let go over the tree, the pointer on to the input box before the list came.
xdo mousemove $(at "${tree[@]}")
settle
rebuilt=$(count_log 'update_step1 \[leave\]')
got=$(drop_outcome --then $(at "${field[@]}") "$wid" $(at "${tree[@]}"))
if [ "$got" = opened ]; then
  # The open job ran: the tree was rebuilt after it.
  wait_more 'update_step1 \[leave\]' "$rebuilt" "$slow"
else
  wrong+=("a file let go over the tree was not opened (the pointer on the input box before the list came)")
fi

# Over the tree, let go over the chart area, the pointer on to the tree.
xdo mousemove $(at "${chart[@]}")
settle
got=$(drop_outcome --via $(at "${tree[@]}") --then $(at "${tree[@]}") "$wid" $(at "${chart[@]}"))
if [ "$got" = refused ]; then
  wait_log "## warn ## $nothing" "$slow"
else
  wrong+=("a file let go over the chart area was opened (the pointer on the tree before the list came)")
fi

((${#wrong[@]} == 0)) || ui_fail "$(printf '%s; ' "${wrong[@]}")"

no_failed_line
if ((busy)); then
  : >"$work/stop"
  wait_line "$work/stopped.txt" '^stopped$' "$slow"
fi
app_close
echo "drop where let go (busy=$busy): ok"
