#!/usr/bin/env bash
# Pastes in a fresh ombrix_app while the clipboard's owner does not answer:
# the window draws again once the wait's limit has passed, the paste is empty,
# the status bar and the log say "The clipboard's owner did not answer;
# nothing was pasted" once, lines typed afterwards run, and SIGTERM then
# closes the window with exit code 0. ROW picks the case:
#   stopped   an xclip stopped with SIGSTOP owns the clipboard; Ctrl+V in the
#             input box, in the script editor and on the model tab's canvas
#   exiting   an owner that ends at the request without answering, one for
#             each of the three places
#   close     SIGTERM while a paste waits on a stopped xclip: the window
#             closes in order once the wait ends
#   transfers an INCR transfer cut after its first piece is an empty paste; an
#             owner stopped and continued after the limit, then a live owner:
#             the live owner's text; a live INCR text of 320 KB pasted whole;
#             an owner that offers only STRING (Latin-1) pastes its text
#   own       a console's line and a tree node's "Copy Specific Name", copied
#             in the window, paste back at once, without asking anyone
# Needs OMBRIX_BIN, OMBRIX_SOURCE_DIR, PYTHON, XCAPTURE and XSELECTION_OWNER.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/model_tab.sh"
: "${OMBRIX_BIN:?}" "${OMBRIX_SOURCE_DIR:?}" "${PYTHON:?}" "${XCAPTURE:?}" "${XSELECTION_OWNER:?}"
row=${ROW:?ROW names the case}

slow=120
_ui_tempdir work
silent_line="The clipboard's owner did not answer; nothing was pasted"
# Well past the waits' limits (3 s an answer, 10 s a read): a window that
# does not draw again by then never will.
back_within=$((UI_TIMEOUT + 10))

click() {
  xdo mousemove $(at "$1" "$2") click 1
  wait_frames
}

# The window goes through turns of its loop again, within back_within.
drawing_again() {
  "$XCAPTURE" --turns "$wid" 6 "$back_within" || ui_fail "the window did not draw again after $1"
}

# The tests' own clipboard owner: MODE FILE [CHUNK]; returns once it owns the
# clipboard.
owner_start() {
  local out=$work/owner.$RANDOM.out
  "$XSELECTION_OWNER" "$@" >"$out" 2>&1 &
  _ui_pids+=($!)
  OWNER_PID=$!
  wait_line "$out" '^owning$'
}

# An xclip serving TEXT (a printf format), then stopped as a terminal stops
# it with Ctrl+Z.
stopped_xclip() {
  set_clipboard "$1"
  XCLIP_PID=${_ui_pids[-1]}
  kill -STOP "$XCLIP_PID" || ui_fail "cannot stop xclip"
}

# The clipboard's owner for the next silent paste of this row.
silent_owner() {
  case $row in
    stopped) [ -n "${XCLIP_PID:-}" ] || stopped_xclip 'never = 1' ;;
    exiting)
      printf 'never = 1' >"$work/never.txt"
      owner_start exit "$work/never.txt"
      ;;
  esac
}

# Ctrl+V where the keyboard is, with a silent owner: the window draws again,
# and one read, one warning and one status line more are in the log.
paste_nothing() {
  local where=$1 reads warnings statuses
  reads=$(count_log 'Clipboard\.read \[leave\]')
  warnings=$(count_log "## warn ## $silent_line")
  statuses=$(count_log "Status: ")
  xdo key ctrl+v
  drawing_again "Ctrl+V $where"
  wait_more 'Clipboard\.read \[leave\]' "$reads"
  wait_more "Status: $silent_line" "$statuses"
  (($(count_log 'Clipboard\.read \[leave\]') == reads + 1)) || ui_fail "Ctrl+V $where read the clipboard more than once"
  (($(count_log "## warn ## $silent_line") == warnings + 1)) || ui_fail "Ctrl+V $where: not one warning"
  (($(count_log "Status: ") == statuses + 1)) ||
    ui_fail "Ctrl+V $where: not one status line: $(grep 'Status: ' "$(log_file)" | tail -n 3)"
}

# A line typed into the input box runs: it writes NAME.txt.
line_runs() {
  run_statement "$field_y" "open(r'$work/$1.txt', 'w').write('ran' + chr(10))"
  wait_line "$work/$1.txt" '^ran$' "$slow"
}

# The value of a Python expression, written by a line typed into the input box.
value_of() {
  rm -f "$work/value.txt"
  run_statement "$field_y" "open(r'$work/value.txt', 'w', encoding='utf-8').write(repr($1) + chr(10))"
  wait_line "$work/value.txt" '^' "$slow"
  cat "$work/value.txt"
}

close_in_order() {
  kill -TERM "$APP_PID"
  wait_app_exit "$back_within" "$1"
  grep -q 'Main loop has finished' "$log" || ui_fail "no 'Main loop has finished' in the log"
  grep -q 'End of session' "$log" || ui_fail "no 'End of session' in the log"
}

case $row in
  stopped | exiting)
    input_app_start
    # The input box.
    silent_owner
    click 300 "$field_y"
    paste_nothing "in the input box"
    line_runs after_input
    # The script editor: what is typed after the paste runs with F5.
    silent_owner
    click 20 71
    click 400 300
    paste_nothing "in the script editor"
    xdo type --delay 20 "open(r'$work/after_editor.txt', 'w').write('ran' + chr(10))"
    xdo key F5
    wait_line "$work/after_editor.txt" '^ran$' "$slow"
    # The model tab's canvas.
    silent_owner
    xdo key F3
    wait_log 'TB3\.on_visible \[enter\]'
    wait_settled
    click $(model_canvas 500 300)
    loads=$(count_log 'clipboard::load \[leave\]')
    paste_nothing "on the model tab's canvas"
    wait_more 'clipboard::load \[leave\]' "$loads"
    xdo key F4
    wait_log 'TB4\.on_visible \[enter\]'
    wait_settled
    line_runs after_canvas
    no_failed_line
    close_in_order "SIGTERM after the pastes"
    ;;
  close)
    input_app_start
    stopped_xclip 'never = 1'
    click 300 "$field_y"
    reads=$(count_log 'Clipboard\.read \[enter\]')
    xdo key ctrl+v
    # The read has begun (on a window that never draws again, SIGTERM goes
    # on regardless and must close it).
    for ((i = 0; i < UI_TIMEOUT * 20; i++)); do
      (($(count_log 'Clipboard\.read \[enter\]') > reads)) && break
      sleep 0.05
    done
    close_in_order "SIGTERM during a paste's wait"
    # The close came after the wait, which ended with its warning.
    awk -v silent="$silent_line" '
      index($0, silent) && !warned { warned = NR }
      /Main loop has finished/ && !finished { finished = NR }
      END { exit !(warned && finished && warned < finished) }' "$log" ||
      ui_fail "no warning of the silent owner before the main loop finished"
    ;;
  transfers)
    input_app_start
    # An INCR transfer whose owner ends after the first piece.
    "$PYTHON" -c "import sys; sys.stdout.write('cut = [\n' + '    1,\n' * 40000 + ']\n')" >"$work/cut.txt"
    owner_start incr-die "$work/cut.txt" 65536
    click 300 "$field_y"
    paste_nothing "of a transfer cut short"
    line_runs after_cut
    # A stopped owner continued after the limit, then a live one.
    stopped_xclip 'v = 1'
    click 300 "$field_y"
    paste_nothing "with a stopped owner"
    kill -CONT "$XCLIP_PID"
    set_clipboard 'v = 2'
    click 300 "$field_y"
    before=$(count_log 'Status: ')
    xdo key ctrl+v
    wait_frames
    xdo key Return
    wait_frames
    [ "$(value_of v)" = "2" ] || ui_fail "after the stopped owner, the live owner's paste gave v = $(cat "$work/value.txt")"
    # A live text of 320 KB, served in 64 KiB pieces: its lines run as one block.
    "$PYTHON" - "$work" >"$work/big.txt" <<'PY'
import sys
rows = "".join(f"row {i:06d} " + "x" * 50 + "\n" for i in range(5200))
print("import hashlib")
print(f"big = '''{rows}'''")
print(f"open(r'{sys.argv[1]}/big.sha', 'w').write(hashlib.sha256(big.encode()).hexdigest() + chr(10))")
PY
    (($(stat -c %s "$work/big.txt") >= 300 * 1024)) || ui_fail "the big text is too small"
    want=$("$PYTHON" - "$work/big.txt" <<'PY'
import hashlib, sys
text = open(sys.argv[1]).read()
body = text.split("'''")[1]
print(hashlib.sha256(body.encode()).hexdigest())
PY
)
    owner_start serve "$work/big.txt" 65536
    click 300 "$field_y"
    xdo key ctrl+v
    wait_line "$work/big.sha" '^[0-9a-f]{64}$' "$slow"
    [ "$(cat "$work/big.sha")" = "$want" ] || ui_fail "the 320 KB text did not arrive whole"
    # STRING alone, in Latin-1.
    printf "s = 'caf\xe9 \xb5'" >"$work/latin1.txt"
    owner_start string-only "$work/latin1.txt"
    click 300 "$field_y"
    xdo key ctrl+v
    wait_frames
    xdo key Return
    wait_frames
    [ "$(value_of s)" = "'café µ'" ] || ui_fail "the Latin-1 paste gave s = $(cat "$work/value.txt")"
    (($(count_log 'Status: ') == before)) ||
      ui_fail "a paste from a live owner showed a status line: $(grep 'Status: ' "$(log_file)" | tail -n 3)"
    no_failed_line
    close_in_order "SIGTERM after the pastes"
    ;;
  own)
    input_app_start --data "$OMBRIX_SOURCE_DIR/examples/flight.csv"
    wait_log 'update_step1 \[leave\]' "$slow"
    wait_settled
    # Another program owned the clipboard before: it never answers.
    stopped_xclip 'never = 1'
    reads=$(count_log 'Clipboard\.read \[enter\]')
    statuses=$(count_log 'Status: ')
    # Copy Specific Name of the tree's row 1 (Airspeed [m/s] of flight).
    xdo mousemove $(at $((WIDTH - 250)) 129) click 3
    wait_frames
    xdo mousemove $(at $((WIDTH - 190)) 146)
    wait_frames
    xdo click 1
    wait_more 'on_menu_copy_specific \[leave\]' 0
    click 300 "$field_y"
    xdo type --delay 20 'n = '
    xdo key ctrl+v
    wait_frames
    xdo key Return
    wait_frames
    [ "$(value_of 'n is flight.Airspeed__m_s_')" = "True" ] ||
      ui_fail "the copied name pasted back gave $(cat "$work/value.txt")"
    # A line of the console: printed, shown, its last line selected in the
    # console's box (a key a frame) and copied.
    run_statement "$field_y" "print('w = 5')"
    click 20 93
    click 600 92
    for key in ctrl+End Up End shift+Home ctrl+c; do
      xdo key "$key"
      wait_frames
    done
    click 300 "$field_y"
    xdo key ctrl+v
    wait_frames
    xdo key Return
    wait_frames
    [ "$(value_of w)" = "5" ] || ui_fail "the console's text pasted back gave w = $(cat "$work/value.txt")"
    (($(count_log 'Clipboard\.read \[enter\]') == reads)) || ui_fail "a paste of the window's own copy asked the owner"
    (($(count_log 'Status: ') == statuses)) ||
      ui_fail "a paste of the window's own copy showed a status line: $(grep 'Status: ' "$log" | tail -n 3)"
    no_failed_line
    close_in_order "SIGTERM after the pastes"
    ;;
  *) ui_fail "no row '$row'" ;;
esac
echo "silent owner app ($row): ok"
