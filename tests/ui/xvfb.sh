# Window-test helpers, sourced by the tests in tests/ui and the scenarios in
# tests/ui/shots. Each test starts its own X server and its own programs and
# ends exactly those (by the ids it recorded) when the shell exits.
#
#   xvfb_start [DPI]                  own Xvfb (XVFB_SCREEN, default 1920x1080x24) on a
#                                     display it picks; exports DISPLAY; DPI sets Xft.dpi
#   app_start CMD [ARGS...]           runs CMD under a fresh HOME whose settings put the
#                                     log at Trace (or a copy of APP_CONFIG when set) and
#                                     the files of APP_PLUGINS in its plug-ins folder;
#                                     sets APP_PID, APP_HOME, APP_OUT
#   input_app_start [ARGS...]         xvfb_start, then app_start of $OMBRIX_BIN/ombrix_app
#                                     with ARGS; returns once its main loop runs and its window is at
#                                     rest (wait_settled); sets log (log_file), the window's
#                                     place and size (app_window) and field_y, the height of
#                                     its input box in the window
#   wait_line FILE REGEX [SECONDS]    waits until a line of FILE matches (extended regex)
#   wait_log REGEX [SECONDS]          the same for the newest log file under APP_HOME
#   wait_lines FILE REGEX N [SECONDS] waits until N lines of FILE match
#   log_file                          the newest log file under APP_HOME
#   double_click REGEX X Y            one double click at screen X Y; waits until the log
#                                     holds one more line matching
#   shift_click X Y                   a click with Shift held at a point of the window
#                                     (app_window)
#   xdo ARGS...                       xdotool on the test's display
#   capture FILE.png                  the whole screen as a PNG
#   pixel X Y [FILE.png]              the pixel as rrggbb (screen, or a captured file)
#   expect_pixel X Y RRGGBB [TOL] [FILE.png]
#                                     fails unless every channel is within TOL (default 0)
#   wait_pixel X Y RRGGBB [TOL]       waits until the screen's pixel is the colour (within
#                                     TOL), else fails as expect_pixel does
#   wait_colour X Y W H RRGGBB TOL [SECONDS]
#                                     waits until one capture of the screen holds a pixel of
#                                     the rectangle within TOL of the colour in every channel
#                                     (one capture a try: a short-lived sight is not missed
#                                     between probes on a loaded machine)
#   wait_frames [N]                   waits until the program's window (wid, found when
#                                     unset) has gone through N turns of its main loop
#                                     (default 6): input sent before has then reached its
#                                     frames and what they drew is on screen
#   capture_settled FILE.png          capture once the input sent before is drawn
#                                     (wait_frames) and two captures a few turns
#                                     apart are the same: layout and animations at rest
#   wait_settled                      the same without keeping the picture
#   ui_fail TEXT                      prints TEXT and the programs' output, then exits 1
#   set_clipboard TEXT                the clipboard holds TEXT (a printf format), set with
#                                     xclip, until the next call takes it over
#   paste_block TEXT                  Ctrl+V of TEXT (set_clipboard) into the focused input
#                                     box; returns once the pasted block ran
#   paste_statement Y TEXT            a click into the input box at height Y of the window
#                                     (app_window), then paste_block TEXT
#   save_script_through_dialog REGEX [X Y]...
#                                     the ribbon's Export to Python Script, a click at each point
#                                     X Y of the window once it shows (its switches keep their
#                                     state; SAVE AS BACKUP is at 456 129), its Select File (a
#                                     preset dialog answer names the file) and SAVE, at scale 1
#                                     in the window's first size; waits for the "Saved to" line
#                                     matching REGEX
#   no_failed_line                    fails when a Python line the program ran failed (its
#                                     newest log holds append_stderr)
#   app_close                         SIGTERM to the program; fails unless it closes in order
#   wait_app_exit SECONDS WHAT        waits until the program, asked to close, has ended;
#                                     fails with "the window still runs SECONDSs after WHAT"
#                                     or unless its exit code is 0; clears APP_PID
#   replay_checked SCRIPT OUT [ARGS...] < CHECK.py
#                                     runs CHECK.py (Python, on stdin) as `- SCRIPT ARGS... OUT`
#                                     in module mode with a fresh HOME (OUT-home) and the test
#                                     probes (PROBES, when set) importable, its output in OUT.txt;
#                                     fails when it fails
#   replay_script SCRIPT OUT [ARGS...] < CHECK.py
#                                     replay_checked, and fails when it says a chart was not
#                                     restored
#   restored_charts OUT ID...         fails unless each chart 0xID was saved as OUT-ID.png
#   autosave_each_minute              settings (APP_CONFIG) with the autosave every minute and
#                                     the log at Trace, and the autosave's clock (a file,
#                                     OMBRIX_TEST_AUTOSAVE_CLOCK) at 0 s
#   autosave_now                      the clock a minute on; waits for the autosave's "Saved
#                                     to" line and sets AUTOSAVE to the script it names
#
# XCAPTURE names the capture tool (built with the tests); UI_TIMEOUT the default wait.

XVFB_SCREEN=${XVFB_SCREEN:-1920x1080x24}
UI_TIMEOUT=${UI_TIMEOUT:-20}
_ui_pids=()
_ui_dirs=()

ui_cleanup() {
  local i pid
  for ((i = ${#_ui_pids[@]} - 1; i >= 0; i--)); do
    pid=${_ui_pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 1 40); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  _ui_pids=()
  for dir in "${_ui_dirs[@]}"; do rm -rf -- "$dir"; done
  _ui_dirs=()
}
trap ui_cleanup EXIT
trap 'exit 130' INT TERM

ui_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${APP_OUT:-}" ] && [ -f "$APP_OUT" ]; then
    echo "--- program output ($APP_OUT)" >&2
    tail -n 40 "$APP_OUT" >&2
  fi
  exit 1
}

# Makes a temporary folder, removed at exit, and stores its path in the variable named $1.
_ui_tempdir() {
  local made
  made=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-ui.XXXXXX") || ui_fail "cannot make a temporary folder"
  _ui_dirs+=("$made")
  printf -v "$1" '%s' "$made"
}

xvfb_start() {
  local dpi=${1:-} dir display=""
  _ui_tempdir dir
  # -displayfd: the server picks a free display and writes its number once it
  # accepts connections. -br: a black root, so unpainted pixels are 000000.
  # -r: no key auto-repeat; xdotool holds each key for half its delay, and on
  # a loaded machine that can outlast the repeat delay, typing a letter twice.
  Xvfb -displayfd 3 -screen 0 "$XVFB_SCREEN" -nolisten tcp -br -r -noreset 3>"$dir/display" >/dev/null 2>"$dir/xvfb.log" &
  XVFB_PID=$!
  _ui_pids+=("$XVFB_PID")
  # Ends the server should this shell be killed before its cleanup can run.
  (while kill -0 $$ 2>/dev/null; do sleep 1; done; kill -TERM "$XVFB_PID" 2>/dev/null) </dev/null >/dev/null 2>&1 &
  _ui_pids+=($!)
  for _ in $(seq 1 200); do
    # The file may not exist yet (the server's redirection comes later), and
    # callers may run under set -e.
    display=$(head -n 1 "$dir/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$display" ] || ui_fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
  export DISPLAY=":$display"
  if [ -n "$dpi" ]; then
    printf 'Xft.dpi: %s\n' "$dpi" | xrdb -merge || ui_fail "xrdb could not set Xft.dpi"
  fi
}

app_start() {
  [ -n "${DISPLAY:-}" ] || ui_fail "app_start needs a display (xvfb_start)"
  _ui_tempdir APP_HOME
  APP_OUT=$APP_HOME/output.txt
  mkdir -p "$APP_HOME/.ombrix"
  if [ -n "${APP_CONFIG:-}" ]; then
    cp "$APP_CONFIG" "$APP_HOME/.ombrix/config.dat"
  else
    printf '{"general": {"log": "Trace"}}' >"$APP_HOME/.ombrix/config.dat"
  fi
  if [ -n "${APP_PLUGINS:-}" ]; then
    mkdir -p "$APP_HOME/.ombrix/plugins"
    cp $APP_PLUGINS "$APP_HOME/.ombrix/plugins/"
  fi
  env -u XDG_DATA_HOME HOME="$APP_HOME" "$@" >"$APP_OUT" 2>&1 &
  APP_PID=$!
  wid=  # the new program's window is found again
  _ui_pids+=("$APP_PID")
}

input_app_start() {
  xvfb_start
  app_start "${OMBRIX_BIN:?}/ombrix_app" "$@"
  wait_log 'Main loop is ready to start' 120
  log=$(log_file)
  app_window
  wait_settled
  field_y=$((HEIGHT - 52))
}

wait_line() {
  local file=$1 regex=$2 seconds=${3:-$UI_TIMEOUT} i
  for ((i = 0; i < seconds * 20; i++)); do
    [ -f "$file" ] && grep -Eq -- "$regex" "$file" && return 0
    if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      [ -f "$file" ] && grep -Eq -- "$regex" "$file" && return 0
      ui_fail "the program ended before a line matched '$regex' in $file"
    fi
    sleep 0.05
  done
  ui_fail "no line matched '$regex' in $file within ${seconds}s"
}

wait_lines() {
  local file=$1 regex=$2 count=$3 seconds=${4:-$UI_TIMEOUT} i
  for ((i = 0; i < seconds * 20; i++)); do
    [ -f "$file" ] && (($(grep -Ec -- "$regex" "$file") >= count)) && return 0
    if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      [ -f "$file" ] && (($(grep -Ec -- "$regex" "$file") >= count)) && return 0
      ui_fail "the program ended before $count lines matched '$regex' in $file"
    fi
    sleep 0.05
  done
  ui_fail "fewer than $count lines matched '$regex' in $file within ${seconds}s"
}

log_file() {
  ls -t "$APP_HOME"/.ombrix/logs/*.txt 2>/dev/null | head -n 1 || true
}

# Lines of the newest log that match $1 (an extended regex).
count_log() {
  local log
  log=$(log_file)
  if [ -z "$log" ]; then echo 0; return; fi
  grep -Ec -- "$1" "$log"
}

# Waits until more than $2 lines of the newest log match $1.
wait_more() {
  local regex=$1 before=$2 seconds=${3:-$UI_TIMEOUT} i
  for ((i = 0; i < seconds * 20; i++)); do
    (($(count_log "$regex") > before)) && return 0
    if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      ui_fail "the program ended while waiting for '$regex'"
    fi
    sleep 0.05
  done
  ui_fail "no new line matched '$regex' within ${seconds}s"
}

wait_log() {
  local regex=$1 seconds=${2:-$UI_TIMEOUT} i log
  for ((i = 0; i < seconds * 20; i++)); do
    log=$(log_file)
    [ -n "$log" ] && break
    sleep 0.05
  done
  [ -n "$log" ] || ui_fail "no log file under $APP_HOME/.ombrix/logs"
  wait_line "$log" "$regex" "$seconds"
}

# The window hands every click to a frame of its own, however long the
# frames are: one double click is enough.
double_click() {
  local regex=$1 x=$2 y=$3 log before
  log=$(log_file)
  [ -n "$log" ] || ui_fail "no log file under $APP_HOME/.ombrix/logs"
  before=$(grep -Ec -- "$regex" "$log")
  xdo mousemove "$x" "$y" click --repeat 2 --delay 80 1
  wait_lines "$log" "$regex" $((before + 1))
}

shift_click() {
  xdo mousemove $(at "$1" "$2")
  xdo keydown shift click 1 keyup shift
}

# The program's main window: its id in `wid`, its place and size in X, Y,
# WIDTH and HEIGHT.
app_window() {
  _app_wid
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}

# The program's main window's id in `wid`.
_app_wid() {
  wid=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
  [ -n "$wid" ] || ui_fail "no window named 'ombrix 24.12.0'"
}

# Screen coordinates of a point given relative to the window (app_window).
at() { echo $((X + $1)) $((Y + $2)); }

# app_start with the log at Trace and theme $1 (0 dark, 1 light); the rest
# are the program and its arguments.
app_start_theme() {
  local theme=$1 dir
  shift
  _ui_tempdir dir
  printf '{"general": {"log": "Trace"}, "theme": {"live": %d, "file": 0}}' "$theme" >"$dir/config.dat"
  APP_CONFIG="$dir/config.dat" app_start "$@"
}

xdo() {
  xdotool "$@" || ui_fail "xdotool $*"
}

capture() {
  "${XCAPTURE:?XCAPTURE names the capture tool}" "$1" || ui_fail "capture to $1"
}

capture_settled() {
  local file=$1 i
  wait_frames
  capture "$file"
  for ((i = 0; i < UI_TIMEOUT * 4; i++)); do
    wait_frames 4
    capture "$file.next.png"
    if cmp -s "$file" "$file.next.png"; then
      rm -f "$file.next.png"
      return 0
    fi
    mv -f "$file.next.png" "$file"
  done
  ui_fail "the screen kept changing while waiting for a still picture for $file"
}

wait_settled() {
  local dir
  _ui_tempdir dir
  capture_settled "$dir/settled.png"
  rm -rf -- "$dir"
}

pixel() {
  "${XCAPTURE:?XCAPTURE names the capture tool}" --probe "$@"
}

# True when every channel of the colours $1 and $2 differs by at most $3.
_colour_near() {
  local shift a b
  for shift in 16 8 0; do
    a=$(((16#$1 >> shift) & 255))
    b=$(((16#$2 >> shift) & 255))
    ((a - b <= $3 && b - a <= $3)) || return 1
  done
}

expect_pixel() {
  local x=$1 y=$2 want=$3 tolerance=${4:-0} file=${5:-} got
  got=$(pixel "$x" "$y" ${file:+"$file"}) || ui_fail "cannot read the pixel at ($x, $y)"
  _colour_near "$got" "$want" "$tolerance" || ui_fail "pixel ($x, $y) is $got, expected $want (tolerance $tolerance)"
}

wait_pixel() {
  local x=$1 y=$2 want=$3 tolerance=${4:-0} seconds=${5:-$UI_TIMEOUT} got i
  for ((i = 0; i < seconds * 20; i++)); do
    got=$(pixel "$x" "$y") || ui_fail "cannot read the pixel at ($x, $y)"
    _colour_near "$got" "$want" "$tolerance" && return 0
    if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      ui_fail "the program ended while pixel ($x, $y) was $got, waiting for $want"
    fi
    sleep 0.05
  done
  ui_fail "pixel ($x, $y) is $got, expected $want (tolerance $tolerance) within ${seconds}s"
}

wait_colour() {
  local x=$1 y=$2 w=$3 h=$4 want=$5 tolerance=$6 seconds=${7:-$UI_TIMEOUT} n deadline
  deadline=$((SECONDS + seconds))
  while :; do
    n=$("${XCAPTURE:?XCAPTURE names the capture tool}" --count "$x" "$y" "$w" "$h" "$want" "$tolerance") ||
      ui_fail "cannot count pixels of $want"
    ((n > 0)) && return 0
    ((SECONDS > deadline)) && break
    if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      ui_fail "the program ended while waiting for $want in ($x, $y, $w x $h)"
    fi
    sleep 0.05
  done
  ui_fail "no pixel of $want (tolerance $tolerance) in ($x, $y, $w x $h) within ${seconds}s"
}

# One statement typed into the input box, the field at height Y of the
# program's window (app_window); returns once the tree was rebuilt after it.
run_statement() {
  local before
  before=$(count_log 'update_step1 \[leave\]')
  xdo mousemove --window "$wid" 300 "$1" click 1
  wait_frames
  xdo type --delay 15 "$2"
  xdo key Return
  wait_more 'update_step1 \[leave\]' "$before"
}

# The program polls its window's events at the start of each turn of its loop
# and answers a ping there; pings sent one after another, each once the one
# before was answered, count its turns (xcapture --turns). Input sent before
# the first ping is queued by the first answer; of a click elsewhere, the
# pointer's move, the press and the release take a frame each.
wait_frames() {
  local turns=${1:-6}
  [ -n "${wid:-}" ] || _app_wid
  "${XCAPTURE:?XCAPTURE names the capture tool}" --turns "$wid" "$turns" $((UI_TIMEOUT * 3)) ||
    ui_fail "the program's window did not go through $turns turns of its loop"
}

set_clipboard() {
  [ -n "${_ui_clip:-}" ] || _ui_tempdir _ui_clip
  printf "$1" >"$_ui_clip/clip.txt"
  xclip -selection clipboard -quiet -i "$_ui_clip/clip.txt" >/dev/null 2>&1 &
  _ui_pids+=($!)
  for _ in $(seq 1 200); do
    [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$(cat "$_ui_clip/clip.txt")" ] && return 0
    sleep 0.05
  done
  ui_fail "xclip did not take the clipboard"
}

paste_block() {
  local before
  set_clipboard "$1"
  before=$(count_log 'update_step1 \[leave\]')
  xdo key ctrl+v
  wait_more 'update_step1 \[leave\]' "$before" 120
}

paste_statement() {
  xdo mousemove --window "$wid" 300 "$1" click 1
  wait_frames
  paste_block "$2"
}

save_script_through_dialog() {
  local saved=$1 dialogs
  shift
  xdo mousemove $(at 373 30) click 1
  wait_frames
  wait_pixel $(at 540 280) 121212  # the dialog's own background
  wait_settled
  while (($# >= 2)); do
    xdo mousemove $(at "$1" "$2") click 1
    wait_frames
    shift 2
  done
  dialogs=$(count_log 'on_dialog \[leave\]')
  xdo mousemove $(at 1079 171) click 1
  wait_frames
  wait_more 'on_dialog \[leave\]' "$dialogs"
  wait_frames
  xdo mousemove $(at 386 277) click 1
  wait_frames
  wait_log "Saved to $saved\." 120
}

autosave_each_minute() {
  _ui_tempdir _ui_autosave
  echo 0 >"$_ui_autosave/clock"
  export OMBRIX_TEST_AUTOSAVE_CLOCK=$_ui_autosave/clock
  printf '{"general": {"log": "Trace", "autosave": "Every 1 minute"}}' >"$_ui_autosave/config.dat"
  APP_CONFIG=$_ui_autosave/config.dat
}

autosave_now() {
  local saved='Saved to .*/autosave_[0-9_]+\.py\.' clock=${OMBRIX_TEST_AUTOSAVE_CLOCK:?autosave_each_minute sets the clock} before
  before=$(count_log "$saved")
  # The clock file is replaced whole, never read half-written.
  echo $(($(cat "$clock") + 60)) >"$clock.next"
  mv -f "$clock.next" "$clock"
  wait_more "$saved" "$before" 120
  AUTOSAVE=$(grep -E "$saved" "$(log_file)" | tail -n 1 | sed -E 's/.* Saved to (.*)\.$/\1/')
}

no_failed_line() {
  local log
  log=$(log_file)
  if grep -q 'append_stderr' "$log"; then
    ui_fail "a line failed: $(grep -B3 'append_stderr' "$log" | head -20)"
  fi
}

app_close() {
  kill -TERM "$APP_PID"
  wait "$APP_PID" || ui_fail "ombrix_app did not close in order"
}

wait_app_exit() {
  local seconds=$1 what=$2 i code
  for ((i = 0; i < seconds * 20; i++)); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$APP_PID" 2>/dev/null && ui_fail "the window still runs ${seconds}s after $what"
  wait "$APP_PID"
  code=$?
  APP_PID=
  ((code == 0)) || ui_fail "ombrix_app ended with exit code $code"
}

replay_checked() {
  local script=$1 out=$2
  shift 2
  mkdir -p "$out-home"
  HOME="$out-home" PYTHONPATH="$OMBRIX_BIN${PROBES:+:$PROBES}" DISPLAY= "$PYTHON" - "$script" "$@" "$out" \
    >"$out.txt" 2>&1 || ui_fail "replaying $script: $(cat "$out.txt")"
}

replay_script() {
  local script=$1 out=$2 name
  name=$(basename "$out")
  replay_checked "$@"
  if grep -q 'not restored' "$out.txt"; then
    ui_fail "$name: a chart was not restored: $(cat "$out.txt")"
  fi
}

restored_charts() {
  local out=$1 chart
  shift
  for chart in "$@"; do
    [ -s "$out-$chart.png" ] || ui_fail "$(basename "$out"): chart 0x$chart did not come back: $(cat "$out.txt")"
  done
}
