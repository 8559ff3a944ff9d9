// The page's speed in headless Chromium: the WebAssembly kernel on a
// realistic corpus, in memory, and the page's whole path for a large file
// (chosen in its file input, read, converted, ready to download). Prints
// JSON on one line.
//
// And a dropped folder of 10,000 small files: the time per file over its
// first and its last thousand, and the files per second; and a full disk
// image against the same files loose.
//
//   node web.mjs --site DIR --corpus FILE --large FILE --huge FILE --bulk DIR --disk FILE --loose DIR
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../web/', import.meta.url));
const puppeteer = require('puppeteer-core');

const option = (name) => path.resolve(process.argv[process.argv.indexOf(`--${name}`) + 1]);
const site = option('site');
const corpus = fs.readFileSync(option('corpus'));
const large = option('large');
const huge = option('huge');
const bulk = option('bulk');
const disk = option('disk');
const loose = option('loose');

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'decrush-web-bench-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || 'chromium',
  headless: true,
  userDataDir: profile,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync',
         ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');

  // The kernel: each chunk of the corpus placed in the decoder's input
  // once, then converted again and again, only the conversions timed.
  const kernel = await page.evaluate(async (data) => {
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
  }, corpus.toString('base64'));

  // The whole path, best of three: from the file chosen to its download
  // ready, as the page itself times it. Memory: the renderers' peak resident
  // memory during the first file, above what they held before it.
  const renderers = () => fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try {
      return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
  const memory = (field, among = renderers()) => among.reduce((sum, p) => {
    const line = fs.readFileSync(`/proc/${p}/status`, 'utf8').split('\n').find((l) => l.startsWith(field));
    return sum + (line ? Number(line.split(/\s+/)[1]) * 1024 : 0);
  }, 0);
  const before = memory('VmRSS:');
  let peak = 0;
  let best = Infinity;
  for (let round = 0; round < 3; ++round) {
    const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await (await page.$('#files')).uploadFile(large);
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n,
                               { timeout: 120000 }, runs);
    best = Math.min(best, await page.evaluate(() => Number(document.body.dataset.readyMs)));
    // The first file alone; later ones run beside the last one's output,
    // which waits for the garbage collector.
    if (round === 0) peak = memory('VmHWM:') - before;
  }
  // The peak for a file of some hundreds of MiB, in a renderer of its own
  // (a context of its own), above what it held before it.
  const earlier = new Set(renderers());
  const context = await browser.createBrowserContext();
  const big = await context.newPage();
  await big.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await big.waitForFunction(() => document.body.dataset.state === 'ready');
  const own = renderers().filter((p) => !earlier.has(p));
  const bigBefore = memory('VmRSS:', own);
  await (await big.$('#files')).uploadFile(huge);
  await big.waitForFunction(() => Number(document.body.dataset.runs || 0) > 0, { timeout: 300000 });
  const hugePeak = memory('VmHWM:', own) - bigBefore;
  await context.close();
  // The folder of many files, dropped as a user drops it.
  const drop = await browser.newPage();
  await drop.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await drop.waitForFunction(() => document.body.dataset.state === 'ready');
  const session = await drop.createCDPSession();
  const box = await (await drop.$('#drop')).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await session.send('Input.dispatchDragEvent', { type, ...at, data: { items: [], files: [bulk], dragOperationsMask: 1 } });
  // Asked every second: one wait in the page would pass puppeteer's bound
  // on a single call.
  while (!(await drop.evaluate(() => Number(document.body.dataset.runs || 0) > 0)))
    await new Promise((resolve) => setTimeout(resolve, 1000));
  const starts = await drop.evaluate(() => window.decrushPage.fileStarts.slice());
  const bulkMs = await drop.evaluate(() => Number(document.body.dataset.readyMs));
  const per = (from, to) => (starts[to] - starts[from]) / (to - from);
  const files = starts.length;
  // A disk image against its files loose, each given to the file input,
  // best of five, as the page times itself.
  const timed = async (files) => {
    // The first page again in front: a page behind another draws no
    // frames, and a wait polled on frames would never end.
    await page.bringToFront();
    let least = Infinity;
    for (let round = 0; round < 5; ++round) {
      const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
      await (await page.$('#files')).uploadFile(...files);
      await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 120000 }, runs);
      least = Math.min(least, await page.evaluate(() => Number(document.body.dataset.readyMs)));
    }
    return least;
  };
  const diskMs = await timed([disk]);
  const looseMs = await timed(fs.readdirSync(loose).sort().map((n) => path.join(loose, n)));
  const size = fs.statSync(large).size;
  console.log(JSON.stringify({
    kernelBytesPerSecond: kernel.bytesPerSecond,
    pageBytesPerSecond: size / (best / 1000),
    pageMs: best,
    size,
    peakBytes: peak,
    hugeSize: fs.statSync(huge).size,
    hugePeakBytes: hugePeak,
    bulkFiles: files,
    bulkFilesPerSecond: files / (bulkMs / 1000),
    firstThousandMsPerFile: per(0, 1000),
    lastThousandMsPerFile: per(files - 1001, files - 1),
    diskMs,
    looseMs,
  }));
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
