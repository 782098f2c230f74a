#!/usr/bin/env bash
# The shell's end-to-end scenario in both themes, one picture a step:
# $SHOTS_DIR/shell_<theme>_<step>_<name>.png.
set -u
here=$(dirname "${BASH_SOURCE[0]}")
export OMBRIX_TEST_PLUGINS="$OMBRIX_BUILD/tests/test_reader_plugin.so $OMBRIX_BUILD/tests/test_reader_plugin_plain.so"
for theme in 0 1; do
  THEME=$theme SCENARIO_PICTURES=$SHOTS_DIR bash "$here/../shell_scenario.sh" || exit 1
done
