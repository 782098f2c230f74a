#!/usr/bin/env bash
# Chart scripts run back to back in ombrix_app, their messages queuing up
# faster than the frames drain them: each script makes its page by id and
# plots on it, and the first script runs again. The first page made takes
# the place of the untouched start page, and a page id names one page, so
# the workspace ends with one page per script, each holding its own chart:
# all pages print as two PDF pages, each script's
# page saved by its id carries its series, and the page shown at the end
# (the one asked for twice) is drawn with its series on screen.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb.sh"
: "${OMBRIX_BIN:?}" "${PYTHON:?}"

_ui_tempdir work
# Two chart scripts; the series are long and steep enough to draw a line
# of many pixels.
for page in 3 4; do
  cat >"$work/l$page.py" <<EOF
ts$page = ombrix.TimeSeries([i * 0.01 for i in range(2000)], [((i * 7) % 400) * $page.0 for i in range(2000)])
ombrix.new_page(id=0x10$page, name="l$page")
ombrix.plot(id=0x${page}1, obj=ts$page, name="s$page")
EOF
done
cat >"$work/scenario.py" <<'EOF'
import os
work = os.environ["SCENARIO_WORK"]
for script in ("l3", "l4", "l3"):
    exec(open(os.path.join(work, script + ".py")).read())
ombrix.save(os.path.join(work, "all.pdf"))
ombrix.save(os.path.join(work, "l3.png"), 0x103)
ombrix.save(os.path.join(work, "l4.png"), 0x104)
EOF

xvfb_start
export OMBRIX_TEST_SCRIPT="$work/scenario.py" SCENARIO_WORK="$work"
app_start_theme 1 "$OMBRIX_BIN/ombrix_app"
for file in all.pdf l3.png l4.png; do
  wait_log "Saved to $work/$file\\." 90
done
pages=$(pdfinfo "$work/all.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 2 ] || ui_fail "all pages printed as $pages PDF pages, expected 2 (l3, l4)"

# The series colours cover many pixels of each saved page (the export
# theme is the dark one) and of the window (the light one). The chart of l3
# holds its series twice, once from each run: the second colour of the
# palette is drawn last.
probe() {  # probe PNG RRGGBB WHAT
  "$XCAPTURE" --ppm "$1" "${1%.png}.ppm" || ui_fail "xcapture --ppm $1"
  "$PYTHON" "$here/page_probe.py" "${1%.png}.ppm" colour "$2" 200 || ui_fail "$3 is blank"
}
probe "$work/l3.png" 5959b2 "page l3 saved"
probe "$work/l4.png" b25959 "page l4 saved"
capture_settled "$work/window.png"
probe "$work/window.png" 0000b2 "the shown page l3"
app_close
echo "page scripts app: ok"
