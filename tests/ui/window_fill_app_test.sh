#!/usr/bin/env bash
# The interface fills the window and the pointer maps one to one, on an X
# display with no window manager (XVFB_SCREEN, default 1600 x 1000; DPI sets
# Xft.dpi): the window takes the clamped size centred on the screen, no pixel
# inside it is left black (unpainted), and a click on the right-hand bar's
# last button (Hide Preview) reaches it: the preview's "No data to display"
# is gone. PICTURE, when set, keeps the picture of the window at rest.
# Needs OMBRIX_BIN and XCAPTURE.
set -u
export XVFB_SCREEN=${XVFB_SCREEN:-1600x1000x24}
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}"
dpi=${DPI:-}
scale=${dpi:-96}

slow=120
_ui_tempdir work
xvfb_start $dpi
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'Main loop is ready to start' "$slow"
app_window

# The clamped size: the screen's width, its height less 100, centred.
screen=${XVFB_SCREEN%x*}
sw=${screen%x*}
sh=${screen#*x}
[ "$WIDTH" = "$sw" ] && [ "$HEIGHT" = $((sh - 100)) ] && [ "$X" = 0 ] && [ "$Y" = 50 ] ||
  ui_fail "the window is ${WIDTH}x$HEIGHT at ($X, $Y) on a ${sw}x$sh screen"

picture=${PICTURE:-$work/window.png}
capture_settled "$picture"
black=$("$XCAPTURE" --count "$X" "$Y" "$WIDTH" "$HEIGHT" 000000 0 "$picture") || ui_fail "cannot count pixels"
((black == 0)) || ui_fail "$black pixels of the window are unpainted (black): the interface does not fill it"

# Lengths of the layout at this Xft.dpi.
s() { echo $(($1 * scale / 96)); }
text=d1d1d1
preview=($((WIDTH - $(s 300))) $((HEIGHT - $(s 200))) $(s 240) $(s 110))
shown=$("$XCAPTURE" --count $(at "${preview[0]}" "${preview[1]}") "${preview[2]}" "${preview[3]}" "$text" 40 "$picture")
((shown > 100)) || ui_fail "the preview's text is not where it should be ($shown pixels)"

xdo mousemove $(at $((WIDTH - $(s 20))) $((HEIGHT - $(s 50)))) click 1
wait_frames
xdo mousemove $(at $((WIDTH / 2)) $((HEIGHT / 2)))
capture_settled "$work/hidden.png"
left=$("$XCAPTURE" --count $(at "${preview[0]}" "${preview[1]}") "${preview[2]}" "${preview[3]}" "$text" 40 "$work/hidden.png")
((left == 0)) || ui_fail "the click on the right-hand bar's last button did not hide the preview"

app_close
echo "window fill app (${XVFB_SCREEN}, dpi ${dpi:-unset}): ok"
