#!/usr/bin/env bash
# Objects that link to each other, typed into the Python input box of a fresh
# ombrix_app as ordinary user code makes them: a web of 20 objects with three
# links each to the next ones, then a fourth link each, then a chain of 40
# with two links to the next. The data tree shows each object once: its row
# count grows by the objects' attributes, never by the paths between them,
# the program's memory stays bounded, and a line typed after them still
# reaches the tree.
# Needs OMBRIX_BIN and XCAPTURE.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}"

# A loaded machine may need long for all of it; every wait ends once seen.
slow=180
# What the window may grow by while it holds these few objects.
rss_growth_kib=$((200 * 1024))
# The address sanitizer keeps up to 256 MiB of freed blocks in quarantine.
if ldd "$OMBRIX_BIN/ombrix_app" | grep -q libasan; then rss_growth_kib=$((rss_growth_kib + 256 * 1024)); fi

xvfb_start
app_start "$OMBRIX_BIN/ombrix_app"
wait_log 'ombrix Main ## trace ## initialize_full \[leave\]' "$slow"
app_window
wait_settled
log=$(log_file)
field_y=$((HEIGHT - 52))

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status"; }
# The tree's total row count as the newest install logged it.
tree_total() { grep -Eo 'Tree rows: [0-9]+ shown of [0-9]+' "$log" | tail -n 1 | awk '{ print $6 }'; }
# Types a line into the input box and waits until the tree built after it
# is installed.
type_line() {
  local before
  before=$(count_log 'Tree rows: ')
  xdo type --delay 10 "$1"
  xdo key Return
  wait_more 'Tree rows: ' "$before" "$slow"
}
no_failure() {
  if grep -Eq 'append_stderr|bad_alloc|Traceback' "$log"; then
    ui_fail "a line failed: $(grep -E -B3 'append_stderr|bad_alloc|Traceback' "$log" | head -20)"
  fi
}

xdo mousemove --window "$wid" 300 "$field_y" click 1
wait_frames
type_line "base = 0"
base=$(tree_total)
rss0=$(rss_kib)

# Three names (the class, the list, the web's entry) and, once each, the
# attributes of the 20 objects.
type_line "U = type('U', (), {}); nodes = [U() for i in range(20)]; [n.__dict__.update(a=nodes[(i + 1) % 20], b=nodes[(i + 2) % 20], c=nodes[(i + 3) % 20]) for i, n in enumerate(nodes)]; web = nodes[0]"
web3=$(tree_total)
((web3 - base == 3 + 20 * 3)) || ui_fail "the web of 20 objects with 3 links each takes $((web3 - base)) rows"
type_line "[n.__dict__.update(d=nodes[(i + 4) % 20]) for i, n in enumerate(nodes)]"
web4=$(tree_total)
((web4 - web3 == 20)) || ui_fail "a fourth link on each of 20 objects adds $((web4 - web3)) rows"
type_line "C = type('C', (), {}); chain = [C() for i in range(40)]; [c.__dict__.update(a=chain[i + 1], b=chain[i + 1]) for i, c in enumerate(chain[:-1])]; head = chain[0]"
chain=$(tree_total)
((chain - web4 <= 3 + 40 * 2)) || ui_fail "the chain of 40 objects with 2 links each takes $((chain - web4)) rows"
no_failure
rss1=$(rss_kib)
((rss1 - rss0 <= rss_growth_kib)) || ui_fail "the window grew from $rss0 KiB to $rss1 KiB"

# A later line still reaches the tree: one row more.
type_line "x_new = 1.5"
last=$(tree_total)
((last == chain + 1)) || ui_fail "after x_new the tree has $last rows, not $((chain + 1))"
no_failure

app_close
echo "linked objects app: ok ($base, $web3, $web4, $chain, $last rows; $rss0 -> $rss1 KiB)"
