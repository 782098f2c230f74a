#!/usr/bin/env bash
# A report script run in a fresh ombrix_app saves 30 one-page PDFs with
# ombrix.save, which queues each save and returns: when the script has
# written its last line, fewer than 30 PDFs exist. The window is then closed
# at once, and it finishes the saves queued before the close: every PDF is
# whole (poppler reads one page of it), the log says once that the queued
# work is being finished, and the program ends with exit code 0.
# ROW names the case:
#   wm    the close button's message (WM_DELETE_WINDOW)
#   TERM  SIGTERM
#   live  the close button's message while a live source (a real-time
#         container of the test plug-in, read and saved in a loop that never
#         ends) keeps queueing saves faster than the window writes them: the
#         close waits for the tasks queued when it came, not for those the
#         source queues afterwards, so the window still closes.
# Needs OMBRIX_BIN, XCAPTURE, XCLIENT_SEND; the live row LIVE_PLUGIN.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCLIENT_SEND:?}"
row=${ROW:-wm}
slow=180
pages=30

_ui_tempdir work
mkdir -p "$work/out"
live=0
if [ "$row" = live ]; then
  live=1
  : "${LIVE_PLUGIN:?}"
  cp "$LIVE_PLUGIN" "$work/live_reader.so"
  printf 'live=speed|temp\nlive_block=2\n' >"$work/live_reader.so.cfg"
fi
cat >"$work/report.py" <<'EOF'
import os, time, ombrix
work = os.environ["SCENARIO_WORK"]
out = os.path.join(work, "out")
live = os.environ["SCENARIO_LIVE"] == "1"

def note(name, text):
    with open(os.path.join(work, name + ".tmp"), "w") as f:
        f.write(text + "\n")
    os.replace(os.path.join(work, name + ".tmp"), os.path.join(work, name))

# Long steep series: each page takes the window a while to print.
n = 20000
ts = ombrix.TimeSeries([i * 0.001 for i in range(n)], [((i * 7) % 400) * 1.0 for i in range(n)])
if live:
    source = ombrix.Container(plugin=os.path.join(work, "live_reader.so"), realtime=True, samples=5)
    source.rt_start()
    ombrix.new_page(id=0x500, name="live")
    ombrix.plot(id=0x501, obj=ts, name="live")
for i in range(int(os.environ["SCENARIO_PAGES"])):
    ombrix.new_page(id=0x200 + i, name="r%02d" % i)
    ombrix.plot(id=0x300 + i, obj=ts, name="s%02d" % i)
    ombrix.save(os.path.join(out, "report-%02d.pdf" % i), 0x200 + i, "A4")
written = len([f for f in os.listdir(out) if f.startswith("report-")])
print("report queued,", written, "written so far")
note("printed", str(written))
k = 0
while live:
    try:
        source.rt_read()
    except Exception:
        pass
    for _ in range(4):
        ombrix.save(os.path.join(work, "live.pdf"), 0x500, "A4")
    k += 1
    note("live_posted", str(k))
    time.sleep(0.005)
EOF

xvfb_start
export OMBRIX_TEST_SCRIPT="$work/report.py" SCENARIO_WORK="$work" SCENARIO_PAGES="$pages" SCENARIO_LIVE="$live"
app_start "$OMBRIX_BIN/ombrix_app"
wait_line "$work/printed" '^[0-9]+$' "$slow"
if ((live)); then
  wait_line "$work/live_posted" '^[0-9]+$' "$slow"
fi
written=$(cat "$work/printed")
((written < pages)) || ui_fail "all $pages PDFs existed when the script ended: nothing was left queued"
if [ "$row" = TERM ]; then
  kill -TERM "$APP_PID"
else
  app_window
  "$XCLIENT_SEND" close "$wid" || ui_fail "xclient_send close $wid"
fi
wait_app_exit "$slow" "the close"

log=$(log_file)
for ((i = 0; i < pages; i++)); do
  pdf=$(printf '%s/out/report-%02d.pdf' "$work" "$i")
  [ -f "$pdf" ] || ui_fail "$(basename "$pdf") was not written ($(ls "$work/out" | wc -l) of $pages)"
  got=$(pdfinfo "$pdf" 2>&1 | sed -n 's/^Pages: *//p')
  [ "$got" = 1 ] || ui_fail "$(basename "$pdf") is not a whole one-page PDF: $(pdfinfo "$pdf" 2>&1 | head -3)"
  pdftotext "$pdf" - >/dev/null 2>&1 || ui_fail "poppler cannot read the text of $(basename "$pdf")"
done
finishing='## info ## Finishing queued work before closing \([0-9]+ tasks\)$'
said=$(grep -Ec -- "$finishing" "$log")
((said == 1)) || ui_fail "the log says $said times that it finishes the queued work"
grep -q 'Main loop has finished' "$log" || ui_fail "no 'Main loop has finished' in the log"
grep -q 'End of session' "$log" || ui_fail "no 'End of session' in the log"
if ((live)); then
  # The loop was still queueing when the window ended.
  grep -Eq 'Python job\(s\) still running' "$log" || ui_fail "the live source's loop was not running at the end"
fi
echo "close work app ($row): ok; $written of $pages written when the script ended;" \
  "$(grep -Eo 'Finishing queued work before closing \([0-9]+ tasks\)$' "$log" | head -n 1)"
