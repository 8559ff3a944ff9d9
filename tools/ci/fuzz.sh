#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer and the sanitizers, and runs each
# for FUZZ_SECONDS (default 60) from its seed corpus in fuzz/corpus/. Fails
# on any finding; the input that caused it is kept in the artifacts folder
# named in the output, to be turned into a unit test.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d "${TMPDIR:-/tmp}/decrush-fuzz.XXXXXX")
for target in decode startup; do
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  echo "fuzzing $target for $seconds s"
  if ! "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/$target/artifacts/" \
      "$work/$target/corpus" "fuzz/corpus/$target" >"$work/$target/log" 2>&1; then
    tail -n 40 "$work/$target/log"
    echo "fuzzing $target found a failure; its input is in $work/$target/artifacts" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$work/$target/log" || true
done
rm -rf "$work"
echo "fuzzing: no findings"
