#!/usr/bin/env bash
# SIGTERM while a file dialog is open, in a fresh ombrix_app whose `zenity` is
# a stand-in that waits (a shell and its `sleep`): the dialog's processes are
# ended, the dialog reads as cancelled, and the window closes in order with
# exit code 0, its log ending with "Main loop has finished" and "End of
# session". SIGNAL names the signal (TERM, INT).
# Needs OMBRIX_BIN and XCAPTURE.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}"
signal=${SIGNAL:-TERM}

slow=120
_ui_tempdir work
mkdir -p "$work/bin"
cat >"$work/bin/zenity" <<STUB
#!/bin/sh
sleep 600 &
echo "\$\$ \$!" >"$work/dialog.pids.tmp"
mv "$work/dialog.pids.tmp" "$work/dialog.pids"
wait
STUB
chmod +x "$work/bin/zenity"

xvfb_start
PATH="$work/bin:$PATH" app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
app_window
wait_settled
log=$(log_file)

# Run Python File, the first button of the input panel, opens a file dialog.
xdo mousemove --window "$wid" 55 $((HEIGHT - 82)) click 1
wait_line "$work/dialog.pids" '^[0-9]+ [0-9]+$' "$slow"
read -r shell_pid sleep_pid <"$work/dialog.pids"
_ui_pids+=("$shell_pid" "$sleep_pid")
grep -q 'on_run_file \[enter\]' "$log" || ui_fail "the dialog was not opened by Run Python File"

kill -"$signal" "$APP_PID"
wait_app_exit "$UI_TIMEOUT" "SIG$signal over a dialog"
# Running: there, and not a zombie waiting for a parent to reap it.
running() { [ -e "/proc/$1" ] && ! grep -Eq '^[0-9]+ \(.*\) Z' "/proc/$1/stat" 2>/dev/null; }
for pid in "$shell_pid" "$sleep_pid"; do
  running "$pid" && ui_fail "a process of the dialog ($pid) was left running"
done
grep -q 'Main loop has finished' "$log" || ui_fail "no 'Main loop has finished' in the log"
grep -q 'End of session' "$log" || ui_fail "no 'End of session' in the log"
grep -q 'on_run_file \[leave\]' "$log" || ui_fail "the dialog's caller did not return"
if grep -Eq 'Python\.process_file|File dialog: .* does not exist' "$log"; then
  ui_fail "something was opened from the ended dialog"
fi
echo "dialog signal app (SIG$signal): ok"
