#!/usr/bin/env bash
# The widget gallery (every button style and state, check boxes, an open
# combo box, text fields, a list box, switches) at 96 and 144 DPI, dark and
# light, into $SHOTS_DIR (widgets_96_dark.png ... widgets_144_light.png).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
exec bash "$root/tests/ui/specimen/dpi_pictures.sh" "${GALLERY_BIN:-$build/tests/selkar_widgets_gallery}" widgets
