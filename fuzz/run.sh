#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: fuzz/run.sh <build folder> [seconds]
# [targets...]. Seeds come from the test fixture writers; each target keeps its
# corpus in <build>/fuzz/corpus/<target> between runs, and a crashing input is
# saved as <build>/fuzz/artifacts/<target>-crash-<hash>.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build-fuzz}" && pwd)"
seconds="${2:-60}"
shift 2 2>/dev/null || shift $#
rss_mb="${FUZZ_RSS_MB:-2048}"

fuzz="$build/fuzz"
fixtures="$fuzz/fixtures"
# Written again when the set of writers changes.
writers="$(cd "$root/tests/fixtures/writers" && ls *.py | tr '\n' ' ')"
if [ "$(cat "$fixtures/.done" 2>/dev/null)" != "$writers" ]; then
  "$root/.venv/bin/python" "$root/tests/fixtures/make_fixtures.py" "$fixtures" >/dev/null 2>&1
  echo "$writers" > "$fixtures/.done"
fi

# Seed files of a target: fixture files matching the patterns, up to 64 KiB each.
seed() {
  local target="$1"; shift
  local dir="$fuzz/seeds/$target"
  rm -rf "$dir"; mkdir -p "$dir"
  for pattern in "$@"; do
    find "$fixtures" -type f -path "$fixtures/$pattern" -size -65k -exec cp -t "$dir" {} + 2>/dev/null
  done
}
seed fuzz_wav 'wav/*.wav'
seed fuzz_ardupilot_bin 'ardupilot/*.bin'
seed fuzz_ardupilot_txt 'ardupilot/*.log'
seed fuzz_mat 'mat/*.mat'
seed fuzz_hdf5 'hdf5/*.h5'
# The text fixtures are larger than a seed may be: a small file whose loads
# reach the variable-length texts (read by the check program) and fixed ones.
"$root/.venv/bin/python" - "$fuzz/seeds/fuzz_hdf5/texts.h5" <<'PY'
import sys
import h5py
import numpy as np

with h5py.File(sys.argv[1], "w") as f:
    f.create_dataset("state", data=np.array(["ON", "OFF", "", "ON"], dtype=object).reshape(-1, 1),
                     dtype=h5py.string_dtype())
    f.create_dataset("fixed", data=np.array([b"GO", b"STOP"]).reshape(-1, 1))
    f.create_dataset("value", data=np.arange(4.0))
PY
seed fuzz_zip '*/*.zip' '*/*/*.zip' '*/*.ZIP'
seed fuzz_tgz '*/*.tar.gz' '*/*.tar'
seed fuzz_7z '*/*.7z'
seed fuzz_delimited 'delimited/*.csv' 'delimited/*.txt' 'delimited/*.tsv'
seed fuzz_xlsx 'xlsx/*.xlsx'
mkdir -p "$fuzz/seeds/fuzz_utc"
i=0
for text in "2024-03-05 12:34:56.789Z" "2024-03-05 12:34:56" "123:12:34:56" "123:12:34:56.789" \
            "05:12:34:56" "05:12:34:56.789" "12:34:56" "12:34:56.789" "34:56" "34:56.789" \
            "2024-Mar-05 12:34:56.5" "1:2:3.4"; do
  printf '%s' "$text" > "$fuzz/seeds/fuzz_utc/seed$i"; i=$((i + 1))
done

# Editor operation sequences: a start text (its length in the first byte),
# then operation bytes with their arguments.
mkdir -p "$fuzz/seeds/fuzz_text_editor"
printf '\x0cdef f(x):\n\t\x17\x01a\x01\xc3\x45\x0d\x04\xe0\x80\n\x10\x11' > "$fuzz/seeds/fuzz_text_editor/seed0"
printf '\x07a\r\nb\xf0\x9f\t\x0c\x17\x02\x03\x0e\x0d\x03x\xfc\n\x10\x10\x11\x11' > "$fuzz/seeds/fuzz_text_editor/seed1"

# Model files: a.txt, then b.txt and c.txt after NUL bytes; references by
# name, nested subsystems with an enable, a reference that fans out, a cycle.
mkdir -p "$fuzz/seeds/fuzz_model_file"
refsys() { printf '{"refsys": {"id": %d, "parent": %d, "properties": {"path": {"kind": 14, "value": "%s"}}}}' "$@"; }
{
  printf '{"blocks": [{"constant": {"id": 1, "parent": 0, "properties": {"expression": {"kind": 12, "value": 2.5}}}},'
  printf ' {"subsys": {"id": 2, "parent": 0}}, {"enable": {"id": 3, "parent": 2}}, {"subsys": {"id": 4, "parent": 2}},'
  printf ' {"time": {"id": 5, "parent": 4}}, {"to_workspace": {"id": 6, "parent": 4, "nIn": 1}}, '
  refsys 7 0 b.txt
  printf '], "links": [{"srcId": 1, "dstId": 2, "srcPort": 0, "dstPort": -1}, {"srcId": 5, "dstId": 6}],'
  printf ' "model": {"tf": {"kind": 12, "value": 2}, "ts": {"kind": 12, "value": 0.5}}}\0'
  printf '{"blocks": ['; refsys 1 0 c.txt; printf ', '; refsys 2 0 c.txt; printf ']}\0'
  printf '{"blocks": [{"abs": {"id": 1, "parent": 0, "nIn": 1}}, '; refsys 2 0 a.txt; printf ']}'
} > "$fuzz/seeds/fuzz_model_file/seed0"
printf '{"blocks": [%s]}' "$(refsys 1 0 a.txt)" > "$fuzz/seeds/fuzz_model_file/seed1"

# A small fixture cut short, for readers whose fixtures are all larger than 64 KiB.
for target in fuzz_ardupilot_bin fuzz_ardupilot_txt fuzz_mat fuzz_hdf5 fuzz_wav; do
  dir="$fuzz/seeds/$target"
  if [ -z "$(ls -A "$dir")" ]; then
    case $target in
      fuzz_ardupilot_bin) src="$fixtures/ardupilot/flight.bin" ;;
      fuzz_ardupilot_txt) src="$fixtures/ardupilot/flight.log" ;;
      fuzz_mat) src="$fixtures/mat/v5.mat" ;;
      fuzz_hdf5) src="$fixtures/hdf5/tree.h5" ;;
      fuzz_wav) src="$fixtures/wav/pcm8_mono.wav" ;;
    esac
    head -c 32768 "$src" > "$dir/head"
  fi
done

if [ $# -eq 0 ]; then
  set -- $(cd "$fuzz" && ls fuzz_* 2>/dev/null | grep -v '\.')
fi

# The targets share one sanitizer runtime with libtrenka; it must load first.
asan_runtime="$(clang++ -print-runtime-dir)/libclang_rt.asan-x86_64.so"

mkdir -p "$fuzz/artifacts" "$fuzz/logs" "$fuzz/results"
# Huge sizes read from a hostile header reach malloc inside the format
# libraries (libarchive, matio, HDF5), which check for null. Under ASan such a
# block would be mapped and its shadow written, so malloc above the RSS limit
# returns null here; operator new of that size still stops the run.
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=${rss_mb}:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"

run_one() {
  local target="$1" corpus="$fuzz/corpus/$1" log="$fuzz/logs/$1.log"
  mkdir -p "$corpus"
  local start rc took runs result
  start=$(date +%s)
  LD_PRELOAD="$asan_runtime" "$fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb="$rss_mb" \
    -artifact_prefix="$fuzz/artifacts/$target-" -print_final_stats=1 \
    "$corpus" "$fuzz/seeds/$target" > "$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ $rc -eq 0 ]; then result=clean; else result="FAILED (see $log)"; fi
  printf '%-20s %8s %10s %8s  %s\n' "$target" "$took" "${runs:-?}" "$(ls "$corpus" | wc -l)" "$result" \
    > "$fuzz/results/$target"
  return $rc
}

# FUZZ_JOBS targets at a time (1 by default: each runs for the full time alone).
jobs="${FUZZ_JOBS:-1}"
targets=()
for target in "$@"; do
  [ -x "$fuzz/$target" ] && targets+=("$target")
done
rm -f "$fuzz/results"/*
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

failed=0
echo "fuzz: $(nproc) cores, ${seconds} s per target, $jobs at a time"
printf '%-20s %8s %10s %8s  %s\n' target seconds runs corpus result
for target in "${targets[@]}"; do
  cat "$fuzz/results/$target"
  grep -q FAILED "$fuzz/results/$target" && failed=1
done
exit $failed
