# Model-tab helpers for the window tests and scenarios, sourced after xvfb.sh.
#
#   model_tab_start ANSWERS [ARGS...]  ombrix_app with preset dialog answers (the
#                                      file ANSWERS), the window clicked and F3
#                                      pressed; sets MODEL_WID (and app_window's
#                                      wid, X, Y, WIDTH, HEIGHT)
#   model_click NAME                   a click on a button of the tab (load,
#                                      save_as, coder_c, coder_py, folder, run); returns
#                                      once the frames after it are drawn
#   model_run                          a click on RUN; returns once a status line
#                                      follows it, in MODEL_STATUS
#   model_canvas X Y                   the screen point of canvas point (X, Y)
#
# Places are the tab's sizes at 96 DPI times MODEL_SCALE (default 1), from the
# window's top-left corner.
MODEL_SCALE=${MODEL_SCALE:-1}

model_key() { xdo key --window "$MODEL_WID" "$1"; }

model_tab_start() {
  local answers=$1
  shift
  OMBRIX_TEST_DIALOG_ANSWERS=$answers app_start "$OMBRIX_BIN/ombrix_app" "$@"
  wait_log 'Main loop is ready to start'
  app_window
  MODEL_WID=$wid
  # A click on the empty header strip gives the window the keyboard; the
  # window queues the key, so one press reaches a frame.
  xdo mousemove --window "$MODEL_WID" 700 20 click 1
  model_key F3
  wait_log 'TB3\.on_visible \[enter\]'
  # The tab is drawn and at rest before the first click on it.
  wait_settled
}

# x y of a place at 96 DPI, scaled.
_model_at() {
  awk -v x="$1" -v y="$2" -v s="$MODEL_SCALE" 'BEGIN { printf "%d %d\n", x * s + 0.5, y * s + 0.5 }'
}

model_click() {
  local at
  case $1 in
    load) at=$(_model_at 47 111) ;;
    save_as) at=$(_model_at 216 75) ;;
    coder_c) at=$(_model_at 69 182) ;;
    coder_py) at=$(_model_at 196 182) ;;
    folder) at=$(_model_at 238 214) ;;
    run) at=$(_model_at 517 30) ;;
    *) ui_fail "model_click: no button '$1'" ;;
  esac
  # shellcheck disable=SC2086
  xdo mousemove --window "$MODEL_WID" $at click 1
  wait_frames
}

model_run() {
  local statuses
  statuses=$(count_log 'Status: ')
  model_click run
  wait_more 'Status: ' "$statuses"
  MODEL_STATUS=$(grep 'Status: ' "$(log_file)" | tail -n 1)
}

# Canvas units are pixels at every DPI.
model_canvas() {
  awk -v x="$1" -v y="$2" -v s="$MODEL_SCALE" 'BEGIN { printf "%d %d\n", 265 * s + x + 0.5, 60 * s + y + 0.5 }'
}
