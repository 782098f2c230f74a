# Sourced by the idle benchmarks. A message in the status bar (the pointer
# resting on a page shows a hint) fades out after 5 s with a budget of 100
# rendered frames (so does its appearing), which under llvmpipe lasts
# seconds: the idle figure starts once that has passed. Six quiet seconds in
# a row outlast a message's five.
#   cpu_ticks PID     user + system clock ticks of every thread of PID
#   wait_quiet PID    waits until 6 seconds in a row cost at most 3 ticks
#                     each (at most 120 s); prints how long it waited
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

wait_quiet() {
  local pid=$1 quiet=0 waited=0 before after
  before=$(cpu_ticks "$pid")
  while ((quiet < 6 && waited < 120)); do
    sleep 1
    waited=$((waited + 1))
    after=$(cpu_ticks "$pid")
    if ((after - before <= 3)); then quiet=$((quiet + 1)); else quiet=0; fi
    before=$after
  done
  echo "$waited"
}
