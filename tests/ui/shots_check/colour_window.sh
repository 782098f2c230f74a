# A scenario as `make shots` plays them: the harness's colour window, captured
# into SHOTS_DIR. Read by tests/ui/shots_test.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
app_start "$OMBRIX_BUILD/tests/xcolour_window" 10 10 100 100 3366cc cc6633
wait_line "$APP_OUT" '^mapped$'
capture "$SHOTS_DIR/colour_window.png"
