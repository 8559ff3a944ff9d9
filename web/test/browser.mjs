// The page in a real browser: headless Chromium, Firefox or WebKitGTK
// (engines.mjs), driven through the page itself (its file inputs, real
// drops of files and folders, its keys), once from file:// and once over a
// static server on 127.0.0.1. What an engine or its automation cannot do
// is skipped with the reason, on a line of its own. Every download,
// every zip entry and every file converted in place must equal the native
// program's output byte for byte; names that the program refuses, files
// that cannot be read, outputs that a later one replaces, and the program's
// protections in place must get the program's own messages; names must be
// shown safely; the layout must hold at 320 px, in light and dark; and the
// page must ask for nothing beyond its own files. Screenshots of each run
// are left in the build folder.
//
//   node browser.mjs --site DIR --native PROGRAM --example FILE --out DIR [--engine NAME]
//                    [--only STEP,STEP]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { unzipSync, zipSync } from 'fflate';

import { launch, onPath } from './engines.mjs';
import { block, header, padded, plus3dos } from './made.mjs';
import { cswV2, pulsesOf } from './made-tape.mjs';

// "4C 4F 0D" as its bytes.
const hex = (text) => Buffer.from(text.split(' ').map((b) => parseInt(b, 16)));

const option = (name) => {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`--${name} is needed`);
  return path.resolve(process.argv[at + 1]);
};
const site = option('site');
const native = option('native');
const example = option('example');
const out = option('out');
// --only STEP,STEP runs those steps alone, for a developer at work; a
// comma and a space stay within a step's name ("in place, exactly").
const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1].split(/,(?! )/) : null;
const engineName = process.argv.includes('--engine') ? process.argv[process.argv.indexOf('--engine') + 1] : 'chromium';
// --origin file or http runs the page from there alone, so that the two
// can run side by side; both, one after the other, by default.
const origins = process.argv.includes('--origin') ? [process.argv[process.argv.indexOf('--origin') + 1]] : ['file', 'http'];

let failures = 0;
function check(ok, what) {
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
}
// A case that this engine cannot run, never passed in silence.
const skip = (what, why) => console.log(`SKIP: ${what}: ${why}`);

// The files, each given to the page one way or the other. A name that no
// file system here can hold (over 255 bytes) only reaches the page by a
// drop, where a file need not exist on disk.
const columns = [];
for (let c = 0; c <= 20; ++c) columns.push(...Buffer.from('x'.repeat(c)), 0xc1, 0x0d);
// Over two chunks of the page (1 MiB), so that lines and fields cross
// the chunks' ends: an odd-sized pattern of text, fields and line ends.
const pattern = Buffer.from([0x4c, 0x4f, 0x4f, 0x50, 0xc4, 0x45, 0x43, 0x20, 0xc1, 0x0d, 0x41, 0x8a, 0xc2]);
const large = Buffer.alloc(5 * 512 * 1024 + 7);
for (let i = 0; i < large.length; ++i) large[i] = pattern[i % pattern.length];
const cases = [
  { name: 'MUL16.GEN', bytes: fs.readFileSync(example), via: 'input' },
  { name: 'LARGE.GEN', bytes: large, via: 'input' },
  { name: 'ALLBYTES.GEN', bytes: Buffer.from([...Array(256).keys()]), via: 'input' },
  { name: 'EMPTY.GEN', bytes: Buffer.alloc(0), via: 'input' },
  // 251 characters before the dot: an output name of exactly 255.
  { name: `${'n'.repeat(251)}.GEN`, bytes: Buffer.from([0x4c, 0xc4, 0x0d]), via: 'input' },
  { name: 'COLUMNS.GEN', bytes: Buffer.from(columns), via: 'drop' },
  { name: 'NOEND.GEN', bytes: Buffer.from([0x41, 0x42, 0xc3]), via: 'drop' },
  {
    name: `${'o'.repeat(252)}.GEN`,
    bytes: Buffer.from([0x41]),
    via: 'drop',
    message: `can't open output file \`${'o'.repeat(252)}.ASM'`,
  },
];

// What the native program makes of each file that a file system can hold.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'decrush-web-'));
const nativeDir = path.join(scratch, 'native');
fs.mkdirSync(nativeDir);
const expected = new Map();
for (const c of cases.filter((c) => !c.message)) fs.writeFileSync(path.join(nativeDir, c.name), c.bytes);
execFileSync(native, cases.filter((c) => !c.message).map((c) => c.name), { cwd: nativeDir });
for (const c of cases.filter((c) => !c.message)) {
  const name = `${c.name.slice(0, c.name.indexOf('.'))}.ASM`;
  expected.set(name, fs.readFileSync(path.join(nativeDir, name)));
}

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const file = path.join(root, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// What PROMISE gives, or null, with a failed check, after MS.
function within(promise, ms, what) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => {
      check(false, `waited in vain for ${what}`);
      resolve(null);
    }, ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function give(page, batch, timeout = 60000) {
  const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
  if (batch[0].via === 'input') {
    const input = await page.$('#files');
    const files = batch.map((c) => {
      const file = path.join(scratch, 'given', c.name);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, c.bytes);
      return file;
    });
    await input.uploadFile(...files);
  } else {
    await page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const f of files)
        transfer.items.add(new File([Uint8Array.from(atob(f.data), (ch) => ch.charCodeAt(0))], f.name));
      const zone = document.getElementById('drop');
      zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, batch.map((c) => ({ name: c.name, data: c.bytes.toString('base64') })));
  }
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout }, runs);
}

// What the native program makes of FILES ({ name: bytes }) in a folder of
// its own, converted there as `decrush NAME...`: { outputName: bytes }.
function nativeOf(files) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), bytes);
  }
  const names = Object.keys(files);
  execFileSync(native, names, { cwd: dir });
  const outputs = {};
  for (const name of names) {
    const slash = name.lastIndexOf('/') + 1;
    const base = name.slice(slash);
    const out = `${name.slice(0, slash)}${base.slice(0, base.indexOf('.') < 0 ? base.length : base.indexOf('.'))}.ASM`;
    outputs[out] = fs.readFileSync(path.join(dir, out));
  }
  return outputs;
}

// Drops PATHS, files or folders on disk, on the drop zone, as a user does.
async function dropPaths(page, paths, ms = 180000) {
  const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
  const session = await page.createCDPSession();
  // Where the drop zone is now: a step before may have scrolled it away.
  await page.$eval('#drop', (zone) => zone.scrollIntoView({ block: 'center' }));
  const box = await (await page.$('#drop')).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await session.send('Input.dispatchDragEvent', { type, ...at, data });
  await session.detach();
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: ms }, runs);
}

// The rows: each one's heading, message, notes and download.
function rows(page) {
  return page.$$eval('#results > li.result', (items) => items.map((li) => ({
    heading: li.querySelector('h2').textContent,
    failed: li.classList.contains('failed'),
    message: li.querySelector('.message')?.textContent,
    notes: Array.from(li.querySelectorAll('.note'), (n) => n.textContent),
    link: li.querySelector('a.download')?.download ?? null,
    isolated: Array.from(li.querySelectorAll('h2 > *')).every((e) => e.tagName === 'BDI'),
  })));
}

const status = (page) => page.$eval('#status', (s) => s.textContent);

// Folders in: a dropped folder beside a loose file, and a picked folder,
// every file of them converted with its path kept, on screen and in the
// zip; and zip entries never absolute.
async function tryFolders(page, download, label) {
  const given = fs.mkdtempSync(path.join(scratch, 'folders-'));
  const files = { 'DISK1/A.GEN': hex('4C 44 C1 2C 31 0D'), 'DISK1/SUB/B.GEN': Buffer.from([0xc1, 0x42]),
                  'C.GEN': Buffer.from('LOOP\xc4EC\x0d', 'latin1') };
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(given, name)), { recursive: true });
    fs.writeFileSync(path.join(given, name), bytes);
  }
  const expectedHere = nativeOf(files);
  if (engine.can.dropPaths) {
    await dropPaths(page, [path.join(given, 'DISK1'), path.join(given, 'C.GEN')]);
    const shown = await rows(page);
    check(JSON.stringify(shown.map((r) => r.heading)) === JSON.stringify(
      ['DISK1/A.GEN → DISK1/A.ASM', 'DISK1/SUB/B.GEN → DISK1/SUB/B.ASM', 'C.GEN → C.ASM']),
          `${label}: a dropped folder and a file beside it, each file with its path (${shown.map((r) => r.heading)})`);
    // From file://, Chromium lists the folder through its handle: said too.
    check((await status(page)).startsWith('Converted 3 of 3 files.'), `${label}: the folder's status (${await status(page)})`);
    const zip = await download(page, '#zip-link');
    const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
    check(Object.keys(entries).sort().join() === Object.keys(expectedHere).sort().join(),
          `${label}: the zip keeps the folder's paths (${Object.keys(entries)})`);
    for (const [name, bytes] of Object.entries(entries))
      check(Buffer.compare(Buffer.from(bytes), expectedHere[name]) === 0, `${label}: zip entry ${name} is the native output`);
  } else {
    skip(`${label}: a dropped folder`, `${engine.name}'s automation cannot drop files from disk`);
  }
  if (engine.can.folderUpload) {
    const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await (await page.$('#folder')).uploadFile(path.join(given, 'DISK1'));
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 60000 }, runs);
    check(JSON.stringify((await rows(page)).map((r) => r.heading)) === JSON.stringify(
      ['DISK1/A.GEN → DISK1/A.ASM', 'DISK1/SUB/B.GEN → DISK1/SUB/B.ASM']), `${label}: a picked folder`);
    // A "\\" in a name is a character of that name, never a folder: a
    // picked folder with BS\\X.GEN beside BS/X.GEN gives two outputs.
    const win = path.join(given, 'WIN');
    fs.mkdirSync(path.join(win, 'BS'), { recursive: true });
    fs.writeFileSync(path.join(win, 'BS\\X.GEN'), 'A');
    fs.writeFileSync(path.join(win, 'BS', 'X.GEN'), 'B');
    const before = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await (await page.$('#folder')).uploadFile(win);
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 60000 }, before);
    const headings = (await rows(page)).map((r) => r.heading);
    check(JSON.stringify(headings) === JSON.stringify(['WIN/BS/X.GEN → WIN/BS/X.ASM', 'WIN/BS\\X.GEN → WIN/BS\\X.ASM']) &&
          (await status(page)) === 'Converted 2 of 2 files.',
          `${label}: a picked folder's name holding "\\" stays one name (${headings}; ${await status(page)})`);
    const picked = await download(page, '#zip-link');
    const pickedEntries = picked ? unzipSync(new Uint8Array(picked)) : {};
    check(Buffer.from(pickedEntries['WIN/BS/X.ASM'] || []).toString() === 'b' &&
          Buffer.from(pickedEntries['WIN/BS_X.ASM'] || []).toString() === 'a',
          `${label}: and each its own output in the zip (${Object.keys(pickedEntries)})`);
    // Dropped, the same, where the folder's entries can be read (from
    // file://, Chromium gives its handle, which passes over such a name).
    if (engine.can.dropPaths && label === 'http') {
      await dropPaths(page, [win]);
      const dropped = (await rows(page)).map((r) => r.heading);
      check(JSON.stringify(dropped) === JSON.stringify(['WIN/BS/X.GEN → WIN/BS/X.ASM', 'WIN/BS\\X.GEN → WIN/BS\\X.ASM']) &&
            (await status(page)) === 'Converted 2 of 2 files.',
            `${label}: a dropped folder's name holding "\\" stays one name (${dropped}; ${await status(page)})`);
    }
  } else {
    skip(`${label}: a picked folder`, `${engine.name}'s automation cannot give a file input a folder`);
  }

  // Files whose names hold a path, as a script can make them.
  await give(page, [{ name: '/abs/PWN.GEN', bytes: Buffer.from('A'), via: 'drop' },
                    { name: 'C:\\DOS\\X.GEN', bytes: Buffer.from('B'), via: 'drop' },
                    { name: '../../UP.GEN', bytes: Buffer.from('C'), via: 'drop' }]);
  const names = Object.keys(unzipSync(new Uint8Array(await download(page, '#zip-link') || [])));
  check(names.length === 3 && names.every((n) => !n.startsWith('/') && !/^[A-Za-z]:/.test(n) && !n.split('/').includes('..')),
        `${label}: zip entries are relative (${names})`);
}

// Every failure told on its file: a read that fails, and an output too
// large to download; and an honest status, with a replaced output said on
// both rows.
async function tryFailures(page, label) {
  await page.evaluate(() => {
    // Every read of BAD.GEN fails, whole or by slices, as a file that
    // has gone does.
    const gone = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
    const { slice, arrayBuffer, stream } = Blob.prototype;
    const bad = (file) => file instanceof File && file.name === 'BAD.GEN';
    Blob.prototype.slice = function (...args) {
      const part = slice.apply(this, args);
      // And, once asked, the zip: as a Blob past the engine's blob
      // storage is made.
      if (bad(this) || (window.zipGone && this.type === 'application/zip')) part.arrayBuffer = gone;
      return part;
    };
    Blob.prototype.arrayBuffer = function () { return bad(this) ? gone() : arrayBuffer.call(this); };
    Blob.prototype.stream = function () {
      return bad(this) ? new ReadableStream({ pull(c) { c.error(new DOMException('gone', 'NotReadableError')); } })
        : stream.call(this);
    };
  });
  await give(page, [{ name: 'A.GEN', bytes: Buffer.from('A'), via: 'drop' },
                    { name: 'BAD.GEN', bytes: Buffer.from('B'), via: 'drop' },
                    { name: 'C.GEN', bytes: Buffer.from('C'), via: 'drop' }]);
  let shown = await rows(page);
  check(shown.length === 3 && shown[1].failed && shown[1].message === "can't read input file `BAD.GEN'" &&
        !shown[0].failed && !shown[2].failed && shown[2].link === 'C.ASM',
        `${label}: a failed read is told on its file and the batch goes on`);
  check((await status(page)) === 'Converted 2 of 3 files; 1 could not be converted.', `${label}: the status counts the failure`);

  await give(page, [{ name: 'A.GEN', bytes: Buffer.from('A'), via: 'drop' },
                    { name: 'A.SRC', bytes: Buffer.from('B'), via: 'drop' },
                    { name: 'B.GEN', bytes: Buffer.from('C'), via: 'drop' }]);
  shown = await rows(page);
  check((await status(page)) === 'Converted 2 of 3 files.', `${label}: a replaced output is not counted (${await status(page)})`);
  check(shown[0].link === null && shown[0].notes.some((n) => n.includes('Replaced by the output of A.SRC')) &&
        shown[1].link === 'A.ASM' && shown[1].notes.some((n) => n.includes('Replaces the output of A.GEN')),
        `${label}: a replaced output says so on both rows`);

  await page.evaluate(() => { window.zipGone = true; });
  await give(page, [{ name: 'A.GEN', bytes: Buffer.from('A'), via: 'drop' },
                    { name: 'B.GEN', bytes: Buffer.from('B'), via: 'drop' }]);
  check((await status(page)) === 'Converted 2 of 2 files. This browser could not hold a zip of 1 MiB, so there is none: ' +
        'convert the folder in place where the browser can, or use decrush on the command line.' &&
        await page.evaluate(() => document.getElementById('zip').hidden),
        `${label}: a zip that the browser cannot hold is not offered, and said (${await status(page)})`);
  await page.evaluate(() => { window.zipGone = false; });
}

// An output over the download bound: withheld from its own download, said
// on its row, and kept in the zip, which is made for it alone; and the
// bound that the page applies without the parameter, as this engine has it.
async function tryTooLarge(page, download, url, label) {
  await page.goto(`${url}?largest-download=64`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
  const big = Buffer.alloc(100, 0x41);
  await give(page, [{ name: 'BIG.GEN', bytes: big, via: 'drop' }]);
  const [row] = await rows(page);
  check(row && row.link === null && row.notes.some((n) => n.startsWith('Too large for this browser') &&
        n.includes('it is in the zip')), `${label}: an output too large to download says so on its file`);
  check((await status(page)) === 'Converted 1 of 1 file. 1 output too large to download on its own, in the zip.',
        `${label}: and the status says where it is (${await status(page)})`);
  const zip = await download(page, '#zip-link');
  const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
  check(Object.keys(entries).join() === 'BIG.ASM' &&
        Buffer.compare(Buffer.from(entries['BIG.ASM']), nativeOf({ 'BIG.GEN': big })['BIG.ASM']) === 0,
        `${label}: a lone output too large to download is in a zip of its own`);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
  if (label !== 'http') return;
  // Files on disk, as a user's are, not in the engine's blob storage,
  // which the outputs fill.
  // An archive past the bound of what is looked into: converted as it is,
  // and said.
  const archive = Buffer.alloc(65 * 2 ** 20);
  archive.set([0x50, 0x4b, 0x03, 0x04]);
  await give(page, [{ name: 'BIG.ZIP', bytes: archive, via: 'input' }], 300000);
  const [past] = await rows(page);
  check(past && past.heading === 'BIG.ZIP → BIG.ASM' && past.notes.some((n) => n.includes('larger than the 64 MiB that the page looks into')),
        `${label}: an archive too large to look into is said (${past && past.notes})`);
  // Without the parameter: 24 Mi lines of one field at their start, 19
  // bytes each, 456 MiB, past Chromium's bound and within Firefox's.
  const withheld = engine.name !== 'firefox';
  await give(page, [{ name: 'HUGE.GEN', bytes: Buffer.alloc(48 * 2 ** 20, Buffer.from([0xc1, 0x0d])), via: 'input' }], 300000);
  const [huge] = await rows(page);
  check(huge && (huge.link === null) === withheld,
        `${label}: an output of 456 MiB ${withheld ? 'is withheld from' : 'is offered as'} a download of its own by default`);
  // Where the engine's blob storage cannot hold its zip, that is said.
  const said = await status(page);
  check(!withheld || said === 'Converted 1 of 1 file. 1 output too large to download on its own, in the zip.' ||
        said.startsWith('Converted 1 of 1 file. This browser could not hold a zip of 457 MiB, so there is none'),
        `${label}: and the status says where it is, or that the browser could not hold it (${said})`);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
}

// Output names that the browser cannot download on its own, counted in
// bytes, not characters: such an output alone is in a zip of its own.
async function tryLongNames(page, download, label) {
  const e = (n) => `${'é'.repeat(n)}.GEN`;
  await give(page, [{ name: e(120), bytes: Buffer.from('A'), via: 'drop' }]);
  let [row] = await rows(page);
  check(row && row.link === `${'é'.repeat(120)}.ASM`, `${label}: an output name of 244 bytes is a download`);
  await give(page, [{ name: e(121), bytes: Buffer.from('A'), via: 'drop' }]);
  [row] = await rows(page);
  check(row && row.link === null && row.notes.some((n) => n.includes('it is in the zip')),
        `${label}: an output name of 246 bytes, 125 characters, is not a download of its own`);
  const zip = await download(page, '#zip-link');
  const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
  check(Object.keys(entries).join() === `${'é'.repeat(121)}.ASM`, `${label}: and it is in the zip (${Object.keys(entries)})`);
}

// Downloads one after another as fast as the test can click, as the later
// steps ask for them: each one begins and is whole. (In WebKit, such a
// burst leaves WebKitWebDriver's next screenshot waiting for ever, though
// the page goes on: it is not tried there.)
async function tryManyDownloads(page, download, label) {
  await give(page, [{ name: 'A.GEN', bytes: Buffer.from('A'), via: 'drop' }, { name: 'B.GEN', bytes: Buffer.from('B'), via: 'drop' }]);
  const expectedHere = nativeOf({ 'A.GEN': Buffer.from('A'), 'B.GEN': Buffer.from('B') });
  let whole = 0;
  for (let i = 0; i < 12; ++i) {
    const zip = await download(page, '#zip-link');
    const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
    if (Object.keys(entries).sort().join() === 'A.ASM,B.ASM' &&
        Object.entries(entries).every(([name, bytes]) => Buffer.compare(Buffer.from(bytes), expectedHere[name]) === 0)) ++whole;
  }
  check(whole === 12, `${label}: 12 downloads in a row, each whole (${whole})`);
}

// A click on a download while the zip is being made: the download and the
// zip entry both hold the whole output.
async function tryDownloadDuringZip(page, download, label) {
  const big = Buffer.alloc(3 * 2 ** 20 + 5);
  for (let i = 0; i < big.length; ++i) big[i] = [0x4c, 0xc4, 0x45, 0x0d][i % 4];
  await page.evaluate(() => {
    const label = document.getElementById('progress-label');
    const watch = new MutationObserver(() => {
      if (label.textContent !== 'Making the zip') return;
      watch.disconnect();
      document.querySelector('#results a.download').click();
      window.clickedDuringZip = true;
    });
    watch.observe(label, { childList: true, characterData: true, subtree: true });
  });
  await give(page, [{ name: 'A.GEN', bytes: big, via: 'drop' }, { name: 'B.GEN', bytes: Buffer.from('B'), via: 'drop' }]);
  check(await page.evaluate(() => window.clickedDuringZip === true), `${label}: a download clicked while the zip is made`);
  const expectedHere = nativeOf({ 'A.GEN': big })['A.ASM'];
  const zip = await download(page, '#zip-link');
  const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
  check(entries['A.ASM'] && Buffer.compare(Buffer.from(entries['A.ASM']), expectedHere) === 0,
        `${label}: a download clicked while the zip is made leaves the zip whole`);
  // Its first entry, A.ASM, of 13 MiB: stored, not deflated.
  check(expectedHere.length > 4 * 2 ** 20 && zip && zip.readUInt16LE(8) === 0,
        `${label}: a large output is stored in the zip (method ${zip && zip.readUInt16LE(8)})`);
  const one = await download(page, '#results > li:nth-child(1) a.download');
  check(one !== null && Buffer.compare(one, expectedHere) === 0, `${label}: and the download whole`);
}

// Tape and disk images, and a file with a +3DOS header: every file inside
// converted into a folder named after its image, each zip entry what the
// native program writes for that file's data as taken out (a disk's by
// cpmcp, a header off), two of one output name both kept.
async function tryImages(page, download, url, label) {
  // A page of its own: what earlier steps left behind is gone.
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
  const source = Buffer.from('LOOP\xc4EC\r\xceOP\r', 'latin1');
  const tape = Buffer.concat([block(0, header(3, 'PROG', source.length)), block(0xff, source),
                              block(0, header(3, 'PROG', 3)), block(0xff, Buffer.from('ABC')),
                              block(0xff, Buffer.from('LOOSE'), true)]);
  // An archive holding a source in a folder and a tape: each entry read
  // as if given alone, its outputs under the archive's name.
  const archive = Buffer.from(zipSync({ 'SRC/A.GEN': new Uint8Array(source), 'IN.TAP': new Uint8Array(tape) }));
  const given = [{ name: 'T.TAP', bytes: tape, via: 'drop' },
                 { name: 'H.GEN', bytes: padded(plus3dos(source)), via: 'drop' },
                 { name: 'GAMES.ZIP', bytes: archive, via: 'drop' }];
  const data = { 'T/PROG.GEN': source, 'T/PROG2.GEN': Buffer.from('ABC'), 'T/BLOCK5.GEN': Buffer.from('LOOSE'),
                 'H.GEN': source, 'GAMES/SRC/A.GEN': source, 'GAMES/IN/PROG.GEN': source };
  const outputs = { 'T/PROG.ASM': 'T/PROG.GEN', 'T/PROG (2).ASM': 'T/PROG2.GEN', 'T/BLOCK5.ASM': 'T/BLOCK5.GEN',
                    'H.ASM': 'H.GEN', 'GAMES/SRC/A.ASM': 'GAMES/SRC/A.GEN', 'GAMES/IN/PROG.ASM': 'GAMES/IN/PROG.GEN',
                    'GAMES/IN/PROG (2).ASM': 'T/PROG2.GEN', 'GAMES/IN/BLOCK5.ASM': 'T/BLOCK5.GEN' };
  if (onPath('dskform') && onPath('cpmcp')) {
    const dir = fs.mkdtempSync(path.join(scratch, 'disk-'));
    const image = path.join(dir, 'GAMES.DSK');
    fs.writeFileSync(path.join(dir, 'A.GEN'), source);
    fs.writeFileSync(path.join(dir, 'P3.GEN'), padded(plus3dos(Buffer.from('\xc1\xc2\r', 'latin1'))));
    execFileSync('dskform', ['-type', 'edsk', '-format', 'pcw180', image], { stdio: 'ignore' });
    execFileSync('cpmcp', ['-f', 'pcw', '-T', 'edsk', image, path.join(dir, 'A.GEN'), path.join(dir, 'P3.GEN'), '0:']);
    given.push({ name: 'GAMES.DSK', bytes: fs.readFileSync(image), via: 'drop' });
    for (const name of ['A.GEN', 'P3.GEN']) {
      execFileSync('cpmcp', ['-f', 'pcw', '-T', 'edsk', image, `0:${name}`, path.join(dir, `out-${name}`)]);
      const taken = fs.readFileSync(path.join(dir, `out-${name}`));
      data[`GAMES/${name}`] = name === 'P3.GEN' ? taken.subarray(128, 131) : taken;
      outputs[`GAMES/${name.replace('.GEN', '.ASM')}`] = `GAMES/${name}`;
    }
  } else {
    skip(`${label}: a disk image`, 'dskform or cpmcp not found (on Debian: apt-get install libdsk-utils cpmtools)');
  }
  await give(page, given);
  const native = nativeOf(data);
  const count = Object.keys(outputs).length;
  check((await status(page)) === `Converted ${count} of ${count} files.`,
        `${label}: an image's files counted as files (${await status(page)})`);
  const shown = await rows(page);
  check(shown.some((r) => r.heading === 'T.TAP' && r.notes.includes('TAP tape image, 3 files.')),
        `${label}: the tape's row says what it is (${shown.map((r) => r.heading)})`);
  check(shown.some((r) => r.heading === 'T.TAP › PROG → T/PROG (2).ASM' &&
                          r.notes.some((n) => n.startsWith('Named T/PROG (2).ASM beside an earlier file'))),
        `${label}: two files of one output name both kept, the later numbered and said`);
  check(shown.some((r) => r.heading === 'T.TAP › BLOCK5 → T/BLOCK5.ASM' &&
                          r.notes.some((n) => n.includes('the checksum of block 5 fails'))),
        `${label}: a block whose checksum fails is converted, and said`);
  check(shown.some((r) => r.heading === 'H.GEN → H.ASM' && r.notes.includes(`+3DOS header: ${source.length} bytes.`)),
        `${label}: a file with a +3DOS header`);
  check(shown.some((r) => r.heading === 'GAMES.ZIP' && r.notes.includes('Zip archive, 2 entries.')) &&
        shown.some((r) => r.heading === 'GAMES.ZIP › IN.TAP › PROG → GAMES/IN/PROG.ASM'),
        `${label}: an archive's row, and an image inside it named through it`);
  const zip = await download(page, '#zip-link');
  const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
  check(Object.keys(entries).sort().join() === Object.keys(outputs).sort().join(),
        `${label}: every file of every image in the zip (${Object.keys(entries)})`);
  for (const [entry, from] of Object.entries(outputs)) {
    const expectedOut = native[from.replace(/\.GEN$/, '.ASM')];
    check(entries[entry] && Buffer.compare(Buffer.from(entries[entry]), expectedOut) === 0,
          `${label}: ${entry} is what the native program writes for the file as taken out`);
  }
}

// Recordings of a tape: a WAV that fuse-emulator-utils' tape2wav plays
// from a TAP of two sources, and a CSW (Z-RLE) of the pulses that its
// tape2pulses gives; each file out byte for byte, under the recording's
// name, and the recording said on its row.
async function tryRecordings(page, download, url, label) {
  if (!onPath('tape2wav') || !onPath('tape2pulses')) {
    skip(`${label}: tape recordings`, 'tape2wav or tape2pulses not found (on Debian: apt-get install fuse-emulator-utils)');
    return;
  }
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
  const dir = fs.mkdtempSync(path.join(scratch, 'recording-'));
  const one = Buffer.from('LOOP\xc4EC\r\xceOP\r'.repeat(40), 'latin1');
  const two = Buffer.from('\xc1\xc2\r\xd4WO\r'.repeat(60), 'latin1');
  const tap = path.join(dir, 'TAPE.TAP');
  fs.writeFileSync(tap, Buffer.concat([block(0, header(3, 'ONE', one.length)), block(0xff, one),
                                       block(0, header(3, 'TWO', two.length)), block(0xff, two)]));
  execFileSync('tape2wav', ['-r', '44100', tap, path.join(dir, 'SIDE-A.WAV')]);
  const csw = cswV2(pulsesOf(tap, path.join(dir, 'TAPE.PULSES')), 44100, 'z-rle');
  await give(page, [{ name: 'SIDE-A.WAV', bytes: fs.readFileSync(path.join(dir, 'SIDE-A.WAV')), via: 'input' },
                    { name: 'SIDE-B.CSW', bytes: csw, via: 'input' }]);
  check((await status(page)) === 'Converted 4 of 4 files.', `${label}: a recording's files counted as files (${await status(page)})`);
  const shown = await rows(page);
  for (const [name, kind] of [['SIDE-A.WAV', 'WAV recording, 44,100 Hz'], ['SIDE-B.CSW', 'CSW recording 2.00, 44,100 Hz, Z-RLE']]) {
    check(shown.some((r) => r.heading === name && r.notes.some((n) => n.startsWith(`${kind}`) && n.includes('4 blocks found'))),
          `${label}: ${name}'s row says what it is (${JSON.stringify(shown.find((r) => r.heading === name))})`);
  }
  const native = nativeOf({ 'ONE.GEN': one, 'TWO.GEN': two });
  const zip = await download(page, '#zip-link');
  const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
  const outputs = ['SIDE-A/ONE.ASM', 'SIDE-A/TWO.ASM', 'SIDE-B/ONE.ASM', 'SIDE-B/TWO.ASM'];
  check(Object.keys(entries).sort().join() === outputs.join(), `${label}: every file of each recording in the zip (${Object.keys(entries)})`);
  for (const entry of outputs) {
    check(entries[entry] && Buffer.compare(Buffer.from(entries[entry]), native[path.basename(entry)]) === 0,
          `${label}: ${entry} is what the native program writes for the file as it was saved`);
  }
  // Recordings over the size read whole, read as their slices come: a
  // mono one of 16 bits, and a stereo one, the tape on its right channel
  // and louder noise on its left, read from the channel the user chose.
  if (!onPath('sox')) {
    skip(`${label}: recordings read as they come, and the channel chosen`, 'sox not found (on Debian: apt-get install sox)');
    return;
  }
  const at = (name) => path.join(dir, name);
  const sox = (...args) => execFileSync('sox', args, { stdio: 'ignore' });
  sox(at('SIDE-A.WAV'), '-b', '16', at('LONG.WAV'), 'pad', '0', '8');
  sox('-n', '-r', '44100', '-b', '16', at('NOISE.WAV'), 'synth', '20', 'whitenoise');
  sox(at('SIDE-A.WAV'), '-b', '16', at('QUIET.WAV'), 'vol', '0.2');
  sox('-M', at('NOISE.WAV'), at('QUIET.WAV'), at('STEREO.WAV'));
  check(fs.statSync(at('LONG.WAV')).size > 1 << 20 && fs.statSync(at('STEREO.WAV')).size > 1 << 20,
        `${label}: the recordings are past the size read whole`);
  await page.evaluate(() => { /** @type {HTMLSelectElement} */ (document.getElementById('channel')).value = 'right'; });
  await give(page, [{ name: 'LONG.WAV', bytes: fs.readFileSync(at('LONG.WAV')), via: 'input' },
                    { name: 'STEREO.WAV', bytes: fs.readFileSync(at('STEREO.WAV')), via: 'input' }]);
  const stereo = (await rows(page)).find((r) => r.heading === 'STEREO.WAV');
  check((await status(page)) === 'Converted 4 of 4 files.' && stereo &&
        stereo.notes.some((n) => n.includes('stereo (its right channel read, as chosen)')),
        `${label}: large recordings read, the stereo one from the channel chosen (${await status(page)}; ${stereo && stereo.notes})`);
  const large = await download(page, '#zip-link');
  const held = large ? unzipSync(new Uint8Array(large)) : {};
  for (const entry of ['LONG/ONE.ASM', 'LONG/TWO.ASM', 'STEREO/ONE.ASM', 'STEREO/TWO.ASM']) {
    check(held[entry] && Buffer.compare(Buffer.from(held[entry]), native[path.basename(entry)]) === 0,
          `${label}: ${entry} is what the native program writes for the file as it was saved`);
  }
}

// The rows of an image's files bounded as files' rows are: past the rows
// shown in full, a file with nothing to tell is counted in the summary;
// one with something wrong keeps its row; the zip holds every file.
async function tryImageRows(page, download, url, label) {
  await page.goto(`${url}?full-rows=2`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
  const files = [];
  for (let i = 1; i <= 5; ++i) files.push(block(0, header(3, `F${i}`, 1)), block(0xff, Buffer.from('A'), i === 4));
  await give(page, [{ name: 'R.TAP', bytes: Buffer.concat(files), via: 'drop' }]);
  const shown = await page.$$eval('#results > li', (items) => items.map((li) => li.querySelector('h2')?.textContent ?? li.textContent));
  check(JSON.stringify(shown) === JSON.stringify(['R.TAP', 'R.TAP › F1 → R/F1.ASM', 'R.TAP › F2 → R/F2.ASM', 'R.TAP › F4 → R/F4.ASM',
                                                  '2 more files converted with nothing to tell; their outputs are in the zip.']),
        `${label}: an image's files summarised past the rows in full (${shown})`);
  const zip = await download(page, '#zip-link');
  check(zip && Object.keys(unzipSync(new Uint8Array(zip))).length === 5, `${label}: and all of them in the zip`);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
}

// Stop: a run ends between files, with what it converted kept and said,
// and the next batch runs as usual; in place, no file is left half
// written. The click comes as the sixth file begins.
async function tryStop(page, download, label) {
  // Stop is clicked as the progress line names F0005.GEN.
  const armStop = () => page.evaluate(() => {
    const l = document.getElementById('progress-label');
    const observer = new MutationObserver(() => {
      if (!l.textContent.includes('F0005.GEN')) return;
      observer.disconnect();
      document.getElementById('stop').click();
    });
    observer.observe(l, { childList: true, characterData: true, subtree: true });
  });
  const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
  await armStop();
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    for (let i = 0; i < 2000; ++i) transfer.items.add(new File(['A'], `F${String(i).padStart(4, '0')}.GEN`));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 60000 }, runs);
  check((await status(page)) === 'Stopped after 6 of 2,000 files. Converted 6 of 6 files.',
        `${label}: a run stopped between files (${await status(page)})`);
  const zip = await download(page, '#zip-link');
  check(zip && Object.keys(unzipSync(new Uint8Array(zip))).sort().join() ===
        ['F0000', 'F0001', 'F0002', 'F0003', 'F0004', 'F0005'].map((n) => `${n}.ASM`).join(),
        `${label}: the zip holds what was converted before the stop`);
  await give(page, [{ name: 'NEXT.GEN', bytes: Buffer.from('A'), via: 'drop' }]);
  check((await status(page)) === 'Converted 1 of 1 file.', `${label}: the next batch runs as usual (${await status(page)})`);
  if (label !== 'http' || !engine.can.inPlace) return;
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('stop', { recursive: true }).catch(() => {});
    const dir = await root.getDirectoryHandle('stop', { create: true });
    for (let i = 0; i < 200; ++i) {
      const w = await (await dir.getFileHandle(`F${String(i).padStart(4, '0')}.GEN`, { create: true })).createWritable();
      await w.write('LD\xc1A');
      await w.close();
    }
  });
  await armStop();
  const said = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const dir = await root.getDirectoryHandle('stop');
    await window.decrushPage.convertInPlace(dir);
    const outputs = {};
    for await (const [name, handle] of dir.entries())
      if (name.endsWith('.ASM')) outputs[name] = (await (await handle.getFile()).text()).length;
    await root.removeEntry('stop', { recursive: true });
    return { outputs, status: document.getElementById('status').textContent };
  });
  check(said.status === 'Stopped after 6 of 200 files in place. Converted 6 of 6 files in place.' &&
        Object.keys(said.outputs).sort().join() === ['F0000', 'F0001', 'F0002', 'F0003', 'F0004', 'F0005'].map((n) => `${n}.ASM`).join() &&
        Object.values(said.outputs).every((n) => n === Object.values(said.outputs)[0] && n > 0),
        `${label}: in place, a run stopped between files, every output whole (${JSON.stringify(said)})`);
}

// Names out of an image shown as every name is, a "/" in one a character
// of its output's name and never a folder, a blank one said plainly; and a
// BASIC loader passed over, never taking the name of the code after it.
async function tryImageNames(page, download, label) {
  const code = Buffer.from('LD\xc1A,1\r', 'latin1');
  const tape = Buffer.concat([
    block(0, header(0, 'loader', 9)), block(0xff, Buffer.alloc(9, 0x20)),
    block(0, header(3, 'loader', code.length)), block(0xff, code),
    block(0, header(3, 'A/B\x01', 1)), block(0xff, Buffer.from('B')),
    block(0, header(3, '', 1)), block(0xff, Buffer.from('C'))]);
  await give(page, [{ name: 'N.TAP', bytes: tape, via: 'drop' }]);
  const shown = await rows(page);
  const headings = shown.map((r) => r.heading);
  check(JSON.stringify(headings) === JSON.stringify(['N.TAP', 'N.TAP › loader → N/loader.ASM',
                                                     'N.TAP › A/B⟨U+0001⟩ → N/A_B_.ASM', 'N.TAP › BLOCK8 → N/BLOCK8.ASM']),
        `${label}: names out of a tape, shown and made safe (${headings})`);
  check(shown[0] && shown[0].notes.includes('BASIC program loader, 9 bytes: passed over.') &&
        shown[3] && shown[3].notes.includes('Code block with no name, 1 byte.'),
        `${label}: a BASIC program passed over, a blank name said (${JSON.stringify(shown.map((r) => r.notes))})`);
  const zip = await download(page, '#zip-link');
  const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
  check(entries['N/loader.ASM'] && Buffer.compare(Buffer.from(entries['N/loader.ASM']),
                                                 nativeOf({ 'L.GEN': code })['L.ASM']) === 0 &&
        Object.keys(entries).sort().join() === 'N/A_B_.ASM,N/BLOCK8.ASM,N/loader.ASM',
        `${label}: the code named loader is loader.ASM (${Object.keys(entries)})`);
}

// Zip entries that unpack on every system and never take another's place:
// a character that Windows refuses is replaced, and an entry that would
// then be another output's is renamed; the rows say so.
async function tryZipNames(page, download, label) {
  const given = [['A:B.GEN', 'A'], ['A_B.GEN', 'B'], ['BS\\X.GEN', 'C'], ['C:X.GEN', 'D'], ['CON.GEN', 'E']];
  await give(page, given.map(([name, text]) => ({ name, bytes: Buffer.from(text), via: 'drop' })));
  const shown = await rows(page);
  const noted = (i, text) => shown[i] && shown[i].notes.some((n) => n.includes(text));
  check(noted(0, 'In the zip as A_B.ASM, since some systems refuse') &&
        noted(0, 'the output of A_B.GEN, which would have the same entry, is there as A_B (2).ASM') &&
        noted(1, 'In the zip as A_B (2).ASM, since the output of A:B.GEN is there as A_B.ASM') &&
        noted(2, 'In the zip as BS_X.ASM') && noted(3, 'In the zip as C_X.ASM') && noted(4, 'In the zip as _CON.ASM'),
        `${label}: renamed zip entries said on their rows (${JSON.stringify(shown.map((r) => r.notes))})`);
  const zip = await download(page, '#zip-link');
  const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
  const expectedNames = { 'A_B.ASM': 'A', 'A_B (2).ASM': 'B', 'BS_X.ASM': 'C', 'C_X.ASM': 'D', '_CON.ASM': 'E' };
  check(Object.keys(entries).sort().join() === Object.keys(expectedNames).sort().join(),
        `${label}: every output in the zip, none in another's place (${Object.keys(entries)})`);
  for (const [name, text] of Object.entries(expectedNames))
    check(entries[name] && Buffer.from(entries[name]).toString() === text.toLowerCase(),
          `${label}: ${name} holds its own output`);

  // Names that differ only in letter case, folded to capitals one unit at
  // a time as Windows folds them (so "ß" is not "SS"); a device with a
  // superscript digit; a folder whose name ends in a blank, inside an
  // archive.
  const cased = [['a.GEN', 'A'], ['A.GEN', 'B'], ['é.GEN', 'C'], ['É.GEN', 'D'], ['ß.GEN', 'E'], ['SS.GEN', 'F'],
                 ['COM¹.GEN', 'G']];
  const archive = Buffer.from(zipSync({ 'DIR /X.GEN': new Uint8Array(Buffer.from('H')) }));
  await give(page, [...cased.map(([name, text]) => ({ name, bytes: Buffer.from(text), via: 'drop' })),
                    { name: 'P.ZIP', bytes: archive, via: 'drop' }]);
  const more = await download(page, '#zip-link');
  const moreEntries = more ? unzipSync(new Uint8Array(more)) : {};
  const expectedMore = { 'a.ASM': 'a', 'A (2).ASM': 'b', 'é.ASM': 'c', 'É (2).ASM': 'd', 'ß.ASM': 'e', 'SS.ASM': 'f',
                         '_COM¹.ASM': 'g', 'P/DIR_/X.ASM': 'h' };
  check(Object.keys(moreEntries).sort().join() === Object.keys(expectedMore).sort().join() &&
        Object.entries(expectedMore).every(([name, text]) => Buffer.from(moreEntries[name]).toString() === text),
        `${label}: zip entries apart in any letter case, devices and trailing blanks made safe (${Object.keys(moreEntries)})`);
}

// Past the rows shown in full, a file that fails keeps its row, and a
// summarised row that comes back, as a later output replaces its own, is
// no longer counted in the summary.
async function tryRowsPastFull(page, url, label) {
  await page.goto(`${url}?full-rows=2`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
  const long = `${'o'.repeat(252)}.GEN`;
  await give(page, ['A.GEN', 'B.GEN', 'C.GEN', long, 'E.GEN', 'C.SRC'].map((name) => ({ name, bytes: Buffer.from('A'), via: 'drop' })));
  const shown = await page.$$eval('#results > li', (items) => items.map((li) => li.querySelector('h2')?.textContent ?? li.textContent));
  check(JSON.stringify(shown.slice().sort()) === JSON.stringify(['1 more file converted with nothing to tell; their outputs are in the zip.',
                                                                 'A.GEN → A.ASM', 'B.GEN → B.ASM', long, 'C.GEN → C.ASM',
                                                                 'C.SRC → C.ASM'].sort()) &&
        shown.at(-1).startsWith('1 more file'),
        `${label}: past the rows in full, a failure keeps its row and a row that comes back leaves the count (${shown})`);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
}

// A dropped folder whose names some systems refuse: every file a row, as
// the program would convert every one. (A link to a file is not tried:
// Chromium lists none in a dropped folder, by entries or by handles, so
// the page cannot see it.)
async function tryEveryName(page, label) {
  const given = fs.mkdtempSync(path.join(scratch, 'odd-'));
  const odd = path.join(given, 'ODD');
  fs.mkdirSync(odd);
  const names = ['A:B.GEN', 'W*.GEN', 'Q?.GEN', 'L<G>.GEN', 'P|I.GEN', 'CON', 'NUL.GEN', 'com1.gen',
                 'T\tAB.GEN', 'L\nF.GEN', 'TRAIL.', ' LEAD.GEN', 'desktop.ini', 'thumbs.db', 'A.lnk', 'OK.GEN'];
  for (const n of names) fs.writeFileSync(path.join(odd, n), 'A');
  await dropPaths(page, [odd]);
  const shown = await rows(page);
  if (label === 'file' && engine.name === 'chromium') {
    // A page from file:// cannot read a dropped folder's entries there,
    // only its handle, which passes over such names: it says so.
    check(shown.length >= 1 && (await status(page)).includes('passing over names that it deems unsafe'),
          `${label}: a folder listed only in part says so (${await status(page)})`);
    skip(`${label}: every name of a dropped folder`, 'Chromium lists a dropped folder for a page from file:// only through its handle');
  } else {
    check(shown.length === names.length && shown.every((r) => !r.failed),
          `${label}: every file of the folder a row (${shown.length} of ${names.length})`);
    check((await status(page)) === `Converted ${names.length} of ${names.length} files.`,
          `${label}: the status counts every file (${await status(page)})`);
  }

  fs.mkdirSync(path.join(given, 'EMPTY'));
  await dropPaths(page, [path.join(given, 'EMPTY')]);
  check((await rows(page)).length === 0 && (await status(page)).startsWith('No files in EMPTY.'),
        `${label}: an empty folder dropped is answered (${await status(page)})`);
}

// A folder of 10,000 files dropped, picked, and converted in place: to
// the end, with the status and the zip, and a bounded number of rows.
async function tryBigFolder(page, download, label) {
  const given = fs.mkdtempSync(path.join(scratch, 'bulk-'));
  const bulk = path.join(given, 'BULK');
  const count = 10000;
  for (let d = 0; d < 10; ++d) {
    fs.mkdirSync(path.join(bulk, `D${d}`), { recursive: true });
    for (let f = 0; f < count / 10; ++f)
      fs.writeFileSync(path.join(bulk, `D${d}`, `F${String(f).padStart(4, '0')}.GEN`), Buffer.from([0x41 + d, 0xc1 + (f % 20), 0x0d]));
  }
  const bounded = () => page.evaluate(() => document.querySelectorAll('#results > li').length);
  const zipCount = async () => {
    const zip = await download(page, '#zip-link');
    return zip ? Object.keys(unzipSync(new Uint8Array(zip))).length : 0;
  };
  const all = `Converted ${count.toLocaleString('en')} of ${count.toLocaleString('en')} files`;
  await dropPaths(page, [bulk], 600000);
  check((await status(page)).startsWith(`${all}.`), `${label}: a dropped folder of 10,000 files (${await status(page)})`);
  check((await bounded()) <= 202, `${label}: at most 200 rows in full and the summary (${await bounded()})`);
  check((await zipCount()) === count, `${label}: the zip holds all 10,000`);
  if (engine.can.folderUpload) {
    const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await (await page.$('#folder')).uploadFile(bulk);
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 600000 }, runs);
    check((await status(page)) === `${all}.`, `${label}: a picked folder of 10,000 files (${await status(page)})`);
  }
  if (label !== 'http' || !engine.can.inPlace) return;
  const said = await page.evaluate(async (n) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('bulk', { recursive: true }).catch(() => {});
    const dir = await root.getDirectoryHandle('bulk', { create: true });
    for (let i = 0; i < n; ++i) {
      const w = await (await dir.getFileHandle(`F${String(i).padStart(5, '0')}.GEN`, { create: true })).createWritable();
      await w.write(new Uint8Array([0x41, 0xc1, 0x0d]));
      await w.close();
    }
    await window.decrushPage.convertInPlace(dir);
    let outputs = 0;
    for await (const [name] of dir.entries()) if (name.endsWith('.ASM')) ++outputs;
    await root.removeEntry('bulk', { recursive: true });
    return { outputs, status: document.getElementById('status').textContent,
             rows: document.querySelectorAll('#results > li').length };
  }, count);
  check(said.status === `${all} in place.` && said.outputs === count && said.rows <= 202,
        `${label}: a folder of 10,000 files in place (${JSON.stringify(said)})`);
}

// Names shown safely: isolated, their invisible characters visible, long
// ones wrapped, nothing wider than the window at 320 and 375 px.
async function tryNames(page, label) {
  // Every text that the progress line shows during the batch.
  await page.evaluate(() => {
    window.labelsShown = [];
    const l = document.getElementById('progress-label');
    new MutationObserver(() => window.labelsShown.push(l.textContent))
      .observe(l, { childList: true, characterData: true, subtree: true });
  });
  await give(page, [{ name: 'EVIL\u202EGPJ.GEN', bytes: Buffer.from('A'), via: 'drop' },
                    { name: `${'w'.repeat(200)}.GEN`, bytes: Buffer.from('B'), via: 'drop' },
                    { name: `${'o'.repeat(251)}\u202E.GEN`, bytes: Buffer.from('C'), via: 'drop' },
                    { name: 'P\u034F.GEN', bytes: Buffer.from('D'), via: 'drop' },
                    { name: ' TWO  SPACES.GEN', bytes: Buffer.from('E'), via: 'drop' }]);
  const shown = await rows(page);
  check(shown[0].heading === 'EVIL⟨U+202E⟩GPJ.GEN → EVIL⟨U+202E⟩GPJ.ASM' && shown.every((r) => r.isolated),
        `${label}: a bidi control is shown, names are isolated (${shown[0].heading})`);
  check(shown[2] && shown[2].failed && shown[2].message === `can't open output file \`${'o'.repeat(251)}⟨U+202E⟩.ASM'`,
        `${label}: a name in a failure message is shown as every name is (${shown[2] && shown[2].message})`);
  check(shown[3] && shown[3].heading === 'P⟨U+034F⟩.GEN → P⟨U+034F⟩.ASM' &&
        shown[4] && shown[4].heading === '⟨U+0020⟩TWO⟨U+0020⟩⟨U+0020⟩SPACES.GEN → ⟨U+0020⟩TWO⟨U+0020⟩⟨U+0020⟩SPACES.ASM',
        `${label}: a character that draws nothing, and spaces that cannot be seen, are shown as codes`);
  const labels = await page.evaluate(() => window.labelsShown);
  check(labels.some((l) => l.includes('EVIL⟨U+202E⟩GPJ.GEN')) && labels.every((l) => !l.includes('\u202E')),
        `${label}: the progress line shows names as every name is shown`);
  for (const width of [320, 375]) {
    await page.setViewport({ width, height: 800 });
    // The window's own width: a window's frame may take some of what is asked.
    const [wide, window] = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
    if (window > width) skip(`${label}: a window of ${width} px`, `${engine.name}'s window is at least ${window} px wide`);
    check(wide <= window, `${label}: nothing wider than the window at ${Math.max(width, window)} px (${wide})`);
  }
  await page.setViewport({ width: 1200, height: 900 });
}

// The drop zone is the control: a click on it, Enter and Space open the
// chooser; it is one tab stop, and the native input never shows.
async function tryControl(page, label) {
  for (const how of engine.can.chooser ? ['click', 'Enter', 'Space'] : []) {
    const chooser = page.waitForFileChooser({ timeout: 5000 }).catch(() => null);
    if (how === 'click') await page.click('#drop', { offset: { x: 5, y: 5 } });
    else {
      await page.focus('#drop');
      await page.keyboard.press(how === 'Space' ? ' ' : how);
    }
    const c = await chooser;
    check(c !== null && c.isMultiple(), `${label}: ${how} on the drop zone opens the chooser`);
    if (c) await c.cancel();
  }
  // From the top of the page.
  await page.evaluate(() => {
    document.body.tabIndex = -1;
    document.body.focus();
  });
  await page.keyboard.press('Tab');
  const first = await page.evaluate(() => document.activeElement.id);
  check(first === 'drop', `${label}: the drop zone is the first tab stop (${first})`);
  const input = await page.$eval('#files', (i) => { const r = i.getBoundingClientRect(); return r.width * r.height; });
  check(input <= 1, `${label}: the native input is hidden`);
  if (!engine.can.chooser) skip(`${label}: the drop zone opens the chooser`, `${engine.name}'s automation shows no file chooser`);
  const [offered, said] = await page.evaluate(() => [!document.getElementById('in-place').hidden,
                                                      !document.getElementById('in-place-note').hidden]);
  check(offered === engine.can.inPlace && said !== engine.can.inPlace,
        `${label}: the folder in place offered where the browser has the API, and said why where not`);
}

// Light and dark: text at 4.5:1 or more on its background in both.
async function tryContrast(page, label, url) {
  for (const scheme of ['light', 'dark']) {
    let measured = page;
    let done = async () => {};
    if (engine.can.scheme) {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    } else if (scheme === 'dark') {
      if (!engine.schemePage) {
        skip(`${label}, dark`, `${engine.name}'s automation sets no colour scheme`);
        continue;
      }
      ({ page: measured, done } = await engine.schemePage(scheme));
      await measured.goto(url);
      await measured.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
    }
    const worst = await measured.evaluate(() => {
      const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
      const lum = ([r, g, b]) => {
        const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
        return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
      };
      const back = (e) => {
        for (; e; e = e.parentElement) {
          const c = getComputedStyle(e).backgroundColor;
          if (!/rgba\(.*, 0\)$/.test(c) && c !== 'transparent') return c;
        }
        return 'rgb(255, 255, 255)';
      };
      let least = Infinity;
      for (const e of document.querySelectorAll('h1, p, h2, a, .message, .note, .sizes, button, pre')) {
        if (!e.offsetParent) continue;
        const [a, b] = [lum(rgb(getComputedStyle(e).color)), lum(rgb(back(e)))];
        least = Math.min(least, (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05));
      }
      return { least, page: lum(rgb(back(document.body))), schemes: getComputedStyle(document.documentElement).colorScheme };
    });
    check(worst.least >= 4.5, `${label}, ${scheme}: text contrast at least 4.5:1 (${worst.least.toFixed(2)})`);
    check(scheme === 'light' ? worst.page > 0.8 : worst.page < 0.05,
          `${label}, ${scheme}: a ${scheme} page (luminance ${worst.page.toFixed(2)})`);
    check(worst.schemes.includes('dark') && worst.schemes.includes('light'), `${label}: color-scheme: light dark`);
    await done();
  }
  if (engine.can.scheme) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
}

// Screenshots at a desk and on a phone, light and dark.
async function screenshots(page, label) {
  const named = engine.name === 'chromium' ? label : `${engine.name}-${label}`;
  for (const [width, height] of [[1200, 900], [375, 800]]) {
    for (const scheme of engine.can.scheme ? ['light', 'dark'] : ['light']) {
      await page.setViewport({ width, height });
      if (engine.can.scheme) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.screenshot({ path: path.join(out, `page-${named}-${width}x${height}-${scheme}.png`) });
    }
  }
  await page.setViewport({ width: 1200, height: 900 });
  if (engine.can.scheme) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
}

// A folder converted in place, a folder of the origin's private file
// system standing in for a picked one: each NAME.ASM written beside its
// input as the native program writes it, with the program's protections.
async function tryInPlace(page, label) {
  const files = { 'A.GEN': hex('4C 4F 4F 50 C4 45 43 0D'), 'SUB/B.GEN': Buffer.from([0xce, 0x4f, 0x50, 0x0d]),
                  X: Buffer.from('x'), 'X.ASM': Buffer.from('kept'), 'Q.GEN': Buffer.from('Q') };
  const expectedHere = nativeOf({ 'A.GEN': files['A.GEN'], 'SUB/B.GEN': files['SUB/B.GEN'] });
  const result = await page.evaluate(async (given) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('in-place', { recursive: true }).catch(() => {});
    const dir = await root.getDirectoryHandle('in-place', { create: true });
    for (const [name, data] of Object.entries(given)) {
      let folder = dir;
      const parts = name.split('/');
      for (const p of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(p, { create: true });
      const w = await (await folder.getFileHandle(parts.at(-1), { create: true })).createWritable();
      await w.write(Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0)));
      await w.close();
    }
    await dir.getDirectoryHandle('Q.ASM', { create: true });
    await window.decrushPage.convertInPlace(dir);
    const read = async (name) => {
      let folder = dir;
      const parts = name.split('/');
      for (const p of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(p);
      const f = await (await folder.getFileHandle(parts.at(-1))).getFile();
      return btoa(String.fromCharCode(...new Uint8Array(await f.arrayBuffer())));
    };
    return { 'A.ASM': await read('A.ASM'), 'SUB/B.ASM': await read('SUB/B.ASM'), 'X.ASM': await read('X.ASM') };
  }, Object.fromEntries(Object.entries(files).map(([n, b]) => [n, b.toString('base64')])));
  for (const name of ['A.ASM', 'SUB/B.ASM'])
    check(Buffer.compare(Buffer.from(result[name], 'base64'), expectedHere[name]) === 0,
          `${label}: ${name} written in place as the native program writes it`);
  // X's output is X.ASM, a later input; X.ASM's is itself.
  check(Buffer.from(result['X.ASM'], 'base64').toString() === 'kept', `${label}: a later input keeps its bytes`);
  const messages = (await rows(page)).filter((r) => r.failed).map((r) => r.message);
  check(JSON.stringify(messages) === JSON.stringify(["can't open output file `Q.ASM'",
                                                     "can't overwrite input file `X.ASM'",
                                                     "can't overwrite input file `X.ASM'"]),
        `${label}: the program's protections and messages in place (${messages})`);
  check((await status(page)) === 'Converted 2 of 5 files in place; 3 could not be converted.',
        `${label}: the status in place (${await status(page)})`);
}

// A folder in place as exact as the program: files in the byte order of
// their whole paths, an output replaced by a later one said on both rows
// and counted once, a folder that cannot be listed a failed row, a file
// cut while it is read refused with its old output kept, a new output of
// a failed conversion removed, letter case folded as Windows and macOS
// fold it, an image passed over; and a batch given during a run waits,
// and says so.
async function tryInPlaceExact(page, label) {
  const tape = Buffer.concat([block(0, header(3, 'PROG', 1)), block(0xff, Buffer.from('A'))]);
  const result = await page.evaluate(async (tapeBytes) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('exact', { recursive: true }).catch(() => {});
    const dir = await root.getDirectoryHandle('exact', { create: true });
    const put = async (name, text) => {
      let folder = dir;
      const parts = name.split('/');
      for (const p of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(p, { create: true });
      const w = await (await folder.getFileHandle(parts.at(-1), { create: true })).createWritable();
      await w.write(text);
      await w.close();
    };
    for (const [name, text] of [['A-C.GEN', 'A'], ['A/X.GEN', 'B'], ['M.GEN', 'M'], ['M.SRC', 'N'],
                                ['LOCKED/Z.GEN', 'Z'], ['CUT.GEN', 'C'.repeat(100)], ['CUT.ASM', 'old'],
                                ['NEW.GEN', 'N'.repeat(10)], ['K.GEN', 'K'], ['k.asm', 'kept'],
                                ['T.TAP', Uint8Array.from(atob(tapeBytes), (c) => c.charCodeAt(0))]])
      await put(name, text);
    const entries = FileSystemDirectoryHandle.prototype.entries;
    FileSystemDirectoryHandle.prototype.entries = function () {
      if (this.name === 'LOCKED') throw new DOMException('locked', 'NotReadableError');
      return entries.call(this);
    };
    const getFile = FileSystemFileHandle.prototype.getFile;
    FileSystemFileHandle.prototype.getFile = async function () {
      const file = await getFile.call(this);
      if (this.name === 'CUT.GEN')
        return { size: file.size, slice: (...at) => file.slice(...at), stream: () => file.slice(0, 50).stream(),
                 arrayBuffer: () => file.slice(0, 50).arrayBuffer() };
      if (this.name === 'NEW.GEN') {
        return { size: file.size, slice: (...at) => file.slice(...at),
                 arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotReadableError')),
                 stream: () => new ReadableStream({
          start(c) { c.enqueue(new Uint8Array([0x41])); },
          pull(c) { c.error(new DOMException('gone', 'NotReadableError')); },
        }) };
      }
      return file;
    };
    try {
      await window.decrushPage.convertInPlace(dir);
    } finally {
      FileSystemDirectoryHandle.prototype.entries = entries;
      FileSystemFileHandle.prototype.getFile = getFile;
    }
    const read = async (name) => {
      let folder = dir;
      const parts = name.split('/');
      for (const p of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(p);
      try {
        return await (await (await folder.getFileHandle(parts.at(-1))).getFile()).text();
      } catch {
        return null;
      }
    };
    const rows = Array.from(document.querySelectorAll('#results > li.result'), (li) => ({
      heading: li.querySelector('h2').textContent,
      message: li.querySelector('.message')?.textContent ?? null,
      notes: Array.from(li.querySelectorAll('.note'), (n) => n.textContent),
    }));
    const files = { 'M.ASM': await read('M.ASM'), 'CUT.ASM': await read('CUT.ASM'), 'NEW.ASM': await read('NEW.ASM'),
                    'K.ASM': await read('K.ASM'), 'k.asm': await read('k.asm') };
    return { rows, files, status: document.getElementById('status').textContent };
  }, tape.toString('base64'));
  const headings = result.rows.map((r) => r.heading.split(' → ')[0]);
  check(JSON.stringify(headings) === JSON.stringify(['A-C.GEN', 'A/X.GEN', 'CUT.ASM', 'CUT.GEN', 'K.GEN', 'LOCKED',
                                                     'M.GEN', 'M.SRC', 'NEW.GEN', 'T.TAP', 'k.asm']),
        `${label}: in place, files in the byte order of their paths (${headings})`);
  const messages = result.rows.filter((r) => r.message).map((r) => r.message);
  check(JSON.stringify(messages) === JSON.stringify([
    "can't overwrite input file `CUT.ASM'", "can't read input file `CUT.GEN'", "can't overwrite input file `K.ASM'",
    "can't open input file `LOCKED'", "can't read input file `NEW.GEN'", "can't overwrite input file `k.ASM'"]),
        `${label}: in place, the program's messages (${messages})`);
  const m = result.rows.filter((r) => r.heading.startsWith('M.'));
  check(m.length === 2 && m[0].notes.some((n) => n.includes('Replaced by the output of M.SRC')) &&
        m[1].notes.some((n) => n.includes('Replaces the output of M.GEN')),
        `${label}: in place, a replaced output said on both rows`);
  check(result.files['M.ASM'] === 'n' && result.files['CUT.ASM'] === 'old' && result.files['NEW.ASM'] === null &&
        result.files['K.ASM'] === null && result.files['k.asm'] === 'kept',
        `${label}: in place, the files as the program leaves them (${JSON.stringify(result.files)})`);
  check(result.rows.some((r) => r.heading === 'T.TAP' && r.notes.some((n) => n.startsWith('TAP tape image, 1 file: passed over here'))),
        `${label}: in place, a tape image is passed over, and said`);
  check(result.status === 'Converted 3 of 11 files in place; 6 could not be converted. 1 image passed over.',
        `${label}: in place, the status (${result.status})`);

  const queued = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const made = [];
    for (const name of ['first', 'second']) {
      await root.removeEntry(name, { recursive: true }).catch(() => {});
      const dir = await root.getDirectoryHandle(name, { create: true });
      for (const file of name === 'first' ? [...Array.from({ length: 200 }, (_, i) => `F${i}.GEN`), 'X', 'X.ASM'] : ['F0.GEN']) {
        const w = await (await dir.getFileHandle(file, { create: true })).createWritable();
        await w.write('A');
        await w.close();
      }
      made.push(dir);
    }
    const runs = Number(document.body.dataset.runs || 0);
    const first = window.decrushPage.convertInPlace(made[0]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    const second = window.decrushPage.convertInPlace(made[1]);
    const label = document.getElementById('progress-label').textContent;
    await first;
    await second;
    return { label, runs: Number(document.body.dataset.runs) - runs, status: document.getElementById('status').textContent,
             earlier: document.querySelector('.earlier p')?.textContent,
             refused: Array.from(document.querySelectorAll('.earlier li.result .message'), (m) => m.textContent) };
  });
  check(queued.label.includes('(1 more batch waiting)') && queued.runs === 2 &&
        queued.status === 'Converted 1 of 1 file in place.',
        `${label}: a batch given during a run waits, and says so (${JSON.stringify(queued)})`);
  // The page began the second itself: the first's refusals stay on screen.
  check(queued.earlier === 'Converted 200 of 202 files in place; 2 could not be converted.' &&
        JSON.stringify(queued.refused) === JSON.stringify(["can't overwrite input file `X.ASM'", "can't overwrite input file `X.ASM'"]),
        `${label}: in place, a batch that waited keeps the earlier one's status and rows on screen (${JSON.stringify(queued)})`);
}

// In place, where a file is not read whole: a large file whose read or
// write fails midway, or whose read brings fewer bytes than its size, is
// refused with the program's message, its writer aborted, an existing
// output keeping its bytes and a new one removed; no failed read left
// unhandled. A headed file converts without its header; a tape of more
// than a megabyte that begins with a data block is a tape all the same.
async function tryInPlaceLarge(page, label) {
  const source = Buffer.from('LOOP\xc4EC\r\xceOP\r', 'latin1');
  const loose = [];
  for (let i = 0; i < 18; ++i) loose.push(block(0xff, Buffer.alloc(60000, 0x41 + i)));
  const tape = Buffer.concat(loose);
  const given = { 'H.GEN': padded(plus3dos(source)), 'T.TAP': tape };
  const result = await page.evaluate(async (small) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('large', { recursive: true }).catch(() => {});
    const dir = await root.getDirectoryHandle('large', { create: true });
    const put = async (name, data) => {
      const w = await (await dir.getFileHandle(name, { create: true })).createWritable();
      await w.write(data);
      await w.close();
    };
    // Three slices of the page's reading, the last one's read the one
    // that fails, by when the first's output is written.
    const pattern = [0x4c, 0x4f, 0x4f, 0x50, 0xc4, 0x45, 0x43, 0x20, 0xc1, 0x0d, 0x41, 0x8a, 0xc2];
    const large = new Uint8Array((8 << 20) + 1000);
    for (let i = 0; i < large.length; ++i) large[i] = pattern[i % pattern.length];
    const faults = { 'RFAIL.GEN': 'read', 'RNEW.GEN': 'read', 'CUT.GEN': 'cut', 'WFAIL.GEN': 'write', 'WNEW.GEN': 'write' };
    for (const name of Object.keys(faults)) await put(name, large);
    for (const name of ['RFAIL.ASM', 'CUT.ASM', 'WFAIL.ASM']) await put(name, 'old');
    for (const [name, data] of Object.entries(small)) await put(name, Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
    const unhandled = [];
    const listen = (e) => unhandled.push(String(e.reason?.read ?? e.reason));
    window.addEventListener('unhandledrejection', listen);
    const aborted = [];
    const { getFile, createWritable } = FileSystemFileHandle.prototype;
    FileSystemFileHandle.prototype.getFile = async function () {
      const file = await getFile.call(this);
      const fault = faults[this.name];
      if (fault !== 'read' && fault !== 'cut') return file;
      return { size: file.size, slice: (from, to) => {
        const part = file.slice(from, to);
        if (from < 8 << 20) return part;
        return { arrayBuffer: fault === 'read' ? () => Promise.reject(new DOMException('gone', 'NotReadableError'))
          : () => part.slice(0, 10).arrayBuffer() };
      } };
    };
    FileSystemFileHandle.prototype.createWritable = async function (...args) {
      const writable = await createWritable.apply(this, args);
      const { name } = this;
      const fails = faults[name.replace(/\.ASM$/, '.GEN')] === 'write';
      let writes = 0;
      const { write, abort } = writable;
      writable.write = (part) => (fails && ++writes === 2 ? Promise.reject(new DOMException('full', 'QuotaExceededError'))
        : write.call(writable, part));
      writable.abort = (...reason) => {
        aborted.push(name);
        return abort.apply(writable, reason);
      };
      return writable;
    };
    try {
      await window.decrushPage.convertInPlace(dir);
      // A rejection left unhandled is told once the task that left it ends.
      await new Promise((resolve) => setTimeout(resolve, 0));
    } finally {
      Object.assign(FileSystemFileHandle.prototype, { getFile, createWritable });
      window.removeEventListener('unhandledrejection', listen);
    }
    const read = async (name) => {
      try {
        const bytes = new Uint8Array(await (await (await dir.getFileHandle(name)).getFile()).arrayBuffer());
        return btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
      } catch {
        return null;
      }
    };
    const files = {};
    for (const name of ['RFAIL', 'RNEW', 'CUT', 'WFAIL', 'WNEW', 'H', 'T']) files[`${name}.ASM`] = await read(`${name}.ASM`);
    // A writer left open holds its file, and the folder with it.
    await root.removeEntry('large', { recursive: true }).catch(() => {});
    return {
      files, unhandled, aborted: aborted.sort(),
      rows: Object.fromEntries(Array.from(document.querySelectorAll('#results > li.result'), (li) => [
        li.querySelector('h2').textContent.split(' → ')[0],
        { message: li.querySelector('.message')?.textContent ?? null,
          notes: Array.from(li.querySelectorAll('.note'), (n) => n.textContent) }])),
      status: document.getElementById('status').textContent,
    };
  }, Object.fromEntries(Object.entries(given).map(([n, b]) => [n, b.toString('base64')])));
  const old = Buffer.from('old').toString('base64');
  for (const [name, message] of [['RFAIL.GEN', "can't read input file `RFAIL.GEN'"], ['RNEW.GEN', "can't read input file `RNEW.GEN'"],
                                 ['CUT.GEN', "can't read input file `CUT.GEN'"], ['WFAIL.GEN', "can't write output file `WFAIL.ASM'"],
                                 ['WNEW.GEN', "can't write output file `WNEW.ASM'"]])
    check(result.rows[name] && result.rows[name].message === message,
          `${label}: in place, a large file that fails midway: ${message} (${JSON.stringify(result.rows[name])})`);
  check(result.files['RFAIL.ASM'] === old && result.files['CUT.ASM'] === old && result.files['WFAIL.ASM'] === old &&
        result.files['RNEW.ASM'] === null && result.files['WNEW.ASM'] === null,
        `${label}: in place, an existing output keeps its bytes and a new one is removed (${JSON.stringify(result.files)})`);
  check(JSON.stringify(result.aborted) === JSON.stringify(['CUT.ASM', 'RFAIL.ASM', 'RNEW.ASM', 'WFAIL.ASM', 'WNEW.ASM']),
        `${label}: in place, the writer of each failed output aborted (${result.aborted})`);
  check(result.unhandled.length === 0, `${label}: in place, no failed read left unhandled (${result.unhandled})`);
  const headed = nativeOf({ 'H.GEN': source })['H.ASM'];
  check(result.files['H.ASM'] !== null && Buffer.compare(Buffer.from(result.files['H.ASM'], 'base64'), headed) === 0 &&
        result.rows['H.GEN'].notes.includes(`+3DOS header: ${source.length} bytes.`),
        `${label}: in place, a headed file converts without its header (${JSON.stringify(result.rows['H.GEN'])})`);
  check(result.files['T.ASM'] === null && result.rows['T.TAP'] &&
        result.rows['T.TAP'].notes.some((n) => n.startsWith('TAP tape image, 18 files: passed over here')),
        `${label}: in place, a tape of over a megabyte beginning with a data block is a tape (${JSON.stringify(result.rows['T.TAP'])})`);
  check(result.status === 'Converted 1 of 10 files in place; 8 could not be converted. 1 image passed over.',
        `${label}: in place, the status with large files that failed (${result.status})`);
}

// A batch given while another is converted waits; when the page begins
// it, the earlier one's status and rows stay on screen, in a section of
// their own, until the user gives another batch.
async function tryQueued(page, label) {
  const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
  await page.evaluate((long) => {
    const drop = (names) => {
      const transfer = new DataTransfer();
      for (const n of names) transfer.items.add(new File(['A'], n));
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    };
    drop(['A.GEN', long]);
    drop(['B.GEN']);
  }, `${'o'.repeat(252)}.GEN`);
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) >= n + 2, { timeout: 60000 }, runs);
  const screen = () => page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    rows: Array.from(document.querySelectorAll('#results > li.result h2'), (h) => h.textContent),
    earlier: Array.from(document.querySelectorAll('.earlier'), (s) => ({
      status: s.querySelector('p').textContent,
      rows: Array.from(s.querySelectorAll('li.result'), (li) => li.querySelector('h2').textContent),
      messages: Array.from(s.querySelectorAll('li.result .message'), (m) => m.textContent),
    })),
  }));
  const both = await screen();
  const [first] = both.earlier;
  check(both.status === 'Converted 1 of 1 file.' && JSON.stringify(both.rows) === JSON.stringify(['B.GEN → B.ASM']) &&
        both.earlier.length === 1 && first.status === 'Converted 1 of 2 files; 1 could not be converted.' &&
        first.rows.length === 2 && first.rows[0] === 'A.GEN → A.ASM' &&
        JSON.stringify(first.messages) === JSON.stringify([`can't open output file \`${'o'.repeat(252)}.ASM'`]),
        `${label}: a batch that waited keeps the earlier one's status and rows on screen (${JSON.stringify(both)})`);
  await give(page, [{ name: 'C.GEN', bytes: Buffer.from('C'), via: 'drop' }]);
  const next = await screen();
  check(next.earlier.length === 0 && JSON.stringify(next.rows) === JSON.stringify(['C.GEN → C.ASM']),
        `${label}: the user's next batch clears the earlier ones (${JSON.stringify(next)})`);
}

// Where no worker can start, the page converts on its own thread: the
// same output.
async function tryNoWorker(url, label) {
  const page = await engine.newPage();
  try {
    await page.evaluateOnNewDocument(() => {
      window.Worker = function () { throw new DOMException('refused', 'SecurityError'); };
    });
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
    const where = await page.evaluate(() => document.body.dataset.conversion);
    await give(page, [{ name: 'MUL16.GEN', bytes: cases[0].bytes, via: 'drop' },
                      { name: 'LARGE.GEN', bytes: large, via: 'drop' }]);
    const zip = await engine.download(page, '#zip-link', within);
    const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
    check(where === 'page' && ['MUL16.ASM', 'LARGE.ASM'].every((n) => entries[n] &&
          Buffer.compare(Buffer.from(entries[n]), expected.get(n)) === 0),
          `${label}: with no worker, the page converts on its own thread, the same (${where})`);
  } finally {
    await page.close();
  }
}

async function tryPage(url, label) {
  const download = (page, selector) => engine.download(page, selector, within);
  const page = await engine.newPage();
  const asked = [];
  page.on('request', (r) => asked.push(r.url()));
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 120000 });
  // Started from a blob: URL, which the page's policy allows for workers.
  const where = await page.evaluate(() => document.body.dataset.conversion);
  check(where === 'worker', `${label}: the conversion runs in a worker (${where})`);

  for (const via of ['input', 'drop']) {
    const batch = cases.filter((c) => c.via === via);
    await give(page, batch);
    const shown = await page.$$eval('#results > li.result', (items) => items.map((li) => ({
      failed: li.classList.contains('failed'),
      message: li.querySelector('.message')?.textContent,
      link: li.querySelector('a.download') ? li.querySelector('a.download').download : null,
      note: !!li.querySelector('.note'),
    })));
    check(shown.length === batch.length, `${label}, ${via}: one result per file`);
    let zipped = 0;
    for (let i = 0; i < batch.length && i < shown.length; ++i) {
      const c = batch[i];
      const what = `${label}, ${via}, ${c.name.slice(0, 40)}`;
      if (c.message) {
        check(shown[i].failed && shown[i].message === c.message, `${what}: the program's message`);
        continue;
      }
      ++zipped;
      const name = `${c.name.slice(0, c.name.indexOf('.'))}.ASM`;
      if (Buffer.byteLength(name) > 244) {
        check(shown[i].note && !shown[i].link, `${what}: said to be in the zip only`);
        continue;
      }
      check(shown[i].link === name, `${what}: named ${name}`);
      const bytes = await download(page, `#results > li:nth-child(${i + 1}) a.download`);
      check(bytes !== null && Buffer.compare(bytes, expected.get(name)) === 0,
            `${what}: the download equals the native output`);
    }
    if (via === 'input' && engine.name === 'chromium')
      await page.screenshot({ path: path.join(out, `page-${label}.png`), fullPage: true });
    check(await page.$eval('#zip', (z) => !z.hidden), `${label}, ${via}: a zip is offered`);
    const zip = await download(page, '#zip-link');
    const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
    check(Object.keys(entries).length === zipped, `${label}, ${via}: the zip holds every output`);
    for (const [name, bytes] of Object.entries(entries))
      check(expected.has(name) && Buffer.compare(Buffer.from(bytes), expected.get(name)) === 0,
            `${label}, ${via}: the zip entry ${name.slice(0, 40)} equals the native output`);
  }
  // Each step on its own: one that throws is a failure, and the next runs.
  const step = async (what, work) => {
    if (only && !only.includes(what)) return;
    const start = Date.now();
    try {
      await work();
    } catch (e) {
      check(false, `${label}, ${what}: ${e.message}`);
    }
    // Where a slow run spends its time, to be read in the log.
    console.log(`${label}, ${what}: ${((Date.now() - start) / 1000).toFixed(1)} s`);
  };
  // Only Chromium holds back a burst of downloads, which the test paces.
  if (engine.name === 'chromium') await step('many downloads', () => tryManyDownloads(page, download, label));
  await step('folders', () => tryFolders(page, download, label));
  await step('failures', () => tryFailures(page, label));
  await step('names', () => tryNames(page, label));
  await step('the control', () => tryControl(page, label));
  await step('contrast', () => tryContrast(page, label, url));
  await step('screenshots', () => screenshots(page, label));
  // The origin's private file system needs an origin: not file://.
  if (label === 'http' && engine.can.inPlace) {
    await step('in place', () => tryInPlace(page, label));
    await step('in place, exactly', () => tryInPlaceExact(page, label));
    await step('in place, large files', () => tryInPlaceLarge(page, label));
  }
  else if (!engine.can.inPlace) skip(`${label}: a folder in place`, `${engine.name} has no File System Access API`);
  await step('long names', () => tryLongNames(page, download, label));
  await step('zip names', () => tryZipNames(page, download, label));
  await step('images', () => tryImages(page, download, url, label));
  await step('names from images', () => tryImageNames(page, download, label));
  await step('recordings', () => tryRecordings(page, download, url, label));
  await step('rows of an image', () => tryImageRows(page, download, url, label));
  await step('rows past those in full', () => tryRowsPastFull(page, url, label));
  await step('stop', () => tryStop(page, download, label));
  await step('a queued batch', () => tryQueued(page, label));
  if (engine.name === 'chromium') await step('a download during the zip', () => tryDownloadDuringZip(page, download, label));
  else skip(`${label}: a download clicked while the zip is made`, `${engine.name}'s automation reads one download at a time`);
  if (engine.can.dropPaths) {
    await step('every name', () => tryEveryName(page, label));
    await step('a big folder', () => tryBigFolder(page, download, label));
  } else {
    skip(`${label}: every name of a dropped folder, and a big one`, `${engine.name}'s automation cannot drop files from disk`);
  }
  // Outputs of hundreds of MiB, the same whatever the origin: once.
  if (label === 'http') await step('too large', () => tryTooLarge(page, download, url, label));
  if (engine.can.initScripts) await step('no worker', () => tryNoWorker(url, label));
  else skip(`${label}: the page with no worker`, `${engine.name}'s automation runs no script before the page's`);
  const own = (u) => u.startsWith(url.slice(0, url.lastIndexOf('/') + 1)) || u.startsWith('blob:') ||
                     u.startsWith('data:');
  if (engine.can.events) {
    check(asked.every(own), `${label}: nothing asked beyond the page's own files (${asked.filter((u) => !own(u))})`);
    check(errors.length === 0, `${label}: no errors in the page (${errors})`);
  } else {
    skip(`${label}: the page's requests and errors`, `${engine.name}'s automation reports neither`);
  }
  await page.close();
}

const engine = await launch(engineName, scratch);
console.log(`engine: ${engine.version}`);
try {
  if (origins.includes('file')) await tryPage(pathToFileURL(path.join(site, 'index.html')).href, 'file');
  if (origins.includes('http')) {
    const server = await serve(site);
    try {
      await tryPage(`http://127.0.0.1:${server.address().port}/index.html`, 'http');
    } finally {
      server.close();
    }
  }
} finally {
  await engine.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(failures ? `${failures} checks failed` : 'every check passed');
process.exit(failures ? 1 : 0);
