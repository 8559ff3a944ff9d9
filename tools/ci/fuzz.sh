#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer and the sanitizers, and runs each
# for FUZZ_SECONDS (default 60) from its seed corpus in fuzz/corpus/, side
# by side. Fails
# on any finding; the input that caused it is kept in the artifacts folder
# named in the output, to be turned into a unit test.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d "${TMPDIR:-/tmp}/decrush-fuzz.XXXXXX")
# Each target on its own core, side by side.
fuzz() {
  local target=$1
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/$target/artifacts/" \
    "$work/$target/corpus" "fuzz/corpus/$target" >"$work/$target/log" 2>&1
}
targets=(decode startup)
declare -A pid
for target in "${targets[@]}"; do
  echo "fuzzing $target for $seconds s"
  fuzz "$target" &
  pid[$target]=$!
done
status=0
for target in "${targets[@]}"; do
  if ! wait "${pid[$target]}"; then
    tail -n 40 "$work/$target/log"
    echo "fuzzing $target found a failure; its input is in $work/$target/artifacts" >&2
    status=1
    continue
  fi
  echo "$target:"
  grep -E '^(Done|stat::number_of_executed_units)' "$work/$target/log" || true
done
((status == 0)) || exit 1
rm -rf "$work"
echo "fuzzing: no findings"
