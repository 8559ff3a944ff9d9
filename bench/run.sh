#!/usr/bin/env bash
# Measures decrush side by side with copying the same amount of data, with a
# getc/putc decoder, and with cp, and prints each figure and ratio. Every
# time is the best of RUNS runs (default 5), each after a sync, with the
# outputs already present unless the row says "fresh".
#   bench/run.sh            builds the bench preset and measures
#   BENCH_DIR=/some/disk bench/run.sh   measures there (default: under /var/tmp)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench >/dev/null
bin=$root/build/bench
tools=$bin/bench
runs=${RUNS:-5}
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/decrush-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# best_ns CMD...: the shortest wall time of $runs runs, in nanoseconds.
best_ns() {
  local best=0 start end t i
  for ((i = 0; i < runs; i++)); do
    sync
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    t=$((end - start))
    ((best == 0 || t < best)) && best=$t
  done
  echo "$best"
}

# fresh_ns SETUP CMD...: like best_ns, running SETUP untimed before each run.
fresh_ns() {
  local setup=$1 best=0 start end t i
  shift
  for ((i = 0; i < runs; i++)); do
    eval "$setup"
    sync
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    t=$((end - start))
    ((best == 0 || t < best)) && best=$t
  done
  echo "$best"
}

ms() { awk -v n="$1" 'BEGIN { printf "%.0f ms", n / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

echo "decrush benchmark, $(nproc) cores, $(uname -m), $(date -u +%F)"
echo

"$tools/generate" 256M >big.GEN
"$bin/decrush" big.GEN
cp big.ASM reference.ASM
cp big.ASM copy.ASM
"$tools/plain_decode" big.GEN plain.ASM
cmp -s big.ASM plain.ASM || { echo "decrush and the getc/putc decoder disagree" >&2; exit 1; }

decrush_big=$(best_ns "$bin/decrush" big.GEN)
copy_big=$(best_ns dd if=reference.ASM of=copy.ASM bs=64K status=none)
plain_big=$(best_ns "$tools/plain_decode" big.GEN plain.ASM)

mkdir small copies
"$tools/generate" 80M >small.src
(cd small && split -b 4096 -a 5 -d --additional-suffix=.GEN ../small.src s)
rm small.src
files=(small/*.GEN)
small_fresh=$(fresh_ns 'rm -f small/*.ASM' "$bin/decrush" "${files[@]}")
cp_fresh=$(fresh_ns 'rm -rf copies && mkdir copies' cp "${files[@]}" copies/)
small_existing=$(best_ns "$bin/decrush" "${files[@]}")
cp_existing=$(best_ns cp "${files[@]}" copies/)

"$tools/generate" 1M >one.GEN
rss_small=$("$tools/peak_rss" "$bin/decrush" one.GEN)
rss_big=$("$tools/peak_rss" "$bin/decrush" big.GEN)

printf 'Input %s MiB, output %s MiB; %s files of 4 KiB.\n\n' \
  $(($(stat -c %s big.GEN) >> 20)) $(($(stat -c %s big.ASM) >> 20)) "${#files[@]}"
row "measure" "decrush" "reference" "ratio" "goal"
row "---" "---" "---" "---" "---"
row "256 MiB file vs dd bs=64K of the output" "$(ms "$decrush_big")" "$(ms "$copy_big")" \
  "$(ratio "$decrush_big" "$copy_big")" "at most 1.4"
row "getc/putc decoder vs decrush" "$(ms "$decrush_big")" "$(ms "$plain_big")" \
  "$(ratio "$plain_big" "$decrush_big")" "at least 6"
row "small files, fresh outputs, vs cp" "$(ms "$small_fresh")" "$(ms "$cp_fresh")" \
  "$(ratio "$small_fresh" "$cp_fresh")" "at most 1.2"
row "small files, existing outputs, vs cp" "$(ms "$small_existing")" "$(ms "$cp_existing")" \
  "$(ratio "$small_existing" "$cp_existing")" "at most 1.2"
row "peak memory, 256 MiB vs 1 MiB input" "$rss_big KiB" "$rss_small KiB" \
  "+$((rss_big - rss_small)) KiB" "at most +256 KiB"
echo
"$tools/kernel_bench" --benchmark_min_time=0.5 2>/dev/null |
  awk '/bytes_per_second/ { printf "kernel %-18s %s\n", $1, $NF }'
