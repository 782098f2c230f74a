#!/usr/bin/env bash
# The data tree's context menus: the time-series menu with the "Drop" value
# menu open, and the container menu, at 96 and 144 DPI, dark and light, into
# $SHOTS_DIR (node_menus_96_drop_dark.png ... node_menus_144_container_light.png).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
exec bash "$root/tests/ui/specimen/dpi_pictures.sh" "${NODE_MENUS_BIN:-$build/tests/selkar_node_menus}" node_menus
