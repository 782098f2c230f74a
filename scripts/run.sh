#!/usr/bin/env bash
# The main job of `make run`: ombrix_app on the user's display (FILE=path is
# opened with --data). With no display, says so in one line and runs the
# module-mode job instead: an outside Python imports the module and opens an
# example file (or FILE) and prints its tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
# The flight-data plug-in goes into the per-user plug-ins folder, where
# discovery finds it; a newer build replaces an older copy (whole, via rename).
plugins="$HOME/.ombrix/plugins"
if [ -f "$build/bin/fdrdeck.so" ] && { [ ! -e "$plugins/fdrdeck.so" ] || [ "$build/bin/fdrdeck.so" -nt "$plugins/fdrdeck.so" ]; }; then
  mkdir -p "$plugins"
  cp "$build/bin/fdrdeck.so" "$plugins/.fdrdeck.so.part"
  mv -f "$plugins/.fdrdeck.so.part" "$plugins/fdrdeck.so"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/bin/ombrix_app" ]; then
  if [ -n "${FILE:-}" ]; then
    exec "$build/bin/ombrix_app" --data "$FILE"
  fi
  exec "$build/bin/ombrix_app"
fi
file="${FILE:-$root/examples/flight.csv}"
if ! ls "$build"/bin/ombrix.*.so >/dev/null 2>&1; then
  echo "ombrix: module mode is not built yet (no ombrix module in $build/bin); nothing to run."
  exit 0
fi
echo "ombrix: no display (DISPLAY is not set); running the module-mode job on $file instead."
# A sanitizer build's module needs the sanitizer runtime loaded first: its
# tests' interpreter wrapper does that.
python="$root/.venv/bin/python"
[ -x "$build/tests/python-sanitized" ] && python="$build/tests/python-sanitized"
PYTHONPATH="$build/bin" exec "$python" "$root/scripts/open_file.py" "$file"
