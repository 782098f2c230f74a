#!/usr/bin/env bash
# The launcher as a user runs it: the argument table, command mode with a fake
# python3.11, the fatal-signal line, and on a private Xvfb the window's start,
# orderly close on SIGTERM, stored geometry and a missing font.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../ui/xvfb.sh"
app=${OMBRIX_APP:?OMBRIX_APP names the ombrix_app program}
work=""
_ui_tempdir work

# A home whose settings name a fake interpreter library in $work/py/lib.
home=$work/home
mkdir -p "$home/.ombrix" "$work/py/lib"
printf '{"general": {"log": "Trace", "python311": "%s/py/lib/libpython3.11.so"}}' "$work" >"$home/.ombrix/config.dat"
cat >"$work/py/lib/python3.11" <<'SH'
#!/bin/sh
for a in "$@"; do printf '[%s]\n' "$a"; done
exit "${FAKE_CODE:-0}"
SH
chmod +x "$work/py/lib/python3.11"

run() {  # run EXPECTED_CODE EXPECTED_STDOUT ARGS...: stdout and exit code of the launcher
  local want_code=$1 want_out=$2 got code
  shift 2
  got=$(env -u DISPLAY -u XDG_DATA_HOME HOME="$home" "$app" "$@" 2>"$work/stderr")
  code=$?
  [ "$code" = "$want_code" ] || ui_fail "ombrix_app $* exited $code, expected $want_code ($(cat "$work/stderr"))"
  [ "$got" = "$want_out" ] || ui_fail "ombrix_app $* printed:
$got
expected:
$want_out"
}

usage=$'\n\nombrix_app\n\nUsage:\n  ombrix_app [--help] [--data <file>]\n\nOptions:\n  --help          Display this help message.\n  --data <file>   Open data file.\n\nExamples:\n  ombrix_app --data /path/to/data.csv'

run 0 "$usage" --help
run 0 "$usage" --HELP
run 0 "$usage" --Help extra words
env HOME="$home" "$app" --help >&- 2>/dev/null || ui_fail "--help with standard output closed did not exit 0"
env HOME="$home" "$app" --help | true
[ "${PIPESTATUS[0]}" = 0 ] || ui_fail "--help into a closed pipe did not exit 0"

# Command mode: every argument unchanged, spaces and quotes included.
run 0 $'[x]\n[--help]' x --help
run 0 $'[-c]\n[print(1)]' -c 'print(1)'
run 0 $'[a b]\n[it\'s]\n["q"]\n[]\n[  ]' 'a b' "it's" '"q"' '' '  '
FAKE_CODE=7 run 7 '[script.py]' script.py

# No interpreter anywhere: a message on standard error and 127.
printf '{"general": {"python311": "%s/none/libpython3.11.so"}}' "$work" >"$work/nopy.json"
mkdir -p "$work/nopy/.ombrix" && cp "$work/nopy.json" "$work/nopy/.ombrix/config.dat"
out=$(env HOME="$work/nopy" OMBRIX_TEST_SYSTEM_PYTHON="$work/none/python3.11" "$app" -c 'print(1)' 2>"$work/stderr")
code=$?
[ "$code" = 127 ] || ui_fail "no interpreter exited $code, expected 127"
[ -z "$out" ] || ui_fail "no interpreter printed '$out'"
grep -q 'Python 3.11 interpreter not found' "$work/stderr" || ui_fail "no message on standard error: $(cat "$work/stderr")"

# Output arrives as the child writes it: a prompt shows before the child reads.
cat >"$work/py/lib/python3.11" <<'SH'
#!/bin/sh
printf 'name? '
read -r name
printf 'hello %s\n' "$name"
SH
fifo=$work/in.fifo
mkfifo "$fifo"
env HOME="$home" "$app" -c 'input()' <"$fifo" >"$work/prompt.txt" 2>&1 &
prompt_pid=$!
_ui_pids+=("$prompt_pid")
exec {to_app}>"$fifo"
APP_PID=$prompt_pid wait_line "$work/prompt.txt" '^name\? ' 10
echo world >&$to_app
exec {to_app}>&-
wait "$prompt_pid" || ui_fail "the prompting child failed"
[ "$(cat "$work/prompt.txt")" = "name? hello world" ] || ui_fail "prompt run printed '$(cat "$work/prompt.txt")'"

latest_log() { ls -t "$1"/.ombrix/logs/*.txt 2>/dev/null | head -n 1; }

# Fatal signals on the main thread, on a worker and from an uncaught exception:
# one fatal line, exit code 1.
for where in main worker terminate; do
  h=$work/crash-$where
  mkdir -p "$h/.ombrix"
  printf '{"general": {"log": "Trace"}}' >"$h/.ombrix/config.dat"
  env -u DISPLAY HOME="$h" OMBRIX_TEST_CRASH=$where "$app" >/dev/null 2>&1
  code=$?
  [ "$code" = 1 ] || ui_fail "crash on $where exited $code, expected 1"
  log=$(latest_log "$h")
  n=$(grep -c ' ## fatal ## ' "$log")
  [ "$n" = 1 ] || ui_fail "crash on $where left $n fatal lines"
  want='Fatal signal 11 \(SIGSEGV\) at 0x'
  [ "$where" = terminate ] && want='Fatal signal 6 \(SIGABRT\) at 0x'
  grep -Eq " ## fatal ## $want[0-9a-f]+\$" "$log" || ui_fail "crash on $where: $(grep fatal "$log")"
done

# The window, on a private X server.
xvfb_start
app_start "$app"
wait_log 'Main loop is ready to start'
kill -TERM "$APP_PID"
wait "$APP_PID"
code=$?
[ "$code" = 0 ] || ui_fail "SIGTERM gave exit code $code"
wait_log 'Main loop has finished' 1
wait_log 'End of session' 1
python3 - "$APP_HOME/.ombrix/config.dat" <<'PY' || ui_fail "no geometry in config.dat: $(cat "$APP_HOME/.ombrix/config.dat")"
import json, sys
window = json.load(open(sys.argv[1]))["window"]
assert window["width"] >= 600 and window["height"] >= 480 and window["maximized"] in (0, False), window
PY

# --Data with a file opens it; the options' case does not matter.
app_start "$app" --Data "$work/some file.csv"
wait_log "Opening file '$work/some file.csv'"
wait_log 'Main loop is ready to start'
kill -INT "$APP_PID"
wait "$APP_PID" || ui_fail "SIGINT did not close in order"

# A missing font: one fatal line, exit 1, no loop.
OMBRIX_TEST_TEXT_FONT=$work/missing.ttf app_start "$app"
wait "$APP_PID"
code=$?
[ "$code" = 1 ] || ui_fail "a missing font exited $code"
log=$(latest_log "$APP_HOME")
[ "$(grep -c ' ## fatal ## ' "$log")" = 1 ] || ui_fail "fatal lines: $(grep fatal "$log")"
grep -q " ## fatal ## Error initializing application: Required system font is missing: $work/missing.ttf\$" "$log" ||
  ui_fail "no font line: $(grep fatal "$log")"
! grep -q 'Main loop' "$log" || ui_fail "the loop ran with a missing font"

# A per-user folder that is a file: one line naming it on standard error, exit 1.
mkdir -p "$work/filehome" && touch "$work/filehome/.ombrix"
out=$(env -u DISPLAY HOME="$work/filehome" "$app" 2>"$work/stderr")
code=$?
[ "$code" = 1 ] || ui_fail "an unusable per-user folder exited $code"
[ -z "$out" ] || ui_fail "an unusable per-user folder printed '$out'"
[ "$(cat "$work/stderr")" = "Per-user folder '$work/filehome/.ombrix' cannot be used: it is a file, not a folder" ] ||
  ui_fail "an unusable per-user folder said: $(cat "$work/stderr")"
# `make run`: the window on a display; without one, one line and the module-mode job.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${OMBRIX_BUILD:?OMBRIX_BUILD names the build folder}
app_start bash "$root/scripts/run.sh" "$build"
wait_log 'Main loop is ready to start'
kill -TERM "$APP_PID"
wait "$APP_PID" || ui_fail "make run's window did not close in order"
if ls "$build"/bin/ombrix.*.so >/dev/null 2>&1; then
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" FILE="$root/examples/flight.csv" \
    bash "$root/scripts/run.sh" "$build" 2>"$work/stderr") || ui_fail "module-mode job failed: $(cat "$work/stderr")"
  [ "$(head -n 1 <<<"$out")" = "ombrix: no display (DISPLAY is not set); running the module-mode job on $root/examples/flight.csv instead." ] ||
    ui_fail "run.sh without a display printed: $(head -n 3 <<<"$out")"
  [ "$(wc -l <<<"$out")" -gt 2 ] || ui_fail "the module-mode job printed no tree: $out"
fi
echo "launcher: all cases passed"
