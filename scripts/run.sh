#!/usr/bin/env bash
# The main job of `make run`: an outside Python imports the module and opens an
# example file (module mode). Pass a file of your own with FILE=path.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
file="${FILE:-$root/examples/flight.csv}"
if ! ls "$build"/bin/ombrix.*.so >/dev/null 2>&1; then
  echo "ombrix: module mode is not built yet (no ombrix module in $build/bin); nothing to run."
  exit 0
fi
# The flight-data plug-in goes into the per-user plug-ins folder, where
# discovery finds it; a newer build replaces an older copy (whole, via rename).
plugins="$HOME/.ombrix/plugins"
if [ -f "$build/bin/fdrdeck.so" ] && { [ ! -e "$plugins/fdrdeck.so" ] || [ "$build/bin/fdrdeck.so" -nt "$plugins/fdrdeck.so" ]; }; then
  mkdir -p "$plugins"
  cp "$build/bin/fdrdeck.so" "$plugins/.fdrdeck.so.part"
  mv -f "$plugins/.fdrdeck.so.part" "$plugins/fdrdeck.so"
fi
PYTHONPATH="$build/bin" exec "$root/.venv/bin/python" "$root/scripts/open_file.py" "$file"
