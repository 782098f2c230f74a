#!/usr/bin/env bash
# Pastes of several lines into the one-line input box of a fresh ombrix_app
# (the clipboard set with xclip): each runs whole as one job with its line
# ends kept, never joined into one line, and what was typed in the box before
# stays there. `p1 = 1⏎p2 = 2` defines both, `x = 1⏎0` leaves x at 1 (joined
# it would read `x = 10`), a two-line `for` block runs its body each time, and
# `keep = 5`, typed before the pastes, runs on Enter afterwards.
# Needs OMBRIX_BIN and XCAPTURE.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}"

slow=120
_ui_tempdir work

input_app_start

run_statement "$field_y" "acc = []"
xdo mousemove --window "$wid" 300 "$field_y" click 1
wait_frames
xdo type --delay 15 "keep = 5"
wait_frames
paste_block 'p1 = 1\np2 = 2'
paste_block 'x = 1\n0'
paste_block 'for i in range(3):\r\n    acc.append(i)\n'
before=$(count_log 'update_step1 \[leave\]')
xdo key Return
wait_more 'update_step1 \[leave\]' "$before" "$slow"
run_statement "$field_y" "open(r'$work/state.txt', 'w').write(repr((p1, p2, x, acc, keep)) + chr(10))"
wait_line "$work/state.txt" '^' "$slow"
state=$(cat "$work/state.txt")
[ "$state" = "(1, 2, 1, [0, 1, 2], 5)" ] || ui_fail "after the pastes (p1, p2, x, acc, keep) is $state"
log=$(log_file)
no_failed_line

app_close
echo "paste app: ok"
