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
PYTHONPATH="$build/bin" exec "$root/.venv/bin/python" "$root/scripts/open_file.py" "$file"
