#!/usr/bin/env bash
# shots.sh BUILD: plays every scenario tests/ui/shots/*.sh, each on an X server of
# its own, with SHOTS_DIR (BUILD/shots, made here), OMBRIX_BIN, OMBRIX_BUILD and
# XCAPTURE exported; a scenario sources tests/ui/xvfb.sh for its helpers and
# writes its pictures into SHOTS_DIR. Stops at the first scenario that fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: shots.sh BUILD}" && pwd)
export OMBRIX_BUILD=$build
export OMBRIX_BIN=$build/bin
export SHOTS_DIR=$build/shots
export XCAPTURE=$build/tests/xcapture
mkdir -p "$SHOTS_DIR"
shopt -s nullglob
scenarios=("$root"/tests/ui/shots/*.sh)
if [ ${#scenarios[@]} -eq 0 ]; then
  echo "shots: no scenarios in tests/ui/shots"
  exit 0
fi
for scenario in "${scenarios[@]}"; do
  echo "shots: $(basename "$scenario")"
  bash "$root/tests/ui/run_on_xvfb.sh" bash "$scenario"
done
echo "shots: pictures in $SHOTS_DIR"
ls -1 "$SHOTS_DIR"
