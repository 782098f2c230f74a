#!/usr/bin/env bash
# The main window of ombrix_app on a private Xvfb: it carries its icon at four
# sizes, F1 to F4 switch workspaces (each tells its workspace it became
# visible), and the selector, the version area and the status bar are drawn.
# Needs OMBRIX_BIN and XCAPTURE.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"
xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start'
wait_log 'TB4.on_visible \[enter\]'

wid=$(xdotool search --sync --name '^ombrix 24\.12\.0$' | head -n 1)
[ -n "$wid" ] || ui_fail "no window named 'ombrix 24.12.0'"
# xprop draws icons up to 48 px and prints at most 50000 values: the three
# small ones take 3590, so a full count means the 256 px one is there too.
icons=$(xprop -len 400000 -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$icons" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) " ] || ui_fail "window icons: '$icons'"
values=$(xprop -len 400000 -id "$wid" -f _NET_WM_ICON 32c ' = $0+\n' _NET_WM_ICON | tr ',' '\n' | wc -l)
[ "$values" -ge 50000 ] || ui_fail "window icon property holds $values values"

# The header strip in the theme's window colour (between the selector and the
# ribbon, which starts at 18 % of the width), the selection underline under
# the fourth (data workspace) button, the status bar below the workspace,
# once the first frames are drawn.
eval "$(xdotool getwindowgeometry --shell "$wid")"
wait_pixel $((X + WIDTH * 16 / 100)) $((Y + 30)) 121212 3
wait_pixel $((X + 8 + 3 * 38 + 18)) $((Y + 50)) ffa100 12
wait_pixel $((X + 8 + 2 * 38 + 18)) $((Y + 50)) 121212 3
wait_pixel $((X + WIDTH / 2)) $((Y + HEIGHT - 31)) 121212 3
wait_pixel $((X + WIDTH / 2)) $((Y + HEIGHT - 12)) 1c1c1c 3

# A click gives the window the keyboard; then each F-key selects a workspace.
xdo mousemove --window "$wid" 600 400 click 1
for pair in F1:TB1 F2:TB2 F3:TB3 F4:TB4; do
  key=${pair%%:*}
  tab=${pair##*:}
  shown=$(count_log "$tab\.on_visible \[enter\]")  # the data workspace shows at start
  xdo key --window "$wid" "$key"
  wait_more "$tab\.on_visible \[enter\]" "$shown"
done
wait_log 'Settings\.on_load_safe \[enter\]'
wait_log 'Recent\.rebuild \[enter\]'

app_close
echo "main window: ok"
