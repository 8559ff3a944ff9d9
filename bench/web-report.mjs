// The table of bench/web.sh: each of web.mjs's figures, by engine, against
// its floor and its goal, a miss marked; and a last line that lists the
// misses.
//
//   node web-report.mjs JSON SSE2 SSSE3 CHOSEN_RATE CHOSEN_NAME LARGE_OUTPUT HUGE_OUTPUT NATIVE_BULK_NS NATIVE_ZIPPED_NS
const [json, sse2, ssse3, best, chosen, largeOutput, hugeOutput, nativeBulkNs, nativeZippedNs] = process.argv.slice(2);
const web = JSON.parse(json);
const n = (x) => Number(x);
const MiB = 2 ** 20;
const rows = [];
const missed = [];
const fmt = (x, digits = 2) => x.toFixed(digits);
const row = (measure, figure, goal = '', met = true) => {
  rows.push(`| ${measure} | ${figure} | ${goal}${met ? '' : ' **missed**'} |`);
  if (!met) missed.push(measure);
};
const native = (name, rate) => row(`native kernel, ${name}, realistic corpus`, `${fmt(n(rate) / 1e9)} GB/s`);
native('SSE2 (the baseline)', sse2);
native('SSSE3 (the kernel the page has)', ssse3);
native(`chosen here (${chosen})`, best);

// A run's longest task, against the bound; a figure that could not be had
// is given with its reason, and counts as no miss.
const longTasks = (engine, what, t) => {
  if (!t) return;
  if (t.reason) row(`${engine}: ${what}, longest task`, t.reason);
  else row(`${engine}: ${what}, longest task`, `${fmt(t.longest, 0)} ms (${t.over} over 100 ms)`, 'at most 100 ms', t.longest <= 100);
};
const kernelMs = (bytes) => (bytes / n(sse2)) * 1000;

for (const [engine, f] of Object.entries(web)) {
  const name = f.version ? `${engine} (${f.version})` : engine;
  if (f.reason) {
    row(name, f.reason);
    continue;
  }
  const figure = (key, show) => {
    const x = f[key];
    if (!x) return;
    if (x.reason) row(`${engine}: ${key}`, x.reason);
    else show(x);
  };
  figure('kernel', (k) => {
    const r = k.bytesPerSecond / n(sse2);
    row(`${name}: WebAssembly kernel (SSSE3 on wasm SIMD), same corpus`,
        `${fmt(k.bytesPerSecond / 1e9)} GB/s: ${fmt(r)} of native SSE2, ${fmt(k.bytesPerSecond / n(ssse3))} of native SSSE3`,
        'at least 0.6 of native SSE2', r >= 0.6);
  });
  figure('large', (l) => {
    const floor = kernelMs(l.size);
    const size = `a ${fmt(l.size / MiB, 0)} MiB file`;
    row(`${engine}: ${size} chosen, to its last byte converted`,
        `${fmt(l.convertedMs, 0)} ms against the native SSE2 kernel's ${fmt(floor, 0)} ms: ${fmt(floor / l.convertedMs)}`,
        'at least 0.5', floor / l.convertedMs >= 0.5);
    row(`${engine}: ${size} chosen, to its output ready to save`,
        `${fmt(l.readyMs, 0)} ms: ${fmt(floor / l.readyMs)}`, 'at least 0.25', floor / l.readyMs >= 0.25);
    if (l.bareMs !== undefined) {
      row(`${engine}: the browser's bare loop on that file: read by the same slices, each saved into a Blob`,
          `${fmt(l.bareMs, 0)} ms: ${fmt(floor / l.bareMs)} of the native SSE2 kernel, the most that the page could reach; ` +
          `the page ${fmt(l.bareMs / l.readyMs)} of it`);
    }
    if (l.bareOutputMs !== undefined) {
      row(`${engine}: the same, each slice saved twice, as many bytes as the output, to their last byte readable`,
          `${fmt(l.bareOutputMs, 0)} ms: ${fmt(floor / l.bareOutputMs)} of the native SSE2 kernel; ` +
          `the page ${fmt(l.bareOutputMs / l.readyMs)} of it; peak memory ${fmt(l.barePeakBytes / MiB, 0)} MiB`);
    }
    row(`${engine}: its peak resident memory, above the page's start`,
        `${fmt(l.peakBytes / MiB, 0)} MiB (the output ${fmt(n(largeOutput) / MiB, 0)} MiB)`);
    longTasks(engine, size, l.longTasks);
  });
  figure('huge', (h) => {
    const bound = n(hugeOutput) + 64 * MiB;
    row(`${engine}: peak resident memory for a ${fmt(h.size / MiB, 0)} MiB file, above the page's start`,
        `${fmt(h.peakBytes / MiB, 0)} MiB`, `at most the output (${fmt(n(hugeOutput) / MiB, 0)} MiB) and 64 MiB`,
        h.peakBytes <= bound);
    // Bounded by the outputs plus a constant: from the large file to this
    // one, the peak grows no more than the output does.
    const l = f.large;
    if (l && !l.reason && l.peakBytes !== undefined) {
      const grown = h.peakBytes - l.peakBytes;
      const outputGrown = n(hugeOutput) - n(largeOutput);
      row(`${engine}: peak memory from the ${fmt(l.size / MiB, 0)} MiB file to the ${fmt(h.size / MiB, 0)} MiB one`,
          `grew ${fmt(grown / MiB, 0)} MiB, the output ${fmt(outputGrown / MiB, 0)} MiB`,
          'no more than the output', grown <= outputGrown);
    }
  });
  figure('zipped', (z) => {
    const floor = n(nativeZippedNs) / 1e6;
    // A zip that the browser could not hold is no figure.
    const held = !/could not hold/.test(z.status ?? '');
    row(`${engine}: a ${fmt(z.size / MiB, 0)} MiB file whose output goes only into the zip, to the zip ready`,
        `${fmt(z.readyMs, 0)} ms against the native program's ${fmt(floor, 0)} ms: ${fmt(floor / z.readyMs)}` +
        (held ? '' : ` (no zip: ${z.status})`), 'at least 0.2', held && floor / z.readyMs >= 0.2);
    longTasks(engine, 'that file', z.longTasks);
  });
  figure('bulk', (b) => {
    const rate = (ms) => b.files / (ms / 1000);
    row(`${engine}: ${b.files.toLocaleString('en')} files of 1 to 40 KB ${b.via === 'drop' ? 'dropped as a folder' : 'chosen'}, to the zip ready`,
        `${fmt(rate(b.pageMs), 0)} files/s against the bare loop's ${fmt(rate(b.floorMs), 0)}: ${fmt(b.floorMs / b.pageMs)}; ` +
        `the native program, ${fmt(b.files / (n(nativeBulkNs) / 1e9), 0)} files/s`,
        'at least 0.5 of the bare loop', b.floorMs / b.pageMs >= 0.5);
    row(`${engine}: those files, time per file, last tenth against first`,
        `${fmt(b.last)} ms against ${fmt(b.first)} ms: ${fmt(b.last / b.first)}`, 'at most 1.2', b.last / b.first <= 1.2);
    longTasks(engine, 'those files', b.longTasks);
  });
  figure('inPlace', (p) => {
    const rate = (ms) => p.files / (ms / 1000);
    row(`${engine}: the same files in place (the origin's private file system)`,
        `${fmt(rate(p.pageMs), 0)} files/s against the bare loop's ${fmt(rate(p.floorMs), 0)}: ${fmt(p.floorMs / p.pageMs)}`,
        'at least 0.5 of the bare loop', p.floorMs / p.pageMs >= 0.5);
    longTasks(engine, 'in place', p.longTasks);
  });
  figure('images', (i) => {
    row(`${engine}: ${i.images} full +3 disk images ${i.via === 'drop' ? 'dropped as a folder' : 'chosen'}: time per image, last tenth against first`,
        `${fmt(i.last)} ms against ${fmt(i.first)} ms: ${fmt(i.last / i.first)} (${fmt(i.ms / 1000, 1)} s in all; ` +
        `peak memory ${fmt(i.peakBytes / MiB, 0)} MiB)`, 'at most 1.2', i.last / i.first <= 1.2);
    longTasks(engine, 'the images', i.longTasks);
  });
  figure('disk', (d) => {
    row(`${engine}: a full 180 KiB +3 disk image of 60 files, against the same files loose`,
        `${fmt(d.diskMs, 0)} ms against ${fmt(d.looseMs, 0)} ms: ${fmt(d.diskMs / d.looseMs)}`, 'at most 1.5',
        d.diskMs / d.looseMs <= 1.5);
  });
  figure('recording', (r) => {
    row(`${engine}: a recording of ten minutes of tape at 44.1 kHz (${fmt(r.size / MiB, 0)} MiB), to its files converted`,
        `${fmt(r.ms, 0)} ms against the page reading its bytes in ${fmt(r.readMs, 0)} ms: ${fmt(r.ms / r.readMs)} (${r.status})`,
        'at most 2', r.ms / r.readMs <= 2);
    longTasks(engine, 'the recording', r.longTasks);
  });
}

console.log('| measure | figure | goal |\n| --- | --- | --- |');
console.log(rows.join('\n'));
console.log('');
console.log(missed.length ? `Missed their goals: ${missed.join('; ')}.` : 'Every figure met its goal.');
