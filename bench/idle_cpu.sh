#!/usr/bin/env bash
# The share of one core an idle ombrix_app window uses, under a private Xvfb,
# over 10 s after start-up has settled (user + system time of every thread;
# bench/window/quiet.sh: the start's status message has faded out).
# Goal: at most 1 %.
set -u  # the harness helpers test and retry commands that may fail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
app="$build/bin/ombrix_app"
[ -x "$app" ] || { echo "idle_cpu.sh: $app is not built" >&2; exit 1; }
source "$root/tests/ui/xvfb.sh"
source "$root/bench/window/quiet.sh"
xvfb_start
app_start "$app"
wait_log 'Main loop is ready to start'
settled=$(wait_quiet "$APP_PID")
seconds=10
before=$(cpu_ticks "$APP_PID")
sleep "$seconds"
after=$(cpu_ticks "$APP_PID")
hz=$(getconf CLK_TCK)
awk -v d=$((after - before)) -v hz="$hz" -v s="$seconds" -v settled="$settled" 'BEGIN {
  share = 100 * d / hz / s
  # Among printf arguments a ">" would redirect the output into a file.
  mark = (share > 1) ? " !" : ""
  printf "ombrix_app idle window: %.2f %% of one core over %d s, %d s after start-up (goal <= 1 %%)%s\n", share, s, settled, mark
}'
