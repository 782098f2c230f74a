#!/usr/bin/env bash
# The window benchmarks: ombrix_app under a private Xvfb (Mesa llvmpipe), one
# run per scenario of bench/window/ (each opened by bench/window/prelude.py),
# with the frame statistics hook on (OMBRIX_BENCH_FRAMES). The scenario marks
# its phases with time.monotonic(); bench/window/figures.py reads the frame
# and mark files and prints each figure with its goal. The idle figure runs
# without the hook and counts the process's CPU time over 30 s. The chart
# scenarios (fft, pages) run without the hook too, as a user's window does,
# and time every turn of the main loop from outside (window_turns: the
# window answers a ping at the start of each turn) into turns.txt.
#   window.sh [BUILD] [SCENARIO...]   (default: every scenario)
set -u  # the harness helpers test and retry commands that may fail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
app="$build/bin/ombrix_app"
py="$root/.venv/bin/python"
[ -x "$app" ] || { echo "window.sh: $app is not built" >&2; exit 1; }
source "$root/tests/ui/xvfb.sh"
source "$root/tests/ui/model_tab.sh"
source "$root/bench/window/quiet.sh"
turns_tool="$build/bench/window_turns"
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(line fft pages tree tree_idle console editor export idle model)
UI_TIMEOUT=${UI_TIMEOUT:-60}

xvfb_start
_ui_tempdir out
results="$out/figures.txt"
: >"$results"

# Starts the app on scenario $1 in a fresh folder ($work) with the hook on
# unless BENCH_NO_FRAMES is set; extra environment from the caller.
start_scene() {
  _ui_tempdir work
  cat "$root/bench/window/prelude.py" "$root/bench/window/run.py" >"$work/scene.py"
  : >"$work/marks.txt"
  local frames="$work/frames.txt"
  [ -n "${BENCH_NO_FRAMES:-}" ] && frames=""
  OMBRIX_BENCH_FRAMES="$frames" OMBRIX_TEST_SCRIPT="$work/scene.py" SCENARIO_MARKS="$work/marks.txt" \
    SCENARIO_WORK="$work" SCENARIO_FILE="$root/bench/window/$1.py" app_start "$app"
}

# Waits for the scenario's mark $1 (or its failure) for at most $2 s.
wait_mark() {
  wait_line "$work/marks.txt" "^($1|failed) " "$2"
  if grep -q '^failed ' "$work/marks.txt"; then
    ui_fail "scenario $scene: $(grep '^failed ' "$work/marks.txt")"
  fi
}

# Closes the app in order and prints the scenario's figures.
finish_scene() {
  [ -n "${BENCH_SHOTS:-}" ] && XCAPTURE="$build/tests/xcapture" capture "$BENCH_SHOTS/window_$1.png"
  kill -TERM "$APP_PID"
  wait "$APP_PID" || echo "window.sh: ombrix_app did not close in order ($1)" >&2
  "$py" "$root/bench/window/figures.py" "$1" "$work" | tee -a "$results"
}

# Times the loop's turns into $work/turns.txt until stop_turns.
start_turns() {
  [ -x "$turns_tool" ] || ui_fail "$turns_tool is not built"
  _app_wid
  "$turns_tool" "$wid" "$work/turns.txt" "$work/turns.stop" &
  TURNS_PID=$!
}

stop_turns() {
  : >"$work/turns.stop"
  wait "$TURNS_PID" || echo "window.sh: the turn clock lost the window ($scene)" >&2
}

# Once the window is still, the CPU share over 10 s: "$1 ticks hz seconds
# settled" in the marks.
still_idle() {
  local settled before after
  settled=$(wait_quiet "$APP_PID")
  before=$(cpu_ticks "$APP_PID")
  sleep 10
  after=$(cpu_ticks "$APP_PID")
  echo "$1 $((after - before)) $(getconf CLK_TCK) 10 $settled" >>"$work/marks.txt"
}

# Clicks the point ($1, $2) of the window.
click() {
  app_window
  xdo mousemove $(at "$1" "$2")
  sleep 0.3
  xdo mousedown 1
  sleep 0.15
  xdo mouseup 1
  sleep 0.5
}

# The CPU share over 10 s with the pointer resting at ($2, $3) of the window,
# once the hover's own frames (a hint appearing and fading) have passed:
# "idle.hover.$1 ticks hz seconds settled" in the marks.
hover_idle() {
  local name=$1 settled before after
  xdo mousemove $(at "$2" "$3")
  settled=$(wait_quiet "$APP_PID")
  before=$(cpu_ticks "$APP_PID")
  sleep 10
  after=$(cpu_ticks "$APP_PID")
  echo "idle.hover.$name $((after - before)) $(getconf CLK_TCK) 10 $settled" >>"$work/marks.txt"
}

# CLOCK_MONOTONIC seconds, the clock of the turn file.
monotonic() { "$py" -c 'import time; print(f"{time.monotonic():.6f}")'; }

# The model tab: LOAD of the file $2 (named $1 in the marks), then RUN timed
# turn by turn until the run's results are shown and the window is quiet again.
model_load_run() {
  local name=$1 file=$2 runs
  _ui_tempdir work
  printf '%s\n' "$file" >"$work/answers.txt"
  OMBRIX_BIN="$build/bin" model_tab_start "$work/answers.txt"
  model_click load
  wait_log 'on_file_load \[leave\]' 900
  if grep -q 'Status: .*Cannot load' "$(log_file)"; then ui_fail "LOAD of $file: $(grep 'Status:' "$(log_file)")"; fi
  wait_quiet "$APP_PID" >/dev/null
  start_turns
  runs=$(count_log 'update_step1 \[leave\]')
  echo "model.$name.run.start $(monotonic)" >>"$work/marks.txt"
  # shellcheck disable=SC2046
  xdo mousemove --window "$MODEL_WID" $(_model_at 517 30) click 1
  wait_log 'Status: Model executed successfully\.' 900
  wait_more 'update_step1 \[leave\]' "$runs" 900
  wait_quiet "$APP_PID" >/dev/null
  echo "model.$name.run.end $(monotonic)" >>"$work/marks.txt"
  stop_turns
}

# SIGTERM while the run of $2 is under way: "model.$1.sigterm <exit status>
# <seconds to exit> <End of session logged>" in the marks.
model_sigterm() {
  local name=$1 file=$2 t0 t1 status ended
  _ui_tempdir work
  printf '%s\n' "$file" >"$work/answers.txt"
  OMBRIX_BIN="$build/bin" model_tab_start "$work/answers.txt"
  model_click load
  wait_log 'on_file_load \[leave\]' 900
  wait_quiet "$APP_PID" >/dev/null
  # shellcheck disable=SC2046
  xdo mousemove --window "$MODEL_WID" $(_model_at 517 30) click 1
  wait_log 'on_run \[leave\]' 900
  t0=$(date +%s.%N)
  kill -TERM "$APP_PID"
  wait "$APP_PID"
  status=$?
  t1=$(date +%s.%N)
  ended=0
  grep -q 'End of session' "$(log_file)" && ended=1
  echo "model.$name.sigterm $status $(echo "$t1 - $t0" | bc) $ended" >>"$models_marks"
}

# The views' buttons at the window's left edge.
editor_button=(21 71)
output_button=(21 96)

for scene in "${scenes[@]}"; do
  echo "bench: window $scene" >&2
  case $scene in
    idle)
      BENCH_NO_FRAMES=1 start_scene idle
      wait_mark shown 120
      shown=$(cpu_ticks "$APP_PID")
      settled=$(wait_quiet "$APP_PID")
      before=$(cpu_ticks "$APP_PID")
      t0=$(date +%s.%N)
      sleep 30
      after=$(cpu_ticks "$APP_PID")
      t1=$(date +%s.%N)
      echo "idle $((after - before)) $(getconf CLK_TCK) $t0 $t1" >>"$work/marks.txt"
      echo "idle.settle $settled $((before - shown))" >>"$work/marks.txt"
      # The pointer resting: nine points over the page of charts, a legend,
      # the time bar, the tree, the ribbon, the left bar, then the model
      # canvas (F3) and its toolbar.
      app_window
      page_w=$((WIDTH - 2 * 40 - 300))
      page_h=$((HEIGHT - 60 - 35 - 70 - 20))
      points=()
      for fy in 10 50 90; do
        for fx in 10 50 90; do
          points+=("page.$fx.$fy $((40 + page_w * fx / 100)) $((80 + page_h * fy / 100))")
        done
      done
      points+=("legend 100 104" "timebar $((40 + page_w / 2)) 68" "tree $((WIDTH - 200)) 250"
        "ribbon $((WIDTH / 2)) 30" "leftbar 20 300")
      for point in "${points[@]}"; do hover_idle $point; done
      xdo key F3
      hover_idle model.canvas $((WIDTH / 2)) $((HEIGHT / 2))
      hover_idle model.toolbar 100 30
      finish_scene idle
      ;;
    fft)
      BENCH_NO_FRAMES=1 start_scene fft
      start_turns
      wait_mark done 600
      stop_turns
      still_idle fft.idle
      finish_scene fft
      ;;
    pages)
      # One run per program: once the script has returned, the page has
      # appeared when the window has run every chart command (their trace
      # lines in the log) and drawn a frame after it.
      folders=()
      for run in line.200 line.2000 fft.200; do
        SCENARIO_RUN=$run BENCH_NO_FRAMES=1 start_scene pages
        start_turns
        wait_mark 'pages\.sent' 900
        wait_lines "$(log_file)" 'chart_generic \[leave\]' "${run#*.}" 900
        XCAPTURE="$build/tests/xcapture" wait_frames 2
        echo "pages.shown $(date +%s.%N)" >>"$work/marks.txt"
        still_idle pages.idle
        stop_turns
        echo "pages.run $run" >>"$work/marks.txt"
        kill -TERM "$APP_PID"
        wait "$APP_PID" || echo "window.sh: ombrix_app did not close in order (pages $run)" >&2
        folders+=("$work")
      done
      "$py" "$root/bench/window/figures.py" pages "${folders[@]}" | tee -a "$results"
      ;;
    tree_idle)
      # Each phase once the tree that the scenario's job built is installed.
      BENCH_NO_FRAMES=1 start_scene tree_idle
      installs=$(count_log 'Tree rows: ')
      wait_mark expanded 600
      wait_more 'Tree rows: ' "$installs" 600
      still_idle tree_idle.expanded
      installs=$(count_log 'Tree rows: ')
      app_window
      click 300 $((HEIGHT - 52))
      xdo type --delay 10 "Holder = type('Holder', (), {})(); Holder.big = Big; del Big"
      xdo key Return
      wait_more 'Tree rows: ' "$installs" 600
      # The pointer and the keyboard leave the input box: no caret blinks.
      click $((WIDTH / 2)) $((HEIGHT / 2))
      still_idle tree_idle.collapsed
      finish_scene tree_idle
      ;;
    tree)
      start_scene tree
      wait_mark tree.built 600
      wait_line "$work/frames.txt" 'tree.install' 120
      sleep 1
      finish_scene tree
      ;;
    console)
      start_scene console
      wait_mark ready 60
      click "${output_button[@]}"
      : >"$work/go"
      wait_mark done 600
      finish_scene console
      ;;
    editor)
      # A 10k-line script, loaded by the editor's Load File command (Ctrl+L)
      # with the file dialog's answer preset.
      _ui_tempdir script
      "$py" "$root/bench/window/make_script.py" "$script/long.py" 10000
      printf '%s\n' "$script/long.py" >"$script/answers.txt"
      OMBRIX_TEST_DIALOG_ANSWERS="$script/answers.txt" start_scene editor
      wait_mark ready 60
      click "${editor_button[@]}"
      xdo keydown ctrl
      sleep 0.1
      xdo keydown l
      sleep 0.15
      xdo keyup l
      sleep 0.1
      xdo keyup ctrl
      : >"$work/go"
      wait_mark done 60
      finish_scene editor
      ;;
    model)
      # RUN after LOAD of the builder's big models, beside module mode's run
      # of the same files; then SIGTERM during a run.
      export XCAPTURE="$build/tests/xcapture"
      _ui_tempdir models_out
      models_marks="$models_out/marks.txt"
      : >"$models_marks"
      mapfile -t files < <("$py" "$root/bench/window/model_files.py" "$build/bench-data/window_models")
      names=(nested_40000 refs_311111)
      folders=()
      for k in 0 1; do
        read -r load_s run_s blocks < <(PYTHONPATH="$build/bin" "$py" "$root/bench/window/model_module.py" "${files[$k]}")
        echo "model.${names[$k]}.module $load_s $run_s $blocks" >>"$models_marks"
        model_load_run "${names[$k]}" "${files[$k]}"
        kill -TERM "$APP_PID"
        wait "$APP_PID" || echo "window.sh: ombrix_app did not close in order (model ${names[$k]})" >&2
        folders+=("$work")
      done
      model_sigterm refs_311111 "${files[1]}"
      "$py" "$root/bench/window/figures.py" model "$models_out" "${folders[@]}" | tee -a "$results"
      ;;
    *)
      start_scene "$scene"
      wait_mark done 600
      finish_scene "$scene"
      ;;
  esac
done
echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
