#!/usr/bin/env bash
# The type-and-colour specimen at 96 and 144 DPI, dark and light, into
# $SHOTS_DIR (specimen_96_dark.png ... specimen_144_light.png).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
exec bash "$root/tests/ui/specimen/dpi_pictures.sh" "${SPECIMEN_BIN:-$build/tests/selkar_specimen}" specimen
