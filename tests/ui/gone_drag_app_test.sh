#!/usr/bin/env bash
# A drag onto a fresh ombrix_app whose source window is already gone (its
# XdndEnter lists the types on the source, its XdndPosition asks for a
# status): what the window asks of the source and sends it fails on the X
# server. The window's own X error handler, in place once it has started,
# logs each failure as one warning naming the request and the window, and
# the window goes on: a line typed afterwards runs, and SIGTERM then closes
# it with exit code 0.
# Needs OMBRIX_BIN, XCAPTURE and XCLIENT_SEND.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCLIENT_SEND:?}"
slow=120

_ui_tempdir work
xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
app_window
wait_settled
log=$(log_file)

"$XCLIENT_SEND" gone-drag "$wid" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) || ui_fail "xclient_send gone-drag"
ignored='## warn ## X error BadWindow .* on X_%s \([0-9]+\.[0-9]+\) about window 0x[0-9a-f]+, which another program made: ignored$'
# shellcheck disable=SC2059
wait_log "$(printf "$ignored" GetProperty)" "$slow"
# shellcheck disable=SC2059
wait_log "$(printf "$ignored" SendEvent)" "$slow"
wait_frames

xdo mousemove --window "$wid" 300 $((HEIGHT - 52)) click 1
wait_frames
xdo type --delay 15 "open(r'$work/after.txt', 'w').write('ran')"
xdo key Return
wait_line "$work/after.txt" '^ran$' "$slow"

if grep -q 'Fatal' "$log"; then
  ui_fail "a fatal line: $(grep 'Fatal' "$log" | head -3)"
fi
app_close
echo "gone drag app: ok"
