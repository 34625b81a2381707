#!/usr/bin/env bash
# Runs every fuzz target of a FYLEX_FUZZ build for SECONDS, all at the same time, from the seed
# corpus in tests/fuzz/corpus/<target>/ and the inputs that earlier runs kept in
# BUILD/fuzz-corpus/<target>/. A crash, a failed check, a leak or a hang leaves its input in
# BUILD/fuzz-crashes/ and fails the run. Prints the executions of each target.
# Usage: run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
targets=(index_build index_file search index_path)

mkdir -p "$build/fuzz-crashes"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/fuzz-corpus/$target"
  # Inputs up to 70,000 bytes reach past the border of two large slices and make entries longer than
  # one search read; a single input taking 20 seconds counts as a hang.
  "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$target-" \
    "$build/fuzz-corpus/$target" "$seeds/$target" >"$build/fuzz-$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=$build/fuzz-$target.log
  if ! wait "${pids[$i]}"; then
    status=1
    echo "fuzz: $target failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  inputs=$(find "$build/fuzz-corpus/$target" -type f | wc -l)
  echo "fuzz: $target: ${seconds} s, ${executions:-?} executions (${rate:-?}/s), $inputs inputs kept"
done
exit $status
