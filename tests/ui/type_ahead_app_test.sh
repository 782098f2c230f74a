#!/usr/bin/env bash
# Lines typed into the Python input box of a fresh ombrix_app one after the
# other, without waiting for any to run: the first sleeps and then sets x,
# the next use what the lines before them set. Each runs whole and in the
# order typed, also while the first still runs: the last line writes what
# the others built, and nothing reaches Python's standard error.
# Needs OMBRIX_BIN and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"

# A loaded machine may need long for all of it; every wait ends once seen.
slow=120

_ui_tempdir work
xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]' "$slow"
app_window
# The start-up layout runs on the clock: the click waits until it is still.
wait_settled
log=$(log_file)
field_y=$((HEIGHT - 52))

lines=(
  "import time; time.sleep(2); x = 5"
  "y = x + 1"
  "seen = [x, y]"
  "seen.append(y * 7)"
  "seen += [len(seen)]"
  "print('typed', seen)"
  "open(r'$work/seen.txt', 'w').write(repr(seen) + chr(10))"
)
# Typed as a person types, from a click into the field on, with no wait
# between the lines: all but the first arrive while the first still runs.
xdo mousemove --window "$wid" 300 "$field_y" click 1
wait_frames
for line in "${lines[@]}"; do
  xdo type --delay 15 "$line"
  xdo key Return
done
wait_line "$work/seen.txt" '^' "$slow"
[ "$(cat "$work/seen.txt")" = "[5, 6, 42, 3]" ] || ui_fail "the lines built $(cat "$work/seen.txt"), not [5, 6, 42, 3]"
# Every line ran as a job of its own, one after the other.
wait_lines "$log" 'ombrix Text-[0-9]+ ## trace ## update_step1 \[leave\]' "${#lines[@]}" "$slow"
# Nothing reached Python's standard error (a traceback, a syntax error).
no_failed_line

app_close
echo "type-ahead app: ok"
