#!/usr/bin/env bash
# "DARK THEME ON UI" switched in F1 leaves no border of the old theme: back on
# the data workspace, the window frame, a panel and the status bar show the
# new theme's border colour. THEME is the theme at start (0 dark, 1 light);
# the test switches to the other one. Needs OMBRIX_BIN and XCAPTURE.
set -u
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb.sh"
: "${OMBRIX_BIN:?}" "${THEME:?}"

# The style's border colour of each theme, as drawn.
border=(121212 ebebeb)
from=$THEME
to=$((1 - THEME))

# Border pixels of the 1600 x 900 window on the data workspace, relative to
# its top-left corner: the window's left frame, the left edge of the panel
# beside the tree, and the top edge of the status bar.
probes=(0 450 1268 510 800 873)

# Waits until every probe shows the colour $1; fails naming the pixels that
# do not once UI_TIMEOUT passed.
wait_borders() {
  local want=$1 i k got wrong dir
  _ui_tempdir dir
  for ((i = 0; i < UI_TIMEOUT * 5; i++)); do
    wrong=
    # Every probe of a try reads the same picture.
    capture "$dir/try.png"
    for ((k = 0; k < ${#probes[@]}; k += 2)); do
      got=$(pixel $(at "${probes[k]}" "${probes[k + 1]}") "$dir/try.png") || ui_fail "cannot read a pixel"
      [ "$got" = "$want" ] || wrong+=" (${probes[k]}, ${probes[k + 1]}) is $got"
    done
    [ -z "$wrong" ] && return 0
    sleep 0.2
  done
  ui_fail "borders are not $want:$wrong"
}

# A click at a point of the window, once the window is drawn and at rest (a
# click on a tab whose widgets were not drawn yet meets nothing); waits until
# the log holds one more line matching REGEX.
click_for() {
  local regex=$1 x=$2 y=$3 before
  wait_settled
  before=$(count_log "$regex")
  xdo mousemove $(at "$x" "$y") click 1
  wait_more "$regex" "$before"
}

xvfb_start
app_start_theme "$from" "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
app_window
xdo mousemove $(at 800 5)
wait_borders "${border[from]}"

# F1, then the switch of "DARK THEME ON UI" (the first row of the UI section),
# then F4: the selector's buttons are 36 px squares 38 px apart from x = 8.
click_for 'TB1\.on_visible \[leave\]' 26 30
click_for 'Settings\.on_theme_ui \[leave\]' 271 193
click_for 'TB4\.on_visible \[leave\]' 140 30
xdo mousemove $(at 800 5)
wait_borders "${border[to]}"
grep -q "\"live\": $to" "$APP_HOME/.ombrix/config.dat" || ui_fail "the theme was not stored"

app_close
echo "theme switch $from to $to: ok"
