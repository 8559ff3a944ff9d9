// The page's speed in headless Chromium and in Firefox, each figure beside
// a floor measured in the same browser, on the same page and files, in the
// same run. Prints JSON on one line: { chromium: {...}, firefox: {...} },
// a figure that could not be had given as { reason }.
//
// - The WebAssembly kernel on a realistic corpus, in memory.
// - A 64 MiB file chosen in the file input: to its last byte converted, and
//   to its output ready to save, as the page times itself; the page's peak
//   memory for it, and for a 200 MiB file.
// - A 256 MiB file whose output goes only into the zip, to the zip ready.
// - 10,000 files of 1 to 40 KB: dropped as a folder (in Firefox, chosen in
//   the file input), from the drop to the zip ready, against a bare loop
//   in the same page that lists, reads and stores them in a zip; and in
//   place in the origin's private file system, against a bare loop that
//   writes each file's bytes beside it. Their time per file, last tenth
//   against first.
// - 500 full +3 disk images dropped as a folder: time per image, last tenth
//   against first, and the page's peak memory.
// - A disk image against the same files loose.
// - A ten-minute recording of a tape read into its files, against the same
//   page reading the file's bytes.
// - The longest task on the page's main thread during each of the page's
//   runs, from a 'longtask' observer installed before the page loads.
//
//   node web.mjs --site DIR --scratch DIR --corpus FILE --large FILE --huge FILE --zipped FILE
//                --bulk DIR --images DIR --disk FILE --loose DIR --recording FILE
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../web/test/', import.meta.url));
const puppeteer = require('puppeteer-core');

const option = (name) => path.resolve(process.argv[process.argv.indexOf(`--${name}`) + 1]);
const site = option('site');
const scratch = option('scratch');
const corpus = fs.readFileSync(option('corpus'));
const large = option('large');
const huge = option('huge');
const zipped = option('zipped');
const bulk = option('bulk');
const images = option('images');
const disk = option('disk');
const loose = option('loose');
const recording = option('recording');

// Rounds where noise matters: the median of three for the many files, the
// page and its floor taking turns, and the best of three for one file, as
// the page times itself. The 500 images run once: a run takes long enough
// to be steady, and the figure is a ratio within it.
const rounds = Number(process.env.BENCH_ROUNDS) || 3;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const log = (what) => process.stderr.write(`  ${what}\n`);

// The files of a folder under it, by path; each as [path within, size].
function filesUnder(root) {
  const found = [];
  const walk = (at) => {
    for (const e of fs.readdirSync(path.join(root, at), { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const within = at ? `${at}/${e.name}` : e.name;
      if (e.isDirectory()) walk(within);
      else found.push([within, fs.statSync(path.join(root, within)).size]);
    }
  };
  walk('');
  return found;
}
const bulkFiles = filesUnder(bulk);
const imageFiles = filesUnder(images);

// The site over http from 127.0.0.1, a secure context for the origin's
// private file system; and at /bench/bulk the many files' bytes one after
// another, to fill that file system from a page of the same origin at
// /bench/fill, which the page's own policy would not let fetch them.
function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
  const server = http.createServer(async (request, response) => {
    const where = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (where === '/bench/bulk') {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      for (const [within] of bulkFiles) response.write(fs.readFileSync(path.join(bulk, within)));
      response.end();
      return;
    }
    if (where === '/bench/fill') {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>fill</title>');
      return;
    }
    const file = path.join(site, where);
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Run in the page before its own scripts: the long-task observer, the
// time a batch is given (its drop or its change, seen here first, in the
// capture phase) and each batch's end (when the page counts it), and the
// floors. Armed with a floor's name, the listener keeps the next drop or
// change from the page and runs that floor on it instead.
function instrument() {
  const bench = {
    longTaskKind: typeof PerformanceObserver !== 'undefined' &&
                  PerformanceObserver.supportedEntryTypes.includes('longtask'),
    longTasks: [],
    given: 0,
    ends: [],
    armed: null,
    floorMs: undefined,
    floorBytes: 0,
  };
  window.decrushBench = bench;
  if (bench.longTaskKind) {
    bench.observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) bench.longTasks.push(e.duration);
    });
    bench.observer.observe({ type: 'longtask', buffered: true });
  }
  // The long tasks since the last call.
  bench.takeLongTasks = () => {
    if (bench.observer) for (const e of bench.observer.takeRecords()) bench.longTasks.push(e.duration);
    return bench.longTasks.splice(0);
  };
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => bench.ends.push(performance.now()))
      .observe(document.body, { attributes: true, attributeFilter: ['data-runs'] });
  });

  // CRC-32 by a table, a byte at a time, as a zip needs it.
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  const crc32 = (bytes) => {
    let c = ~0;
    for (let i = 0; i < bytes.length; ++i) c = table[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return ~c >>> 0;
  };
  // A zip of stored entries: each local header and its bytes, then the
  // central directory and its end, all parts of one Blob.
  const storedZip = () => {
    const utf8 = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    return {
      add(name, bytes) {
        const n = utf8.encode(name);
        const crc = crc32(bytes);
        const local = new DataView(new ArrayBuffer(30));
        local.setUint32(0, 0x04034b50, true);
        local.setUint16(4, 20, true);
        local.setUint16(6, 0x0800, true); // the name in UTF-8
        local.setUint16(12, 0x21, true); // 1980-01-01
        local.setUint32(14, crc, true);
        local.setUint32(18, bytes.length, true);
        local.setUint32(22, bytes.length, true);
        local.setUint16(26, n.length, true);
        const entry = new DataView(new ArrayBuffer(46));
        entry.setUint32(0, 0x02014b50, true);
        entry.setUint16(4, 20, true);
        entry.setUint16(6, 20, true);
        entry.setUint16(8, 0x0800, true);
        entry.setUint16(14, 0x21, true);
        entry.setUint32(16, crc, true);
        entry.setUint32(20, bytes.length, true);
        entry.setUint32(24, bytes.length, true);
        entry.setUint16(28, n.length, true);
        entry.setUint32(42, offset, true);
        parts.push(local, n, bytes);
        central.push(entry, n);
        offset += 30 + n.length + bytes.length;
      },
      blob() {
        const size = central.reduce((sum, p) => sum + p.byteLength, 0);
        const end = new DataView(new ArrayBuffer(22));
        end.setUint32(0, 0x06054b50, true);
        end.setUint16(8, central.length / 2, true);
        end.setUint16(10, central.length / 2, true);
        end.setUint32(12, size, true);
        end.setUint32(16, offset, true);
        return new Blob([...parts, ...central, end], { type: 'application/zip' });
      },
    };
  };
  const bytesOf = async (file) => new Uint8Array(await file.arrayBuffer());
  const readEntries = (reader) => new Promise((resolve, reject) => reader.readEntries(resolve, reject));
  // Each of FILES (a promise of a File each, by GET) read and stored in a
  // zip, 32 in flight: each read is a round trip to the browser's process,
  // and one at a time the floor would measure the trips, not what the
  // browser can give.
  const stored = async (files, get) => {
    const zip = storedZip();
    let next = 0;
    const lane = async () => {
      while (next < files.length) {
        const { name, source } = files[next++];
        zip.add(name, await bytesOf(await get(source)));
      }
    };
    await Promise.all(Array.from({ length: 32 }, lane));
    bench.floorBytes = zip.blob().size;
    bench.floorMs = performance.now() - bench.given;
  };
  // The floor of a drop: the dropped folders listed by their entries,
  // then each file read and stored.
  const dropFloor = async (entries) => {
    const files = [];
    const walk = async (entry) => {
      if (entry.isFile) {
        files.push({ name: entry.fullPath.slice(1), source: entry });
        return;
      }
      const reader = entry.createReader();
      const found = [];
      for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader)) found.push(...batch);
      for (const e of found) await walk(e);
    };
    for (const e of entries) await walk(e);
    await stored(files, (entry) => new Promise((resolve, reject) => entry.file(resolve, reject)));
  };
  // The floor of files chosen: each read and stored.
  const pickedFloor = (files) => stored(files.map((f) => ({ name: f.webkitRelativePath || f.name, source: f })),
                                        async (f) => f);
  // The floor in place: the folder listed, each file read and its bytes
  // written beside it as NAME.ASM.
  bench.inPlaceFloor = async (dir) => {
    const started = performance.now();
    const walk = async (folder) => {
      const here = [];
      for await (const [, handle] of folder.entries()) here.push(handle);
      for (const h of here) {
        if (h.kind === 'directory') {
          await walk(h);
          continue;
        }
        const bytes = await (await h.getFile()).arrayBuffer();
        const dot = h.name.indexOf('.');
        const out = await folder.getFileHandle(`${dot > 0 ? h.name.slice(0, dot) : h.name}.ASM`, { create: true });
        const w = await out.createWritable();
        await w.write(bytes);
        await w.close();
      }
    };
    await walk(dir);
    return performance.now() - started;
  };
  const given = (e) => {
    bench.given = performance.now();
    if (!bench.armed) return;
    bench.armed = null;
    e.stopImmediatePropagation();
    e.preventDefault();
    if (e.type === 'drop') {
      // The entries must be taken while the drop event lasts.
      const entries = Array.from(e.dataTransfer.items).filter((i) => i.kind === 'file').map((i) => i.webkitGetAsEntry());
      dropFloor(entries);
    } else {
      const files = Array.from(e.target.files);
      e.target.value = '';
      pickedFloor(files);
    }
  };
  addEventListener('drop', given, true);
  addEventListener('change', given, true);
}

// The renderers' processes (Chromium) or the content processes (Firefox),
// and the sum of a memory field of /proc/PID/status over them.
const engineProcesses = (name) => fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
  try {
    const line = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
    return name === 'firefox' ? line.includes('-contentproc') : line.includes('--type=renderer');
  } catch {
    return false;
  }
});
const memory = (field, among) => among.reduce((sum, p) => {
  try {
    const line = fs.readFileSync(`/proc/${p}/status`, 'utf8').split('\n').find((l) => l.startsWith(field));
    return sum + (line ? Number(line.split(/\s+/)[1]) * 1024 : 0);
  } catch {
    return sum;
  }
}, 0);
// Each process's peak made its present, so that a later VmHWM is the peak
// since now (Linux: 5 written to clear_refs).
const resetPeaks = (among) => {
  for (const p of among) {
    try {
      fs.writeFileSync(`/proc/${p}/clear_refs`, '5');
    } catch {
      // A process that ended meanwhile holds nothing.
    }
  }
};

// The figures of one engine, NAME; a figure that throws is given as its
// reason.
async function measure(name, url) {
  const browser = name === 'firefox'
    ? await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox',
      headless: true,
      protocolTimeout: 900000,
      userDataDir: fs.mkdtempSync(path.join(scratch, 'firefox-')),
    })
    : await puppeteer.launch({
      executablePath: process.env.CHROMIUM || 'chromium',
      headless: true,
      protocolTimeout: 900000,
      userDataDir: fs.mkdtempSync(path.join(scratch, 'chromium-')),
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync',
             ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
    });
  const figures = { version: await browser.version() };
  const step = async (key, work) => {
    if (process.env.BENCH_ONLY && !process.env.BENCH_ONLY.split(',').includes(key)) return;
    log(`${name}: ${key}`);
    try {
      figures[key] = await work();
      log(`${name}: ${key}: ${JSON.stringify(figures[key]).slice(0, 2000)}`);
    } catch (e) {
      figures[key] = { reason: String(e.message || e).split('\n')[0] };
    }
  };
  // A page of its own, instrumented, at the page's address with QUERY.
  const opened = async (within = browser, query = '') => {
    const page = await within.newPage();
    await page.evaluateOnNewDocument(instrument);
    await page.goto(url + query);
    await page.waitForFunction(() => document.body.dataset.state === 'ready', { polling: 100 });
    return page;
  };
  // The page loaded again, so that each run starts alike; in front, since
  // a page behind another draws no frames.
  const fresh = async (page) => {
    await page.bringToFront();
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === 'ready', { polling: 100 });
    await page.evaluate(() => window.decrushBench.takeLongTasks());
  };
  // Asked every half second: one wait in the page would pass puppeteer's
  // bound on a single call.
  const until = async (page, test) => {
    while (!(await page.evaluate(test))) await sleep(500);
  };
  // The longest of LIST, the long tasks of one run, and how many passed
  // 100 ms; or why there are none.
  const longest = (list, kind) => (kind
    ? { longest: list.reduce((a, b) => Math.max(a, b), 0), over: list.filter((d) => d > 100).length }
    : { reason: `${name} reports no long tasks (no 'longtask' entries)` });
  // A batch given to the page (by GIVE) and its end: the page's own times,
  // the time from the batch given to its end, when each file began, and
  // the long tasks; or the floor's time, armed with FLOOR. The page is
  // loaded again first unless told otherwise (RELOAD).
  const run = async (page, give, { floor = false, reload = true } = {}) => {
    if (reload) await fresh(page);
    if (floor) await page.evaluate(() => { window.decrushBench.armed = 'floor'; });
    await give(page);
    if (floor) {
      await until(page, () => window.decrushBench.floorMs !== undefined);
      return { ms: await page.evaluate(() => window.decrushBench.floorMs) };
    }
    await until(page, () => window.decrushBench.ends.length > 0);
    return page.evaluate(() => {
      const b = window.decrushBench;
      return { ms: b.ends[0] - b.given, convertedMs: Number(document.body.dataset.convertedMs),
               readyMs: Number(document.body.dataset.readyMs), starts: window.decrushPage.fileStarts.slice(),
               status: document.getElementById('status').textContent, longTasks: b.takeLongTasks(),
               longTaskKind: b.longTaskKind };
    });
  };
  const drop = (paths) => async (page) => {
    const session = await page.createCDPSession();
    const box = await (await page.$('#drop')).boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    for (const type of ['dragEnter', 'dragOver', 'drop'])
      await session.send('Input.dispatchDragEvent', { type, ...at, data: { items: [], files: paths, dragOperationsMask: 1 } });
    await session.detach();
  };
  const choose = (paths) => async (page) => (await page.$('#files')).uploadFile(...paths);
  // The page loaded again, with a file input of the bench's own holding
  // FILE, for a bare loop to read: the page's own input would convert it.
  const bareInput = async (page, file) => {
    await fresh(page);
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.id = 'bench-bare';
      document.body.append(input);
    });
    await (await page.$('#bench-bare')).uploadFile(file);
  };
  // Time per file over the last tenth of STARTS against the first.
  const flatness = (starts) => {
    const tenth = Math.floor(starts.length / 10);
    const per = (from, to) => (starts[to] - starts[from]) / (to - from);
    return { first: per(0, tenth), last: per(starts.length - 1 - tenth, starts.length - 1), count: starts.length };
  };
  const chromium = name === 'chromium';
  const page = await opened();
  try {
    await step('kernel', () => page.evaluate(async (data) => {
      // Each chunk of the corpus placed in the decoder's input once, then
      // converted again and again, only the conversions timed.
      const raw = atob(decrushWasmBase64);
      const wasmBinary = Uint8Array.from(raw, (c) => c.charCodeAt(0));
      const m = await createDecrush({ wasmBinary });
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const chunk = m._decrush_chunk_size();
      const repeats = 20;
      let ms = 0;
      let converted = 0;
      for (let round = 0; round < 3; ++round) {
        for (let at = 0; at < bytes.length; at += chunk) {
          const piece = bytes.subarray(at, at + chunk);
          m.HEAPU8.set(piece, m._decrush_input());
          const start = performance.now();
          for (let i = 0; i < repeats; ++i) m._decrush_convert(piece.length);
          ms += performance.now() - start;
          converted += piece.length * repeats;
        }
      }
      return { bytesPerSecond: converted / (ms / 1000) };
    }, corpus.toString('base64')));

    // One large file, best of three as the page times itself; memory, the
    // renderers' peak during the first, above what they held before it.
    await step('large', async () => {
      const best = { convertedMs: Infinity, readyMs: Infinity, size: fs.statSync(large).size, longTasks: [] };
      for (let round = 0; round < rounds; ++round) {
        await fresh(page);
        const procs = engineProcesses(name);
        resetPeaks(procs);
        const before = memory('VmRSS:', procs);
        const r = await run(page, choose([large]), { reload: false });
        if (round === 0) best.peakBytes = memory('VmHWM:', procs) - before;
        best.convertedMs = Math.min(best.convertedMs, r.convertedMs);
        best.readyMs = Math.min(best.readyMs, r.readyMs);
        best.longTasks.push(...r.longTasks);
        best.longTaskKind = r.longTaskKind;
        // The browser's own bare loops on the same file, taking turns with
        // the page: read by the page's slices, three in flight, each saved
        // as it is into a Blob, the least that reading a file and having
        // its bytes ready to save can take here; and saved twice, as many
        // bytes as the output holds, the least that having the output
        // ready can take, and hold, here.
        for (const copies of [1, 2]) {
          await bareInput(page, large);
          const procs = engineProcesses(name);
          resetPeaks(procs);
          const before = memory('VmRSS:', procs);
          const bare = await page.evaluate(async (copies) => {
            const file = /** @type {HTMLInputElement} */ (document.getElementById('bench-bare')).files[0];
            const slice = 4 << 20;
            const started = performance.now();
            const pieces = [];
            const reads = [];
            let at = 0;
            const ask = () => {
              for (; at < file.size && reads.length < 3; at += slice) reads.push(file.slice(at, at + slice).arrayBuffer());
            };
            ask();
            while (reads.length) {
              const bytes = await reads.shift();
              ask();
              for (let k = 0; k < copies; ++k) pieces.push(new Blob([bytes]));
            }
            const saved = new Blob(pieces);
            await saved.slice(saved.size - 1).arrayBuffer();
            return performance.now() - started;
          }, copies);
          if (copies === 1) best.bareMs = Math.min(best.bareMs ?? Infinity, bare);
          else {
            best.bareOutputMs = Math.min(best.bareOutputMs ?? Infinity, bare);
            if (round === 0) best.barePeakBytes = memory('VmHWM:', procs) - before;
          }
        }
      }
      return { ...best, longTasks: longest(best.longTasks, best.longTaskKind) };
    });

    // A file of some hundreds of MiB, its peak above what was held before
    // it: in Chromium, in a renderer of its own (a context of its own); in
    // Firefox, whose pages of one site share a process, in all of its
    // processes, as for the large file.
    await step('huge', async () => {
      if (!chromium) {
        await fresh(page);
        const procs = engineProcesses(name);
        resetPeaks(procs);
        const before = memory('VmRSS:', procs);
        const r = await run(page, choose([huge]), { reload: false });
        return { size: fs.statSync(huge).size, peakBytes: memory('VmHWM:', procs) - before, status: r.status };
      }
      const earlier = new Set(engineProcesses(name));
      const context = await browser.createBrowserContext();
      try {
        const big = await opened(context);
        const own = engineProcesses(name).filter((p) => !earlier.has(p));
        resetPeaks(own);
        const before = memory('VmRSS:', own);
        await big.evaluate(() => window.decrushBench.takeLongTasks());
        const r = await run(big, choose([huge]), { reload: false });
        return { size: fs.statSync(huge).size, peakBytes: memory('VmHWM:', own) - before, status: r.status };
      } finally {
        await context.close();
      }
    });

    // A file whose output goes only into the zip, best of three.
    // In Chromium each round in a context of its own: the blob storage gives
    // back a zip the page has let go only once it is collected, and the
    // next round's zip would find it full.
    await step('zipped', async () => {
      const best = { readyMs: Infinity, size: fs.statSync(zipped).size, longTasks: [], status: '' };
      for (let round = 0; round < rounds; ++round) {
        const context = chromium ? await browser.createBrowserContext() : browser;
        const only = await opened(context, `?largest-download=${2 ** 20}`);
        try {
          const r = await run(only, choose([zipped]));
          best.readyMs = Math.min(best.readyMs, r.readyMs);
          best.longTasks.push(...r.longTasks);
          best.longTaskKind = r.longTaskKind;
          // A round whose zip could not be held is told, whatever the others did.
          if (!best.status.includes('could not hold')) best.status = r.status;
        } finally {
          await only.close();
          if (chromium) await context.close();
        }
      }
      return { ...best, longTasks: longest(best.longTasks, best.longTaskKind) };
    });

    // The many files, dropped as a folder in Chromium; in Firefox, whose
    // automation drops no files from disk, chosen in the file input.
    await step('bulk', async () => {
      const give = chromium ? drop([bulk]) : choose(bulkFiles.map(([within]) => path.join(bulk, within)));
      const pages = [];
      const floors = [];
      for (let round = 0; round < rounds; ++round) {
        pages.push(await run(page, give));
        floors.push((await run(page, give, { floor: true })).ms);
      }
      const flat = pages.map((r) => flatness(r.starts));
      const ratios = flat.map((f) => f.last / f.first);
      const middle = flat[ratios.indexOf(median(ratios))];
      return {
        files: bulkFiles.length, via: chromium ? 'drop' : 'input',
        pageMs: median(pages.map((r) => r.ms)), floorMs: median(floors), status: pages[0].status,
        ...middle, flat: median(ratios),
        longTasks: longest(pages.flatMap((r) => r.longTasks), pages[0].longTaskKind),
      };
    });

    // The same files in the origin's private file system, converted in
    // place, against the floor; the outputs removed between runs. Not in
    // Firefox, which offers a page no folder of the user's to convert in
    // place.
    if (!chromium) figures.inPlace = { reason: 'Firefox gives a page no folder to convert in place' };
    else await step('inPlace', async () => {
      const fill = await browser.newPage();
      await fill.goto(new URL('/bench/fill', url).href);
      await fill.evaluate(async (files) => {
        const root = await navigator.storage.getDirectory();
        await root.removeEntry('bulk', { recursive: true }).catch(() => {});
        const dir = await root.getDirectoryHandle('bulk', { create: true });
        const all = new Uint8Array(await (await fetch('/bench/bulk')).arrayBuffer());
        let at = 0;
        for (const [within, size] of files) {
          let folder = dir;
          const parts = within.split('/');
          for (const p of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(p, { create: true });
          const w = await (await folder.getFileHandle(parts.at(-1), { create: true })).createWritable();
          await w.write(all.subarray(at, at += size));
          await w.close();
        }
      }, bulkFiles);
      await fill.close();
      const once = async (floor) => {
        await fresh(page);
        return page.evaluate(async (floor) => {
          const root = await navigator.storage.getDirectory();
          const dir = await root.getDirectoryHandle('bulk');
          const clear = async (folder) => {
            const outputs = [];
            for await (const [n, h] of folder.entries()) {
              if (h.kind === 'directory') await clear(h);
              else if (n.endsWith('.ASM')) outputs.push(n);
            }
            for (const n of outputs) await folder.removeEntry(n);
          };
          await clear(dir);
          const b = window.decrushBench;
          b.takeLongTasks();
          if (floor) return { ms: await b.inPlaceFloor(dir) };
          const started = performance.now();
          await window.decrushPage.convertInPlace(dir);
          return { ms: performance.now() - started, status: document.getElementById('status').textContent,
                   longTasks: b.takeLongTasks(), longTaskKind: b.longTaskKind };
        }, floor);
      };
      const pages = [];
      const floors = [];
      for (let round = 0; round < rounds; ++round) {
        pages.push(await once(false));
        floors.push((await once(true)).ms);
      }
      await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry('bulk', { recursive: true }));
      return {
        files: bulkFiles.length, pageMs: median(pages.map((r) => r.ms)), floorMs: median(floors),
        status: pages[0].status, longTasks: longest(pages.flatMap((r) => r.longTasks), pages[0].longTaskKind),
      };
    });

    // The 500 images, in a page of its own, its peak memory above what
    // its processes held before.
    await step('images', async () => {
      const earlier = new Set(engineProcesses(name));
      const context = chromium ? await browser.createBrowserContext() : browser;
      try {
        const own = await opened(context);
        const procs = chromium ? engineProcesses(name).filter((p) => !earlier.has(p)) : engineProcesses(name);
        resetPeaks(procs);
        const before = memory('VmRSS:', procs);
        await own.evaluate(() => window.decrushBench.takeLongTasks());
        const r = await run(own, chromium ? drop([images]) : choose(imageFiles.map(([within]) => path.join(images, within))),
                            { reload: false });
        const peakBytes = memory('VmHWM:', procs) - before;
        await own.close();
        return { images: imageFiles.length, via: chromium ? 'drop' : 'input', ms: r.ms, peakBytes, status: r.status,
                 ...flatness(r.starts), longTasks: longest(r.longTasks, r.longTaskKind) };
      } finally {
        if (chromium) await context.close();
      }
    });

    // A disk image against its files loose, each given to the file input,
    // best of five, as the page times itself.
    if (chromium) {
      await step('disk', async () => {
        const timed = async (files) => {
          let least = Infinity;
          for (let round = 0; round < 5; ++round) least = Math.min(least, (await run(page, choose(files))).readyMs);
          return least;
        };
        return { diskMs: await timed([disk]),
                 looseMs: await timed(fs.readdirSync(loose).sort().map((n) => path.join(loose, n))) };
      });
    }
    // The recording read into its files, best of the rounds as the page
    // times itself, against the page's own read of the file's bytes whole,
    // taking turns.
    await step('recording', async () => {
      const best = { ms: Infinity, readMs: Infinity, size: fs.statSync(recording).size, longTasks: [] };
      for (let round = 0; round < rounds; ++round) {
        const r = await run(page, choose([recording]));
        best.ms = Math.min(best.ms, r.convertedMs);
        best.status = r.status;
        best.longTasks.push(...r.longTasks);
        best.longTaskKind = r.longTaskKind;
        await bareInput(page, recording);
        best.readMs = Math.min(best.readMs, await page.evaluate(async () => {
          const file = /** @type {HTMLInputElement} */ (document.getElementById('bench-bare')).files[0];
          const started = performance.now();
          const bytes = new Uint8Array(await file.arrayBuffer());
          if (bytes.length !== file.size) throw new Error('a short read');
          return performance.now() - started;
        }));
      }
      return { ...best, longTasks: longest(best.longTasks, best.longTaskKind) };
    });
  } finally {
    await browser.close();
  }
  // Each engine's figures as soon as they are had, for a run cut short.
  log(`${name}: ${JSON.stringify(figures)}`);
  return figures;
}

const server = await serve();
try {
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  // BENCH_ENGINES=chromium,firefox (the default) names the engines to
  // measure; BENCH_ONLY=large,bulk the figures.
  const figures = {};
  for (const name of (process.env.BENCH_ENGINES || 'chromium,firefox').split(',')) {
    try {
      figures[name] = await measure(name, url);
    } catch (e) {
      figures[name] = { reason: `${name} could not be driven here: ${String(e.message || e).split('\n')[0]}` };
    }
  }
  console.log(JSON.stringify(figures));
} finally {
  server.close();
}
