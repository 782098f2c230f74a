#!/usr/bin/env bash
# Three screenshots asked for on one line typed into a fresh ombrix_app: all
# three files are written, each the window's size, and each has its own
# status line, in the order asked.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${PYTHON:?}"

slow=120

_ui_tempdir work
xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]' "$slow"
app_window
wait_settled
log=$(log_file)
field_y=$((HEIGHT - 52))

files=(m1.png m2.png m3.bmp)
line=""
for f in "${files[@]}"; do line+="ombrix.selfie(r'$work/$f'); "; done
xdo mousemove --window "$wid" 300 "$field_y" click 1
wait_frames
xdo type --delay 10 "${line%; }"
xdo key Return
wait_lines "$log" 'Status: Screenshot saved to ' "${#files[@]}" "$slow"
got=$(grep -Eo 'Status: Screenshot saved to .*' "$log" | sed 's/^Status: Screenshot saved to //')
want=$(for f in "${files[@]}"; do echo "$work/$f."; done)
[ "$got" = "$want" ] || ui_fail "the status lines name: $got"
for f in "${files[@]}"; do
  size=$("$PYTHON" -c '
import struct, sys
data = open(sys.argv[1], "rb").read(26)
if data[:8] == b"\x89PNG\r\n\x1a\n":
    print("%dx%d" % struct.unpack(">II", data[16:24]))
elif data[:2] == b"BM":
    w, h = struct.unpack("<ii", data[18:26])
    print("%dx%d" % (w, abs(h)))' "$work/$f") || ui_fail "$f is not an image"
  [ "$size" = "${WIDTH}x${HEIGHT}" ] || ui_fail "$f is $size, the window ${WIDTH}x${HEIGHT}"
done

app_close
echo "screenshots app: ok"
