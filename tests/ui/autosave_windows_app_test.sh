#!/usr/bin/env bash
# Two windows of ombrix_app on one HOME, autosave every minute, their autosave
# clocks driven together through OMBRIX_TEST_AUTOSAVE_CLOCK (a file holding
# the clock in seconds). Each window opens a CSV of its own (--data); then a
# period passes for both just after a second of the wall clock begins, so
# both save in that second. Both backups stay on disk under names of their
# own: each window's "Saved to" line names its own script, each script opens
# that window's file, and each model file beside it exists.
# Needs OMBRIX_BIN and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"

slow=120
saved='## info ## Saved to .*/autosave_[0-9_]+\.py\.$'

_ui_tempdir work
_ui_tempdir home
mkdir -p "$home/.ombrix"
printf '{"general": {"log": "Trace", "autosave": "Every 1 minute"}}' >"$home/.ombrix/config.dat"
for name in alpha beta; do
  printf 'Time,%s\n0,1\n1,2\n2,4\n' "$name" >"$work/$name.csv"
done
clock=$work/clock
echo 0 >"$clock"
export OMBRIX_TEST_AUTOSAVE_CLOCK=$clock

# Starts a window on the shared HOME opening $1.csv; its pid in pid_$1.
start_window() {
  env -u XDG_DATA_HOME HOME="$home" "$OMBRIX_BIN/ombrix_app" --data "$work/$1.csv" >"$work/$1.out" 2>&1 &
  _ui_pids+=($!)
  printf -v "pid_$1" '%s' "$!"
}
logs() { ls "$home"/.ombrix/logs/*.txt 2>/dev/null; }
# The one log file not in $1 (newline-separated), once it exists.
new_log() {
  local f i
  for ((i = 0; i < slow * 20; i++)); do
    for f in $(logs | tr '\n' '\t' | tr ' ' '\001'); do
      f=${f//$'\001'/ }
      grep -qxF -- "$f" <<<"$1" || { printf '%s\n' "$f"; return 0; }
    done
    sleep 0.05
  done
  ui_fail "no new log file under $home/.ombrix/logs"
}
opened() { wait_line "$1" 'ombrix Text-1 ## trace ## update_step1 \[leave\]' "$slow"; }
# The clock file replaced whole, never read half-written.
set_clock() {
  echo "$1" >"$clock.next"
  mv -f "$clock.next" "$clock"
}

xvfb_start
APP_OUT=$work/alpha.out
start_window alpha
log_alpha=$(new_log "")
wait_line "$log_alpha" 'Main loop is ready to start' "$slow"
# One log file a second: the second window starts in a later one.
stamp=$(basename "$log_alpha" .txt)
stamp=${stamp#log }
while [ "$(date '+%Y%m%d %H%M%S')" \< "$stamp" ] || [ "$(date '+%Y%m%d %H%M%S')" = "$stamp" ]; do sleep 0.05; done
start_window beta
log_beta=$(new_log "$log_alpha")
wait_line "$log_beta" 'Main loop is ready to start' "$slow"
opened "$log_alpha"
opened "$log_beta"

# A period for both, just after a second begins; again until both windows
# saved in one second (a loaded machine may let one of them miss it).
same=""
for tick in 1 2 3 4 5; do
  while ((10#$(date +%N) > 200000000)); do sleep 0.01; done
  set_clock $((60 * tick))
  wait_lines "$log_alpha" "$saved" "$tick" "$slow"
  wait_lines "$log_beta" "$saved" "$tick" "$slow"
  a=$(grep -E -- "$saved" "$log_alpha" | tail -n 1 | sed -E 's/.* Saved to (.*)\.$/\1/')
  b=$(grep -E -- "$saved" "$log_beta" | tail -n 1 | sed -E 's/.* Saved to (.*)\.$/\1/')
  [ "$a" != "$b" ] || ui_fail "both windows say they saved $a"
  stem_a=$(basename "$a" .py)
  stem_b=$(basename "$b" .py)
  if [ "${stem_a:0:24}" = "${stem_b:0:24}" ]; then
    same=$tick
    break
  fi
done
[ -n "$same" ] || ui_fail "the two windows never saved in one second: $a, $b"

for pair in "alpha:$a:beta" "beta:$b:alpha"; do
  IFS=: read -r own script other <<<"$pair"
  [ -s "$script" ] || ui_fail "$own's backup $script is not on disk"
  [ -f "${script%.py}.txt" ] || ui_fail "$own's model file ${script%.py}.txt is not on disk"
  grep -qF "$work/$own.csv" "$script" || ui_fail "$own's backup does not open $own.csv: $(cat "$script")"
  if grep -qF "$work/$other.csv" "$script"; then ui_fail "$own's backup opens $other.csv: $(cat "$script")"; fi
done

for pid in "$pid_alpha" "$pid_beta"; do
  kill -TERM "$pid"
  wait "$pid" || ui_fail "ombrix_app $pid did not close in order"
done
echo "autosave windows app: ok ($(basename "$a"), $(basename "$b"))"
