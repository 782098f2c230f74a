# settings_app_start: ombrix_app on the current display with the fixture below
# in a fresh temporary folder (WORK), shown on the settings tab (F1); sets WID
# (and wid).
#
# recent_fixture DIR: writes into DIR a few files (scripts, data files, a
# model) and DIR/config.dat whose recent list names them, newest first, plus
# one file that is missing; the log is at Trace for wait_log. Sourced.
recent_fixture() {
  local dir=$1 now
  now=$(date +%s)
  mkdir -p "$dir/scripts" "$dir/data" "$dir/models"
  printf 'print("hello")\n' >"$dir/scripts/plot_speed.py"
  printf 'import math\nprint(math.pi)\n' >"$dir/scripts/export 100% done.py"
  head -c 1536 /dev/zero >"$dir/data/bench_run_07.csv"
  head -c 3145728 /dev/zero >"$dir/data/flight_2024-12-13.mat"
  printf '{"blocks": [], "links": [], "model": {}}' >"$dir/models/pitch_loop.json"
  cat >"$dir/config.dat" <<JSON
{"general": {"log": "Trace"},
 "presets": {"default": {"tags": "$dir/data/tags.tsv", "unpack": ""}},
 "recent": [
  {"type": 0, "path": "$dir/scripts/plot_speed.py", "date": $((now - 60))},
  {"type": 2, "path": "$dir/data/bench_run_07.csv", "date": $((now - 3600))},
  {"type": 1, "path": "$dir/models/pitch_loop.json", "date": $((now - 7200))},
  {"type": 2, "path": "$dir/data/flight_2024-12-13.mat", "date": $((now - 86400))},
  {"type": 0, "path": "$dir/scripts/export 100% done.py", "date": $((now - 90000))},
  {"type": 2, "path": "$dir/data/deleted_since.csv", "date": $((now - 172800))}
 ]}
JSON
}

settings_app_start() {
  _ui_tempdir WORK
  recent_fixture "$WORK"
  APP_CONFIG="$WORK/config.dat" app_start "$OMBRIX_BIN/ombrix_app"
  wait_log 'Main loop is ready to start'
  WID=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
  [ -n "$WID" ] || ui_fail "no window named 'ombrix 24.12.0'"
  wid=$WID
  xdo key --window "$WID" F1
  wait_log 'TB1\.on_visible \[leave\]'
}
