#!/usr/bin/env bash
# The page's speed, in one run, each figure against a floor measured beside
# it: the kernel in WebAssembly (its SSSE3 path on wasm SIMD) against the
# native kernels on the same realistic corpus (Google Benchmark: the SSE2
# baseline, the same SSSE3 path, and the one the program chooses here);
# the page's whole path for one large file against the native SSE2 kernel
# and for a large output that goes only into the zip against the native
# program; and 10,000 files dropped, and in place, and 500 disk images,
# against bare loops in the same browser that list, read and save the same
# files; in headless Chromium, and in Firefox. A figure that misses its
# goal is marked; a benchmark reports, it does not fail.
#   bench/web.sh            builds the bench and web presets and measures
#   BENCH_ENGINES=firefox BENCH_ONLY=bulk,images bench/web.sh   one engine, some figures
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null &&
  cmake --preset web >/dev/null && cmake --build --preset web >/dev/null &&
  cd web/test && npm ci --no-audit --no-fund --loglevel=error)
tools=$root/build/bench/bench
export CHROMIUM=${CHROMIUM:-$(command -v chromium)}
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/decrush-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "decrush in the browser, $(nproc) cores, $(chromium --version 2>/dev/null), $(firefox --version 2>/dev/null), $(date -u +%F)"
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
# Its zip is held whole in the blob storage, which Chromium bounds at
# about 500 MiB here: an output of some 400 MiB.
"$tools/generate" 200M >"$work/zipped.GEN"
(cd "$work" && "$root/build/bench/decrush" large.GEN huge.GEN)
# 10,000 files of 1 to 40 KB in ten folders, cut from the corpus; each
# name its own, as Firefox is given them as files, not as a folder.
node -e '
  const fs = require("fs");
  const [corpus, at] = process.argv.slice(1);
  const bytes = fs.readFileSync(corpus);
  let from = 0;
  for (let n = 0; n < 10000; ++n) {
    const size = 1024 + ((n * 7919) % 40) * 1000;
    if (from + size > bytes.length) from = 0;
    const dir = `${at}/D${Math.floor(n / 1000)}`;
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(`${dir}/F${String(n).padStart(4, "0")}.GEN`, bytes.subarray(from, from += size));
  }' "$work/corpus.GEN" "$work/BULK"
# A full 180 KiB +3 disk image of 60 files, and the same files loose; and
# 500 such images in ten folders.
# A tape of ten minutes, Spectrum ROM blocks of source bytes, recorded as a
# cassette gives it: fuse-emulator-utils' tape2wav at 44.1 kHz, made 16-bit
# by sox where it is.
node -e '
  const fs = require("fs");
  const [corpus, out, seconds] = process.argv.slice(1);
  const bytes = fs.readFileSync(corpus);
  // A TAP block: its length, the flag, the data and their XOR.
  const block = (flag, data) => {
    const b = Buffer.alloc(data.length + 4);
    b.writeUInt16LE(data.length + 2, 0);
    b[2] = flag;
    data.copy(b, 3);
    let x = flag;
    for (const d of data) x ^= d;
    b[b.length - 1] = x;
    return b;
  };
  // The seconds that a block lasts as the ROM saves it (pilot, sync, two
  // pulses a bit, at 3.5 MHz), and a second of pause after it.
  const lasting = (b) => ((b[2] ? 3223 : 8063) * 2168 + 667 + 735 + [...b.subarray(2)]
    .reduce((t, v) => { for (let k = 0; k < 8; ++k) t += (v >> k) & 1 ? 3420 : 1710; return t; }, 0)) / 3.5e6 + 1;
  const blocks = [];
  for (let n = 0, from = 0, t = 0; t < Number(seconds); ++n) {
    const data = bytes.subarray(from, from += 8000);
    const header = Buffer.alloc(17);
    header[0] = 3;
    header.write(`SRC${n}`.padEnd(10), 1, "latin1");
    header.writeUInt16LE(data.length, 11);
    for (const b of [block(0, header), block(0xff, data)]) { blocks.push(b); t += lasting(b); }
  }
  fs.writeFileSync(out, Buffer.concat(blocks));' "$work/corpus.GEN" "$work/tape.tap" 600
tape2wav -r 44100 "$work/tape.tap" "$work/tape8.wav"
if command -v sox >/dev/null; then
  sox "$work/tape8.wav" -b 16 "$work/recording.wav"
else
  mv "$work/tape8.wav" "$work/recording.wav"
fi
mkdir -p "$work/LOOSE"
for f in $(seq -w 1 60); do head -c 2000 "$work/corpus.GEN" >"$work/LOOSE/F$f.GEN"; done
dskform -type dsk -format pcw180 "$work/FULL.DSK" >/dev/null 2>&1
cpmcp -f pcw -T dsk "$work/FULL.DSK" "$work"/LOOSE/*.GEN 0:
for d in 0 1 2 3 4 5 6 7 8 9; do
  mkdir -p "$work/IMAGES/D$d"
  for f in $(seq -w 0 49); do cp "$work/FULL.DSK" "$work/IMAGES/D$d/I$d$f.DSK"; done
done
# The native program on copies, so that the page's folders hold the
# inputs alone.
cp -r "$work/BULK" "$work/NATIVE"
start=$(date +%s%N)
(cd "$work/NATIVE" && "$root/build/bench/decrush" */*.GEN >/dev/null)
native_bulk_ns=$(($(date +%s%N) - start))
cp "$work/zipped.GEN" "$work/NATIVE/zipped.GEN"
native_zipped_ns=
for round in 1 2 3; do
  start=$(date +%s%N)
  (cd "$work/NATIVE" && "$root/build/bench/decrush" zipped.GEN >/dev/null)
  ns=$(($(date +%s%N) - start))
  if [[ -z $native_zipped_ns ]] || ((ns < native_zipped_ns)); then native_zipped_ns=$ns; fi
done
mkdir -p "$work/scratch"
echo "measuring the page in headless Chromium and in Firefox" >&2
web=$(node "$root/bench/web.mjs" --site "$root/build/web/web/site" --scratch "$work/scratch" \
  --corpus "$work/corpus.GEN" --large "$work/large.GEN" --huge "$work/huge.GEN" --zipped "$work/zipped.GEN" \
  --bulk "$work/BULK" --images "$work/IMAGES" --disk "$work/FULL.DSK" --loose "$work/LOOSE" \
  --recording "$work/recording.wav")
node "$root/bench/web-report.mjs" "$web" "$(rate /sse2$)" "$(rate /ssse3$)" "$(rate _chosen$)" "$chosen" \
  "$(stat -c %s "$work/large.ASM")" "$(stat -c %s "$work/huge.ASM")" "$native_bulk_ns" "$native_zipped_ns"
