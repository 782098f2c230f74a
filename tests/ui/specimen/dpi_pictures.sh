#!/usr/bin/env bash
# dpi_pictures.sh PROGRAM NAME: runs a picture program (specimen, widget
# gallery) at 96 and 144 DPI into $SHOTS_DIR (default $BUILD_DIR/shots), as
# NAME_96_dark.png ... NAME_144_light.png. Each DPI runs on a private Xvfb
# (1920x1080, no reset, so its Xft.dpi stays set) that the script ends
# afterwards; the server it may have been given is left alone.
set -euo pipefail

program="${1:?usage: dpi_pictures.sh PROGRAM NAME}"
name="${2:?usage: dpi_pictures.sh PROGRAM NAME}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
out="${SHOTS_DIR:-${BUILD_DIR:-$root/build}/shots}"
mkdir -p "$out"

if [ ! -x "$program" ]; then
  echo "$name: $program is not built (make build)" >&2
  exit 1
fi

xvfb_pid=""
display_file="$(mktemp)"
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}
trap 'stop_xvfb; rm -f "$display_file"' EXIT

start_xvfb() {
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  [ -s "$display_file" ] || { echo "$name: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$display_file")"
}

for dpi in 96 144; do
  start_xvfb
  # GLFW reads Xft.dpi once, when it starts.
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  "$program" "$out/${name}_$dpi"
  stop_xvfb
done
