#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds, each on its
# own corpus (kept in BUILD/corpus/NAME, so later runs start where earlier
# ones stopped), and prints the executions per target. A target that finds
# a failure stops the run: its log and the input that broke it are named.
#
# Usage: run_fuzz_targets.sh FUZZ_BUILD SECONDS
set -u
build=${1:?usage: run_fuzz_targets.sh FUZZ_BUILD SECONDS}
seconds=${2:?usage: run_fuzz_targets.sh FUZZ_BUILD SECONDS}
shopt -s nullglob
targets=("$build"/*_fuzz)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets in $build" >&2
  exit 1
fi
summary=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=$build/corpus/$name
  log=$build/$name.log
  mkdir -p "$corpus" "$build/crashes"
  echo "== $name ($seconds s)"
  if ! "$target" -max_total_time="$seconds" -artifact_prefix="$build/crashes/$name-" "$corpus" > "$log" 2>&1; then
    tail -40 "$log"
    echo "FAIL: $name found a failure; log $log, inputs in $build/crashes/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$log" | tail -1)
  read -r count spent <<< "${runs:-0 0}"
  summary+=("$(printf '%-24s %12s executions in %4s s (%s per second)' "$name" "$count" "$spent" \
    "$((spent > 0 ? count / spent : count))")")
done
echo "== executions per target"
printf '%s\n' "${summary[@]}"
