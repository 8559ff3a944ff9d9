#!/usr/bin/env bash
# Measures decrush side by side with its floors, measured in the same run:
# dd copying the output, cp copying the same output bytes onto existing
# copies, and the bare loop (the same conversion of each file with none of
# decrush's checks); and beside cp of the inputs (half the bytes) and a
# getc/putc decoder, shown without a goal. Prints each figure and ratio
# beside its goal. Every time is the median of RUNS runs (default 5), each after a
# sync, the two sides of a comparison taking turns, with the outputs already
# present unless the row says "fresh": the figure a user would see, not the
# luckiest one.
#   bench/run.sh            builds the bench preset and measures
#   BENCH_DIR=/some/disk bench/run.sh   measures there (default: under /var/tmp)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# Presets are found from the source folder, wherever the script is run from.
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
bin=$root/build/bench
tools=$bin/bench
runs=${RUNS:-5}
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/decrush-bench.XXXXXX")
cd "$work"

# Says on standard error what is being measured, and every 15 seconds that
# it still is, since a stage can take minutes.
echo "starting" >"$work/stage"
measuring() { echo "$*" >"$work/stage"; echo "measuring: $*" >&2; }
preparing() { echo "$*" >"$work/stage"; echo "preparing: $*" >&2; }
started=$(date +%s)
(while sleep 15; do
  echo "  ... still at it: $(cat "$work/stage" 2>/dev/null), $(($(date +%s) - started)) s in all" >&2
done) &
heartbeat=$!
finish() {
  kill "$heartbeat" 2>/dev/null || true
  echo "removing the scratch files in $work" >&2
  rm -rf "$work"
}
trap finish EXIT

# time_ns CMD...: the wall time of one run of CMD, in nanoseconds, after a
# sync so that no earlier writeback competes with it.
time_ns() {
  local start end
  sync
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $((end - start))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# turns SETUP "CMD" SETUP "CMD" ...: runs the commands in turn, $runs times
# each, so that a change in the machine's load falls on all alike; sets
# best[i] to the median time of the i-th. A setup runs untimed before each
# run of its command.
turns() {
  local i j
  local -a setups=() commands=() times=()
  while (($#)); do
    setups+=("$1") commands+=("$2")
    shift 2
  done
  for ((i = 0; i < runs; i++)); do
    for j in "${!commands[@]}"; do
      eval "${setups[j]}"
      times[j * runs + i]=$(eval time_ns "${commands[j]}")
    done
  done
  best=()
  for j in "${!commands[@]}"; do
    best+=("$(median "${times[@]:j*runs:runs}")")
  done
}

ms() { awk -v n="$1" 'BEGIN { printf "%.0f ms", n / 1e6 }'; }
# met VALUE most|least GOAL: whether VALUE meets its goal; a figure that
# misses is marked on its row and counted, but the script does not fail.
missed=()
met() { awk -v v="$1" -v g="$3" -v how="$2" 'BEGIN { exit !(how == "most" ? v <= g : v >= g) }'; }
# check LABEL VALUE most|least GOAL: sets flag to "" or a mark, and
# remembers a miss.
mark=" **missed**"
check() {
  if met "$2" "$3" "$4"; then flag=""; else flag=$mark; missed+=("$1"); fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }
# goal_row LABEL DECRUSH REFERENCE most|least GOAL: the row of a ratio and
# its goal; a miss is remembered by the row's label.
goal_row() {
  local r
  r=$(ratio "$2" "$3")
  check "$1" "$r" "$4" "$5"
  row "$1" "$(ms "$2")" "$(ms "$3")" "$r" "at $4 $5$flag"
}
shown_row() { row "$1" "$(ms "$2")" "$(ms "$3")" "$(ratio "$2" "$3")" "(shown, no goal)"; }

# over_existing DIR INPUTS...: with DIR's outputs already there, runs in
# turns decrush over INPUTS, cp of the same output bytes onto existing
# copies of them, and cp of the inputs onto existing copies; sets best as
# turns does.
over_existing() {
  local dir=$1
  shift
  local -a inputs=("$@") outputs
  mkdir "$dir-outputs" "$dir-output-copies" "$dir-copies"
  cp "$dir"/*.ASM "$dir-outputs/"
  outputs=("$dir-outputs"/*.ASM)
  cp "${outputs[@]}" "$dir-output-copies/"
  cp "${inputs[@]}" "$dir-copies/"
  turns : '"$bin/decrush" "${inputs[@]}"' : 'cp "${outputs[@]}" "$dir-output-copies/"' \
    : 'cp "${inputs[@]}" "$dir-copies/"'
}

echo "decrush benchmark, $(nproc) cores, $(uname -m), $(date -u +%F)"
echo

preparing "a 256 MiB input and its reference outputs"
"$tools/generate" 256M >big.GEN
"$bin/decrush" big.GEN
cp big.ASM reference.ASM
cp big.ASM copy.ASM
"$tools/plain_decode" big.GEN plain.ASM
cmp -s big.ASM plain.ASM || { echo "decrush and the getc/putc decoder disagree" >&2; exit 1; }

measuring "256 MiB file, decrush and dd in turns, $runs runs each"
turns : '"$bin/decrush" big.GEN' : 'dd if=reference.ASM of=copy.ASM bs=64K status=none'
decrush_big=${best[0]} copy_big=${best[1]}
measuring "256 MiB file, decrush and the getc/putc decoder in turns"
turns : '"$bin/decrush" big.GEN' : '"$tools/plain_decode" big.GEN plain.ASM'
decrush_big2=${best[0]} plain_big=${best[1]}

preparing "20,000 files of 4 KiB"
mkdir small copies
"$tools/generate" $((20000 * 4096)) >small.src
(cd small && split -b 4096 -a 5 -d --additional-suffix=.GEN ../small.src s)
rm small.src
files=(small/*.GEN)
measuring "20,000 small files, fresh outputs, decrush and cp in turns"
turns 'rm -f small/*.ASM' '"$bin/decrush" "${files[@]}"' 'rm -rf copies && mkdir copies' 'cp "${files[@]}" copies/'
small_fresh=${best[0]} cp_fresh=${best[1]}
measuring "20,000 small files, existing outputs, decrush, cp of the outputs and cp of the inputs in turns"
over_existing small "${files[@]}"
small_existing=${best[0]} cp_outputs=${best[1]} cp_existing=${best[2]}

preparing "1,000 files of 1 to 40 KB"
mkdir disk
"$tools/generate" 40M >disk.src
for ((i = 0; i < 1000; i++)); do
  # Sizes spread over 1 to 40 KiB, each file from its own place in the corpus.
  size=$((1 + (i * 7919) % 40))
  dd if=disk.src of=disk/d$i.GEN bs=1024 skip=$((i * 40)) count=$size status=none
done
rm disk.src
disk_files=(disk/*.GEN)
"$bin/decrush" "${disk_files[@]}"
measuring "1,000 files of 1 to 40 KB, existing outputs, decrush, cp of the outputs and cp of the inputs in turns"
over_existing disk "${disk_files[@]}"
disk_decrush=${best[0]} disk_cp_outputs=${best[1]} disk_cp=${best[2]}

preparing "100,000 files of 1 KiB"
mkdir many
"$tools/generate" $((100000 * 1024)) >many.src
# Short names, run from within the folder, so that 100,000 of them fit in
# one argument list.
(cd many && split -b 1024 -a 5 -d --additional-suffix=.G ../many.src m)
rm many.src
cd many
many=(*.G)
"$bin/decrush" "${many[@]}"
measuring "100,000 files of 1 KiB in one run, decrush and the bare loop in turns"
turns : '"$bin/decrush" "${many[@]}"' : '"$tools/bare_loop" "${many[@]}"'
many_decrush=${best[0]} many_bare=${best[1]}
cd ..

measuring "peak memory, 1 MiB and 256 MiB inputs"
"$tools/generate" 1M >one.GEN
rss_small=$("$tools/peak_rss" "$bin/decrush" one.GEN)
rss_big=$("$tools/peak_rss" "$bin/decrush" big.GEN)

printf 'Input %s MiB, output %s MiB; %s files of 4 KiB; %s of 1 to 40 KB; %s of 1 KiB. Medians of %s runs.\n\n' \
  $(($(stat -c %s big.GEN) >> 20)) $(($(stat -c %s big.ASM) >> 20)) "${#files[@]}" "${#disk_files[@]}" \
  "${#many[@]}" "$runs"
row "measure" "decrush" "reference" "ratio" "goal"
row "---" "---" "---" "---" "---"
goal_row "256 MiB file vs dd bs=64K of the output" "$decrush_big" "$copy_big" most 1.35
row "getc/putc decoder vs decrush" "$(ms "$decrush_big2")" "$(ms "$plain_big")" \
  "$(ratio "$plain_big" "$decrush_big2")" "(shown, no goal)"
goal_row "20,000 files of 4 KiB, fresh outputs, vs cp of the inputs" "$small_fresh" "$cp_fresh" most 0.9
goal_row "20,000 files of 4 KiB, existing outputs, vs cp of the outputs onto existing copies" \
  "$small_existing" "$cp_outputs" most 1.15
shown_row "20,000 files of 4 KiB, existing outputs, vs cp of the inputs" "$small_existing" "$cp_existing"
goal_row "1,000 files of 1 to 40 KB, existing outputs, vs cp of the outputs onto existing copies" \
  "$disk_decrush" "$disk_cp_outputs" most 1.15
shown_row "1,000 files of 1 to 40 KB, existing outputs, vs cp of the inputs" "$disk_decrush" "$disk_cp"
goal_row "100,000 files of 1 KiB, existing outputs, vs the bare loop" "$many_decrush" "$many_bare" most 1.15
check "peak resident memory" "$rss_big" most 5120
echo
echo "Peak resident memory of decrush, by the size of its input:"
echo
echo "| 256 MiB input | 1 MiB input | goal |"
echo "| --- | --- | --- |"
echo "| $rss_big KiB | $rss_small KiB | at most 5 MB for any size$flag |"
measuring "the in-memory conversion (Google Benchmark)"
kernel=$("$tools/kernel_bench" --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median .*bytes_per_second/ {
    for (i = 2; i <= NF; i++) if ($i ~ /^bytes_per_second=/) v = $i
    sub(/.*=/, "", v); sub(/\/s$/, "", v)
    unit = substr(v, length(v)); n = substr(v, 1, length(v) - 1) + 0
    if (unit == "G") n *= 1.073741824; else if (unit == "M") n *= 0.001048576; else if (unit == "k") n *= 0.000001024
    name = $1; sub(/_median$/, "", name)
    # The chosen path is labelled with its name, the last field.
    if ($NF !~ /=/) name = name " (" $NF ")"
    printf "%s %.2f\n", name, n
  }')
echo
echo "In-memory conversion (Google Benchmark, medians of 5), GB/s of input; the"
echo "program takes the chosen kernel, the fastest that this processor runs:"
echo
echo "| corpus and kernel | GB/s | goal |"
echo "| --- | --- | --- |"
while read -r line; do
  name=${line% *} gbs=${line##* }
  goal=""
  case $name in
  realistic_chosen*) check "$name" "$gbs" least 1.9 && goal="at least 1.9$flag" ;;
  esac
  echo "| $name | $gbs | $goal |"
done <<<"$kernel"
echo
if ((${#missed[@]})); then
  printf 'Missed their goals: %s.\n' "$(printf '%s; ' "${missed[@]}" | sed 's/; $//')"
else
  echo "Every figure met its goal."
fi
