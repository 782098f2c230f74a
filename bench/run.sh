#!/usr/bin/env bash
# Writes the inputs (once), then runs every figure of every benchmark program,
# of every script of ours and of every peer script, each in a process of its
# own so that its peak RSS is its own, and prints one table of ratios.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
py="$root/.venv/bin/python"
data="$build/bench-data"
"$py" "$root/bench/make_data.py" "$data"
ours="$build/bench-ours.tsv"; peer="$build/bench-peer.tsv"
: > "$ours"; : > "$peer"
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] && [ -f "$root/bench/$(basename "$exe").cpp" ] || continue
  for figure in $("$exe" "$data" --list); do
    echo "bench: $(basename "$exe") $figure" >&2
    "$exe" "$data" "$figure" >> "$ours"
  done
done
# Figures of the Python module come from scripts run against build/bin.
for script in "$root"/bench/ours_*.py; do
  for figure in $(PYTHONPATH="$root/bench" "$py" "$script" "$data" --list); do
    echo "bench: $(basename "$script") $figure" >&2
    PYTHONPATH="$root/bench:$build/bin" "$py" "$script" "$data" "$figure" >> "$ours"
  done
done
for script in "$root"/bench/peer_*.py; do
  for figure in $(PYTHONPATH="$root/bench" "$py" "$script" "$data" --list); do
    echo "bench: $(basename "$script") $figure" >&2
    # numpy's peers run with OpenBLAS's own choice of kernels and cache sizes.
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE \
      PYTHONPATH="$root/bench:$build/bin" "$py" "$script" "$data" "$figure" >> "$peer"
  done
done
"$py" "$root/bench/report.py" "$ours" "$peer"
bash "$root/bench/idle_cpu.sh" "$build"
# The window under Xvfb: frame times, export, idle (bench/window.sh).
bash "$root/bench/window.sh" "$build"
