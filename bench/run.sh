#!/usr/bin/env bash
# Runs every benchmark program, every script of ours and every peer script in
# one go and prints ratios.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
py="$root/.venv/bin/python"
data="$build/bench-data"
"$py" "$root/bench/make_data.py" "$data"
ours="$build/bench-ours.tsv"; peer="$build/bench-peer.tsv"
: > "$ours"; : > "$peer"
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] && "$exe" "$data" >> "$ours"
done
# Figures of the Python module come from scripts run against build/bin.
for script in "$root"/bench/ours_*.py; do
  PYTHONPATH="$build/bin" "$py" "$script" "$data" >> "$ours"
done
for script in "$root"/bench/peer_*.py; do
  PYTHONPATH="$build/bin" "$py" "$script" "$data" >> "$peer"
done
"$py" "$root/bench/report.py" "$ours" "$peer"
