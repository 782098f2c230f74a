#!/usr/bin/env bash
# run_on_xvfb.sh [--dpi N] PROGRAM [ARGS...]
# Runs PROGRAM on an X server of its own (see xvfb.sh) and exits with its status;
# the server ends with it. CTest runs window tests through this script.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
dpi=""
if [ "${1:-}" = "--dpi" ]; then
  dpi=${2:?--dpi needs a value}
  shift 2
fi
if [ $# -lt 1 ]; then
  echo "usage: run_on_xvfb.sh [--dpi N] PROGRAM [ARGS...]" >&2
  exit 2
fi
xvfb_start $dpi
"$@"
