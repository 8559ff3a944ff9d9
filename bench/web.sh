#!/usr/bin/env bash
# The page's speed beside the native program's, in one run: the kernel in
# WebAssembly (its SSSE3 path on wasm SIMD) in headless Chromium against the
# native kernels on the same realistic corpus (Google Benchmark: the SSE2
# baseline, the same SSSE3 path, and the one the program chooses here), and
# the page's whole path for a 64 MiB file, and for a folder of 10,000 small
# files. A figure that misses its goal is marked; a benchmark
# reports, it does not fail.
#   bench/web.sh            builds the bench and web presets and measures
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null &&
  cmake --preset web >/dev/null && cmake --build --preset web >/dev/null)
tools=$root/build/bench/bench
export CHROMIUM=${CHROMIUM:-$(command -v chromium)}
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/decrush-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "decrush in the browser, $(nproc) cores, $(chromium --version 2>/dev/null), $(date -u +%F)"
echo
echo "measuring the native kernel" >&2
native=$("$tools/kernel_bench" --benchmark_filter='^realistic(/sse2|/ssse3|_chosen)$' \
  --benchmark_min_time=1 --benchmark_format=json 2>/dev/null |
  awk -F'"' '/"name"/ { name = $4; label = "" } /"label"/ { label = $4 }
    /"bytes_per_second"/ { split($0, v, ": "); gsub(/,/, "", v[2]); rate = v[2] }
    /^    }/ { print name, rate, label }')
rate() { awk -v k="$1" '$1 ~ k { print $2; exit }' <<<"$native"; }
chosen=$(awk '$1 ~ /_chosen$/ { print $3; exit }' <<<"$native")
"$tools/generate" 4M >"$work/corpus.GEN"
"$tools/generate" 64M >"$work/large.GEN"
"$tools/generate" 200M >"$work/huge.GEN"
(cd "$work" && "$root/build/bench/decrush" large.GEN huge.GEN)
# 10,000 small files in ten folders, and the native program over them.
for d in 0 1 2 3 4 5 6 7 8 9; do
  mkdir -p "$work/BULK/D$d"
  for f in $(seq -w 0 999); do printf 'LOOP\xc4EC\r\xceOP\r' >"$work/BULK/D$d/F$f.GEN"; done
done
# A full 180 KiB +3 disk image of 60 files, and the same files loose.
mkdir -p "$work/LOOSE"
for f in $(seq -w 1 60); do head -c 2000 "$work/corpus.GEN" >"$work/LOOSE/F$f.GEN"; done
dskform -type dsk -format pcw180 "$work/FULL.DSK" >/dev/null 2>&1
cpmcp -f pcw -T dsk "$work/FULL.DSK" "$work"/LOOSE/*.GEN 0:
# The native program on a copy, so that the page's folder holds the inputs
# alone.
cp -r "$work/BULK" "$work/NATIVE"
start=$(date +%s%N)
(cd "$work/NATIVE" && "$root/build/bench/decrush" */*.GEN)
native_files_per_second=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { print 10000 / (ns / 1e9) }')
output=$(stat -c %s "$work/large.ASM")
huge_output=$(stat -c %s "$work/huge.ASM")
echo "measuring the page in headless Chromium" >&2
web=$(node "$root/bench/web.mjs" --site "$root/build/web/web/site" --corpus "$work/corpus.GEN" \
  --large "$work/large.GEN" --huge "$work/huge.GEN" --bulk "$work/BULK" \
  --disk "$work/FULL.DSK" --loose "$work/LOOSE")
field() { node -e "console.log(JSON.parse(process.argv[1])[process.argv[2]])" "$web" "$1"; }

awk -v sse2="$(rate /sse2$)" -v ssse3="$(rate /ssse3$)" -v best="$(rate _chosen$)" -v chosen="$chosen" \
  -v wasm="$(field kernelBytesPerSecond)" -v page="$(field pageBytesPerSecond)" \
  -v ms="$(field pageMs)" -v peak="$(field peakBytes)" -v size="$(field size)" \
  -v output="$output" -v huge="$(field hugeSize)" -v huge_peak="$(field hugePeakBytes)" \
  -v huge_output="$huge_output" -v files="$(field bulkFiles)" -v fps="$(field bulkFilesPerSecond)" \
  -v first="$(field firstThousandMsPerFile)" -v last="$(field lastThousandMsPerFile)" \
  -v native_fps="$native_files_per_second" -v disk="$(field diskMs)" -v loose="$(field looseMs)" 'BEGIN {
  mark = " **missed**"
  missed = ""
  printf "| measure | figure | goal |\n| --- | --- | --- |\n"
  printf "| native kernel, SSE2 (the baseline), realistic corpus | %.2f GB/s | |\n", sse2 / 1e9
  printf "| native kernel, SSSE3 (the kernel the page has), same corpus | %.2f GB/s | |\n", ssse3 / 1e9
  printf "| native kernel, chosen here (%s), same corpus | %.2f GB/s | |\n", chosen, best / 1e9
  r = wasm / sse2
  printf "| WebAssembly kernel (SSSE3 on wasm SIMD), same corpus | %.2f GB/s: %.2f of native SSE2, %.2f of native SSSE3 | at least 0.6 of native SSE2%s |\n", wasm / 1e9, r, wasm / ssse3, (r < 0.6) ? mark : ""
  if (r < 0.6) missed = missed "; WebAssembly kernel"
  # Where the whole path of the page stood, as a share of the native SSE2
  # kernel measured beside it: 279 MB/s against 1.24 GB/s.
  p = page / sse2
  printf "| the page, a %d MiB file chosen to its download ready | %.0f MB/s (%.0f ms): %.2f of native SSE2 | at least 0.22 of native SSE2%s |\n", size / 1048576, page / 1e6, ms, p, (p < 0.22) ? mark : ""
  if (p < 0.22) missed = missed "; the page"
  bound = output + 1048576 + 32 * 1048576
  printf "| the page'\''s peak resident memory, above its start | %.0f MiB | at most the output (%.0f MiB), the chunk and the decoder'\''s 32 MiB%s |\n", peak / 1048576, output / 1048576, (peak > bound) ? mark : ""
  if (peak > bound) missed = missed "; the page'\''s memory"
  bound = huge_output + 64 * 1048576
  printf "| the page'\''s peak resident memory for a %d MiB file, above its start | %.0f MiB | at most the output (%.0f MiB) and 64 MiB%s |\n", huge / 1048576, huge_peak / 1048576, huge_output / 1048576, (huge_peak > bound) ? mark : ""
  if (huge_peak > bound) missed = missed "; the page'\''s memory for a large file"
  g = last / first
  printf "| the page, a dropped folder of %d files: time per file, last thousand against first | %.2f ms against %.2f ms: %.2f | at most 1.2%s |\n", files, last, first, g, (g > 1.2) ? mark : ""
  if (g > 1.2) missed = missed "; the page'\''s time per file"
  printf "| the page, the same folder: files per second | %.0f, beside the native program'\''s %.0f | |\n", fps, native_fps
  d = disk / loose
  printf "| the page, a full 180 KiB +3 disk image of 60 files opened and converted, against the same files loose | %.0f ms against %.0f ms: %.2f | at most 1.5%s |\n", disk, loose, d, (d > 1.5) ? mark : ""
  if (d > 1.5) missed = missed "; the page'\''s disk image"
  print ""
  if (missed != "") printf "Missed their goals: %s.\n", substr(missed, 3)
  else print "Every figure met its goal."
}'
