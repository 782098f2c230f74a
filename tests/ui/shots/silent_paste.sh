#!/usr/bin/env bash
# The data workspace after Ctrl+V in the input box while the clipboard's owner
# (an xclip stopped with SIGSTOP) does not answer: the status bar names it,
# into $SHOTS_DIR/silent_paste.png; the program is then closed with SIGTERM.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
[ -n "${DISPLAY:-}" ] || xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' 120
app_window
wait_settled
set_clipboard 'never = 1'
kill -STOP "${_ui_pids[-1]}"
xdo mousemove --window "$wid" 300 $((HEIGHT - 52)) click 1
wait_frames
xdo key ctrl+v
wait_log "Status: The clipboard's owner did not answer; nothing was pasted" 60
capture_settled "$SHOTS_DIR/silent_paste.png"
kill -CONT "${_ui_pids[-1]}"
app_close
