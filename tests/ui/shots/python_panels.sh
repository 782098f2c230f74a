#!/usr/bin/env bash
# The Python panels of the data workspace, typed as a user would, into
# $SHOTS_DIR: python_input.png (a line typed in the input box),
# python_editor.png (a coloured script in the editor),
# python_editor_dropped.png and python_editor_undone.png (a script dropped
# into the editor, then undone) and
# python_console_output.png (the console after a job printed, 11 s of silence
# and a job that failed: the time stamp line between them).
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]'
app_window  # wid X Y WIDTH HEIGHT
WID=$wid
# The start-up layout runs on the clock: clicks wait until it is still.
wait_settled
# The Editor and Output buttons at the top of the left bar; the input field at
# the bottom of the centre.
field_y=$((HEIGHT - 52))
# A click, returning once the frames after it are drawn.
click() {
  xdo mousemove --window "$WID" "$1" "$2" click 1
  wait_frames
}
press() { xdo key "$1"; }
# The window queues keys and characters in order and hands them to ImGui a
# frame or so each (a key and the characters after it never share a frame, nor
# a key and a change of Shift after it):
# waits for the turns that take N typed characters (with their Return, Shift
# and indentation keys).
typed() { wait_frames $((3 * $1 + 6)); }
run_line() { run_statement "$field_y" "$1"; }

# The input box with a line typed (the editor shown above it).
click 20 71
click 300 "$field_y"
line='speeds = [round(v * 1.852, 1) for v in (250, 310, 455)]'
xdo type --delay 15 "$line"
typed ${#line}
capture_settled "$SHOTS_DIR/python_input.png"
press Return

# The editor: each line typed after the editor's own indentation (the previous
# line's), adding spaces or taking them away to reach the line's own.
click 20 71
click 400 300
previous=0
while IFS= read -r text; do
  body=${text#"${text%%[! ]*}"}
  indent=$((${#text} - ${#body}))
  [ -z "$body" ] && indent=$previous
  if ((indent > previous)); then
    xdo type "$(printf '%*s' $((indent - previous)) '')"
  fi
  for ((i = indent; i < previous; i++)); do press BackSpace; done
  [ -n "$body" ] && xdo type --delay 25 "$body"
  # The editor takes a frame's keys before its characters: the line's
  # characters are taken before its Return is sent.
  typed ${#text}
  press Return
  previous=$indent
done <<'EOF'
# Mean ground speed of each flight phase, in km/h
import numpy as np

KNOTS_TO_KMH = 1.852


def phase_means(speed, phases, scale=KNOTS_TO_KMH):
    """Averages the speed over each phase's sample range."""
    out = {}
    for name, (t0, t1) in phases.items():
        if t1 <= t0:
            raise ValueError(f"empty phase {name!r}")
        out[name] = float(np.mean(speed[t0:t1])) * scale
    return out


print(phase_means(np.arange(100.0), {"climb": (0, 40), "cruise": (40, 90)}))
EOF
capture_settled "$SHOTS_DIR/python_editor.png"

# A script dropped on the input box while the editor has the keyboard takes
# the editor's text, shown from its top; Ctrl+Z brings the typed one back.
example=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../examples" && pwd)/every_chart.py
"$BUILD_DIR/tests/xdnd_drop" "$WID" $((X + 300)) $((Y + field_y)) "$example" >/dev/null ||
  ui_fail "the drop of $example was refused"
capture_settled "$SHOTS_DIR/python_editor_dropped.png"
press ctrl+z
capture_settled "$SHOTS_DIR/python_editor_undone.png"

# The console: output, 11 s of silence, then a failing job.
click 20 93
run_line 'print("climb", 0.5 * 9.81 * 12 ** 2)'
# Not a wait for the program: the console stamps the time on an output after
# more than 10 s of silence, and the picture shows that line.
sleep 11
run_line 'phases = {"climb": (0, 40)}; phases["landing"]'
capture_settled "$SHOTS_DIR/python_console_output.png"
app_close
