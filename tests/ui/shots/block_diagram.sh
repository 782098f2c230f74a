#!/usr/bin/env bash
# A small block diagram with the block menu open, at 96 and 144 DPI, dark and
# light, into $SHOTS_DIR (block_diagram_96_dark.png ... block_diagram_144_light.png).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
exec bash "$root/tests/ui/specimen/dpi_pictures.sh" "${BLOCK_DIAGRAM_BIN:-$build/tests/selkar_block_diagram}" block_diagram
