#!/usr/bin/env bash
# The screenshot runner: each scenario gets its own server, and its pictures
# land in SHOTS_DIR. Needs OMBRIX_BUILD.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/xvfb.sh"
: "${OMBRIX_BUILD:?}"
XCAPTURE=$OMBRIX_BUILD/tests/xcapture
_ui_tempdir out
unset DISPLAY  # the scenarios get their own server
SHOTS_DIR=$out bash "$here/shots.sh" "$OMBRIX_BUILD" "$here/shots_check" >"$out/log.txt" 2>&1 ||
  ui_fail "shots.sh failed: $(cat "$out/log.txt")"
[ -f "$out/colour_window.png" ] || ui_fail "no picture written: $(cat "$out/log.txt")"
expect_pixel 10 10 3366cc 0 "$out/colour_window.png"
expect_pixel 109 109 3366cc 0 "$out/colour_window.png"
expect_pixel 110 110 000000 0 "$out/colour_window.png"
echo "shots: ok"
