#!/usr/bin/env bash
# fuzz/run.sh BUILD SECONDS [TARGET...]
#
# Runs each fuzz target built in BUILD/fuzz (all of them when none is named,
# e.g. prop or csv) for SECONDS, in parallel (FUZZ_JOBS at once, default
# all), starting from its committed seeds in fuzz/corpus/TARGET/ and
# the inputs earlier runs in the same BUILD found (BUILD/fuzz-work/TARGET/
# corpus). Prints each target's executions and coverage. A crash, a
# mismatch, a leak or a timeout fails the run: the target's report is
# printed with the input that reproduces it, as a hex dump, and the command
# that runs it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/run.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: fuzz/run.sh BUILD SECONDS [TARGET...]}
shift 2
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for exe in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$exe" _fuzz)"); done
fi
jobs=${FUZZ_JOBS:-${#targets[@]}}
work=$build/fuzz-work

# Inputs up to this many bytes: enough for the explicit entries of a matrix
# of order about 100 (beyond the input a generator fills it); the readers
# get room for long fields.
max_len() { case $1 in csv|groups) echo 16384 ;; *) echo 12000 ;; esac; }

run_one() {
  local t=$1 dir=$work/$1
  rm -rf "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len="$(max_len "$t")" \
    -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "fuzz/corpus/$t" >"$dir/log" 2>&1
}

running=0
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/${t}_fuzz" ] || { echo "no fuzz target $build/fuzz/${t}_fuzz"; exit 2; }
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
  run_one "$t" &
  running=$((running + 1))
done
wait || true

failed=0 total=0 faults=0
for t in "${targets[@]}"; do
  dir=$work/$t
  last=$(grep -E '^#[0-9]+' "$dir/log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$dir/log")
  printf '%-7s %9s runs  %s\n' "$t" "${execs:-?}" "$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' <<<"$last" || true)"
  shopt -s nullglob
  artifacts=("$dir"/artifacts/*)
  shopt -u nullglob
  total=$((total + ${execs:-0}))
  if [ ${#artifacts[@]} -gt 0 ] || [ -z "$execs" ]; then
    failed=1 faults=$((faults + 1))
    echo "---- $t FAILED; its report:"
    grep -vE '^#[0-9]+|^INFO:|^MERGE|^\s*$' "$dir/log" | head -80
    for a in "${artifacts[@]}"; do
      echo "---- input that reproduces it: $a ($(stat -c %s "$a") bytes)"
      od -A x -t x1z -v "$a" | head -40
      echo "---- run it again: $build/fuzz/${t}_fuzz $a"
    done
  fi
done
echo "fuzz: ${#targets[@]} targets, $total runs in all, $seconds s each; $faults failed"
exit "$failed"
