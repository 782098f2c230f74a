#!/usr/bin/env bash
# The data workspace's dialogs: image export (PDF, AUTO GRID; then CUSTOM paper
# with a manual grid), script export and real-time connection listing the test
# reader plug-in, at 96 and 144 DPI, dark and light, into $SHOTS_DIR
# (export_dialogs_96_image_pdf_dark.png ... export_dialogs_144_realtime_light.png).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
export OMBRIX_SHOT_PLUGIN="${OMBRIX_SHOT_PLUGIN:-$build/tests/test_reader_plugin.so}"
exec bash "$root/tests/ui/specimen/dpi_pictures.sh" "${EXPORT_DIALOGS_BIN:-$build/tests/selkar_export_dialogs}" export_dialogs
