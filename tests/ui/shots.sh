#!/usr/bin/env bash
# shots.sh BUILD [FOLDER]: plays every scenario FOLDER/*.sh (default tests/ui/shots),
# each on an X server of its own, with SHOTS_DIR (default BUILD/shots, made here),
# OMBRIX_BIN, OMBRIX_BUILD (also as BUILD_DIR) and XCAPTURE exported; a scenario sources
# tests/ui/xvfb.sh for its helpers and writes its pictures into SHOTS_DIR.
# Stops at the first scenario that fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: shots.sh BUILD [FOLDER]}" && pwd)
folder=${2:-$root/tests/ui/shots}
export OMBRIX_BUILD=$build
export OMBRIX_BIN=$build/bin
export SHOTS_DIR=${SHOTS_DIR:-$build/shots}
export BUILD_DIR=$build
export XCAPTURE=$build/tests/xcapture
mkdir -p "$SHOTS_DIR"
shopt -s nullglob
scenarios=("$folder"/*.sh)
if [ ${#scenarios[@]} -eq 0 ]; then
  echo "shots: no scenarios in $folder"
  exit 0
fi
for scenario in "${scenarios[@]}"; do
  echo "shots: $(basename "$scenario")"
  bash "$root/tests/ui/run_on_xvfb.sh" bash "$scenario"
done
echo "shots: pictures in $SHOTS_DIR"
ls -1 "$SHOTS_DIR"
