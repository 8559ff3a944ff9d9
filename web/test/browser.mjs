// The page in a real browser: headless Chromium, driven through the page
// itself (its file input and a real drop event), once from file:// and once
// over a static server on 127.0.0.1. Every download and every zip entry
// must equal the native program's output byte for byte; a name that the
// program refuses must get the program's own message; and the page must
// ask for nothing beyond its own files.
//
//   node browser.mjs --site DIR --native PROGRAM --example FILE --out DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { unzipSync } from 'fflate';
import puppeteer from 'puppeteer-core';

const option = (name) => {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`--${name} is needed`);
  return path.resolve(process.argv[at + 1]);
};
const site = option('site');
const native = option('native');
const example = option('example');
const out = option('out');

let failures = 0;
function check(ok, what) {
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
}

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

async function downloads(browser, folder) {
  const session = await browser.target().createCDPSession();
  const names = new Map();
  // Each download's end, whether it came before anyone waited or after.
  const ends = new Map();
  const ended = (guid) => {
    if (!ends.has(guid)) {
      let resolve;
      ends.set(guid, { promise: new Promise((r) => { resolve = r; }), resolve });
    }
    return ends.get(guid);
  };
  session.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  session.on('Browser.downloadProgress', (e) => {
    if (e.state === 'completed' || e.state === 'canceled') ended(e.guid).resolve(e.state);
  });
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow',
    downloadPath: folder,
    eventsEnabled: true,
  });
  // Clicks LINK and waits for its download: its file's bytes.
  return async (page, selector) => {
    const begun = new Promise((resolve) => {
      const listener = (e) => {
        session.off('Browser.downloadWillBegin', listener);
        resolve(e.guid);
      };
      session.on('Browser.downloadWillBegin', listener);
    });
    await page.click(selector);
    const guid = await within(begun, 20000, `a download to begin from ${selector}`);
    if (guid === null) return null;
    const state = await within(ended(guid).promise, 60000, `the download from ${selector} to end`);
    if (state !== 'completed') return null;
    return fs.readFileSync(path.join(folder, names.get(guid)));
  };
}

async function give(page, batch) {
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
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 60000 }, runs);
}

async function tryPage(browser, url, label) {
  const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const download = await downloads(browser, folder);
  const page = await browser.newPage();
  const asked = [];
  page.on('request', (r) => asked.push(r.url()));
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 30000 });

  for (const via of ['input', 'drop']) {
    const batch = cases.filter((c) => c.via === via);
    await give(page, batch);
    const shown = await page.$$eval('#results > li', (items) => items.map((li) => ({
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
    if (via === 'input') await page.screenshot({ path: path.join(out, `page-${label}.png`), fullPage: true });
    check(await page.$eval('#zip', (z) => !z.hidden), `${label}, ${via}: a zip is offered`);
    const zip = await download(page, '#zip-link');
    const entries = zip ? unzipSync(new Uint8Array(zip)) : {};
    check(Object.keys(entries).length === zipped, `${label}, ${via}: the zip holds every output`);
    for (const [name, bytes] of Object.entries(entries))
      check(expected.has(name) && Buffer.compare(Buffer.from(bytes), expected.get(name)) === 0,
            `${label}, ${via}: the zip entry ${name.slice(0, 40)} equals the native output`);
  }
  const own = (u) => u.startsWith(url.slice(0, url.lastIndexOf('/') + 1)) || u.startsWith('blob:') ||
                     u.startsWith('data:');
  check(asked.every(own), `${label}: nothing asked beyond the page's own files (${asked.filter((u) => !own(u))})`);
  check(errors.length === 0, `${label}: no errors in the page (${errors})`);
  await page.close();
}

// The browser: CHROMIUM, or the first of these on the PATH.
function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome'])
      if (folder && fs.existsSync(path.join(folder, name))) return path.join(folder, name);
  throw new Error('no chromium on the PATH; set CHROMIUM to the browser');
}

const root = process.getuid?.() === 0;
const browser = await puppeteer.launch({
  executablePath: chromium(),
  headless: true,
  userDataDir: fs.mkdtempSync(path.join(scratch, 'profile-')),
  args: [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    // Chromium will not start as root with its sandbox; users are not root.
    ...(root ? ['--no-sandbox'] : []),
  ],
});
try {
  await tryPage(browser, pathToFileURL(path.join(site, 'index.html')).href, 'file');
  const server = await serve(site);
  try {
    await tryPage(browser, `http://127.0.0.1:${server.address().port}/index.html`, 'http');
  } finally {
    server.close();
  }
} finally {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(failures ? `${failures} checks failed` : 'every check passed');
process.exit(failures ? 1 : 0);
