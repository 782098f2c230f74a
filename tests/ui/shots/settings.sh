#!/usr/bin/env bash
# The settings tab (F1) with its recent-files panel from a fixture holding
# scripts, data files, a model, a missing file and a file with a long name, and
# the plug-ins tab (F2) with a plug-in of a long name, at 96 and 144 DPI:
# $SHOTS_DIR/settings.png, plugins.png, settings_144.png and plugins_144.png.
# The program is closed with SIGTERM after each.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../xvfb.sh"
source "$here/../recent_fixture.sh"
_ui_tempdir plugins
cat >"$plugins/long_named_reader.py" <<'PLUGIN'
def plugin_name(): return "Test bench recorder reader with a name far longer than its column"
def plugin_version(): return "1.0"
def plugin_author(): return "tests"
def plugin_date(): return "2026-12-15"
def plugin_doc(): return "<p>A reader whose name does not fit.</p>"
def plugin_ext(): return "*.benchrecording"
def config_keys(): return []
def config_hints(): return []
def compatible(path): return False
PLUGIN
for dpi in 96 144; do
  suffix=""
  [ "$dpi" = 96 ] || suffix="_$dpi"
  xvfb_start "$dpi"
  _ui_tempdir WORK
  recent_fixture "$WORK"
  long="$WORK/data/test_bench_campaign_2024_hydraulic_pump_run_0042_final_reviewed.csv"
  head -c 2048 /dev/zero >"$long"
  sed -i "s|^ \"recent\": \[|&\n  {\"type\": 2, \"path\": \"$long\", \"date\": $(date +%s)},|" "$WORK/config.dat"
  APP_PLUGINS="$plugins/long_named_reader.py" APP_CONFIG="$WORK/config.dat" app_start "$OMBRIX_BIN/ombrix_app"
  wait_log 'Main loop is ready to start'
  WID=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
  wid=$WID
  xdo key --window "$WID" F1
  wait_log 'TB1\.on_visible \[leave\]'
  capture_settled "$SHOTS_DIR/settings$suffix.png"
  xdo key --window "$WID" F2
  wait_log 'TB2\.on_visible \[leave\]'
  capture_settled "$SHOTS_DIR/plugins$suffix.png"
  app_close
done
