// The three browser engines that the page's users have, behind one shape
// for the page's tests: Chromium and Firefox driven by puppeteer-core (CDP,
// and WebDriver BiDi), WebKitGTK's MiniBrowser by WebKitWebDriver (W3C
// WebDriver) on a virtual display. Each gives pages with the calls the
// tests make, a way to read a download, and says what it cannot do.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The first of NAMES found on the PATH, or null.
export function onPath(...names) {
  for (const folder of (process.env.PATH || '').split(path.delimiter))
    for (const name of names)
      if (folder && fs.existsSync(path.join(folder, name))) return path.join(folder, name);
  return null;
}

// Waits for a file to appear in FOLDER that was not in BEFORE and to stop
// growing, its download finished: its bytes, or null after MS.
async function newFile(folder, before, ms, partial) {
  const files = () => fs.readdirSync(folder, { withFileTypes: true }).filter((e) => e.isFile()).map((e) => e.name);
  for (const start = Date.now(); Date.now() - start < ms; await sleep(100)) {
    const found = files().filter((n) => !before.has(n) && !partial(n));
    if (!found.length) continue;
    const file = path.join(folder, found[0]);
    const size = fs.statSync(file).size;
    await sleep(200);
    if (fs.statSync(file).size !== size || files().some(partial)) continue;
    const bytes = fs.readFileSync(file);
    fs.rmSync(file);
    return bytes;
  }
  return null;
}

const chromiumArgs = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
  // Chromium will not start as root with its sandbox; users are not root.
  ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
];

async function chromium(scratch) {
  const executablePath = process.env.CHROMIUM || onPath('chromium', 'chromium-browser', 'google-chrome');
  if (!executablePath) throw new Error('no chromium on the PATH; set CHROMIUM to the browser');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    // A page's step may work for minutes (10,000 files in place) within
    // one call; a loaded machine must not fail it.
    protocolTimeout: 900000,
    userDataDir: fs.mkdtempSync(path.join(scratch, 'chromium-')),
    args: chromiumArgs,
  });
  const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const session = await browser.target().createCDPSession();
  const names = new Map();
  const ends = new Map();
  // Each download's end, whether it came before anyone waited or after.
  const ended = (guid) => {
    if (!ends.has(guid)) {
      let resolve;
      ends.set(guid, { promise: new Promise((r) => { resolve = r; }), resolve });
    }
    return ends.get(guid);
  };
  // Chromium's renderer drops, without a word or an event, a frame's
  // eleventh download within a second of the first of a burst of ten: the
  // tests click faster than that, a person cannot. So each click waits
  // until fewer than nine downloads have begun in the last second and a
  // quarter, which leaves room for a click of the page's own.
  const begun = [];
  const burst = { downloads: 10, ms: 1000 + 250 };
  const paced = async () => {
    for (;;) {
      const recent = begun.filter((t) => Date.now() - t < burst.ms);
      if (recent.length < burst.downloads - 1) return;
      await sleep(burst.ms - (Date.now() - recent[0]));
    }
  };
  session.on('Browser.downloadWillBegin', (e) => {
    begun.push(Date.now());
    if (begun.length > burst.downloads) begun.shift();
    names.set(e.guid, e.suggestedFilename);
  });
  session.on('Browser.downloadProgress', (e) => {
    if (e.state === 'completed' || e.state === 'canceled') ended(e.guid).resolve(e.state);
  });
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  return {
    name: 'chromium',
    version: await browser.version(),
    can: { dropPaths: true, chooser: true, scheme: true, folderUpload: true, inPlace: true, events: true, initScripts: true },
    newPage: () => browser.newPage(),
    async download(page, selector, within) {
      await paced();
      const started = new Promise((resolve) => {
        const listener = (e) => {
          session.off('Browser.downloadWillBegin', listener);
          resolve(e.guid);
        };
        session.on('Browser.downloadWillBegin', listener);
      });
      await page.click(selector);
      const guid = await within(started, 20000, `a download to begin from ${selector}`);
      if (guid === null) return null;
      const state = await within(ended(guid).promise, 60000, `the download from ${selector} to end`);
      return state === 'completed' ? fs.readFileSync(path.join(folder, names.get(guid))) : null;
    },
    async schemePage(scheme) {
      const page = await browser.newPage();
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      return { page, done: () => page.close() };
    },
    close: () => browser.close(),
  };
}

async function firefox(scratch) {
  const executablePath = process.env.FIREFOX || onPath('firefox-esr', 'firefox');
  if (!executablePath) throw new Error('no firefox on the PATH; set FIREFOX to the browser');
  const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  // Downloads go to FOLDER without a question; DARK sets the page's scheme.
  const start = (dark) => puppeteer.launch({
    browser: 'firefox',
    executablePath,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(scratch, 'firefox-')),
    extraPrefsFirefox: {
      'browser.download.dir': folder,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'layout.css.prefers-color-scheme.content-override': dark ? 0 : 1,
    },
  });
  const browser = await start(false);
  return {
    name: 'firefox',
    version: await browser.version(),
    // WebDriver BiDi drags no files from disk and gives a file input no
    // folder; Firefox has no File System Access API.
    can: { dropPaths: false, chooser: true, scheme: false, folderUpload: false, inPlace: false, events: true, initScripts: true },
    newPage: () => browser.newPage(),
    async download(page, selector) {
      const before = new Set(fs.readdirSync(folder));
      await page.click(selector);
      return newFile(folder, before, 60000, (n) => n.endsWith('.part'));
    },
    async schemePage(scheme) {
      const other = await start(scheme === 'dark');
      const page = await other.newPage();
      return { page, done: () => other.close() };
    },
    close: () => browser.close(),
  };
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A page of MiniBrowser through W3C WebDriver, with the calls of a
// puppeteer page that the tests make.
// A session not made within SESSION_WAIT ms fails with a TimeoutError.
async function webdriverPage(base, options, sessionWait) {
  const call = async (method, where, body, wait) => {
    const r = await fetch(base + where, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: wait === undefined ? undefined : AbortSignal.timeout(wait),
    });
    const { value } = await r.json();
    if (value && value.error) throw new Error(`${value.error}: ${value.message}`);
    return value;
  };
  const session = await call('POST', '/session', { capabilities: { alwaysMatch: options } }, sessionWait);
  const at = `/session/${session.sessionId}`;
  const run = async (source, args) => {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${source}).apply(null, args))
        .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e && e.stack || e) }));`;
    const r = await call('POST', `${at}/execute/async`, { script, args });
    if (r.error) throw new Error(r.error);
    return r.ok;
  };
  const element = async (selector) => Object.values(await call('POST', `${at}/element`, { using: 'css selector', value: selector }))[0];
  const keys = { Tab: '\uE004', Enter: '\uE007', Space: ' ' };
  const page = {
    goto: (url) => call('POST', `${at}/url`, { url }),
    evaluate: (fn, ...args) => run(fn.toString(), args),
    async waitForFunction(fn, opts = {}, ...args) {
      const timeout = opts.timeout ?? 30000;
      for (const start = Date.now(); Date.now() - start < timeout; await sleep(100))
        if (await run(fn.toString(), args)) return true;
      throw new Error(`Waiting failed: ${timeout}ms exceeded`);
    },
    $$eval: (selector, fn) => run(`(s) => (${fn})(Array.from(document.querySelectorAll(s)))`, [selector]),
    $eval: (selector, fn) => run(`(s) => (${fn})(document.querySelector(s))`, [selector]),
    async $(selector) {
      return {
        uploadFile: async (...files) => call('POST', `${at}/element/${await element(selector)}/value`, { text: files.join('\n') }),
      };
    },
    click: async (selector) => call('POST', `${at}/element/${await element(selector)}/click`, {}),
    focus: (selector) => run('(s) => document.querySelector(s).focus()', [selector]),
    keyboard: {
      press: (key) => call('POST', `${at}/actions`, {
        actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: keys[key] ?? key }, { type: 'keyUp', value: keys[key] ?? key }] }],
      }),
    },
    setViewport: ({ width, height }) => call('POST', `${at}/window/rect`, { width, height }),
    async screenshot({ path: file }) {
      fs.writeFileSync(file, Buffer.from(await call('GET', `${at}/screenshot`), 'base64'));
    },
    on() {},
    close: () => call('DELETE', at),
  };
  return page;
}

async function webkit(scratch) {
  const driver = process.env.WEBKIT_WEBDRIVER || onPath('WebKitWebDriver');
  const browserPath = process.env.MINIBROWSER ||
    ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
     '/usr/libexec/webkit2gtk-4.1/MiniBrowser'].find((p) => fs.existsSync(p));
  const xvfb = onPath('Xvfb');
  if (!driver || !browserPath || !xvfb) throw new Error('WebKitWebDriver, MiniBrowser and Xvfb are needed');
  // MiniBrowser saves downloads in its home folder.
  const home = fs.mkdtempSync(path.join(scratch, 'webkit-home-'));
  const display = `:${90 + (process.pid % 900)}`;
  const screen = spawn(xvfb, [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  // The driver in a process group of its own with the MiniBrowser it
  // starts, so that both can be stopped.
  let server;
  let base;
  const startDriver = async () => {
    const port = await freePort();
    server = spawn(driver, [`--port=${port}`],
                   { stdio: 'ignore', detached: true, env: { ...process.env, DISPLAY: display, HOME: home } });
    base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100; ++i) {
      try {
        await fetch(`${base}/status`);
        break;
      } catch {
        await sleep(100);
      }
    }
  };
  const stopDriver = () => {
    try {
      process.kill(-server.pid, 'SIGKILL');
    } catch {
      // Gone already.
    }
  };
  await startDriver();
  // Not left behind when the test ends by an error.
  process.on('exit', stopDriver);
  const options = { 'webkitgtk:browserOptions': { binary: browserPath, args: ['--automation'] } };
  // On a loaded machine the driver has been seen to wait for ever for a
  // MiniBrowser that never came: it is started again, once.
  const sessionWait = 120000;
  const newPage = async () => {
    try {
      return await webdriverPage(base, options, sessionWait);
    } catch (e) {
      if (e.name !== 'TimeoutError') throw e;
      console.log(`WebKitWebDriver made no session in ${sessionWait / 1000} s: started again`);
      stopDriver();
      await startDriver();
      return webdriverPage(base, options, sessionWait);
    }
  };
  const version = await (async () => {
    const page = await newPage();
    const agent = await page.evaluate(() => navigator.userAgent);
    await page.close();
    return `MiniBrowser (WebKitGTK), ${agent}`;
  })();
  return {
    name: 'webkit',
    version,
    // WebDriver drags no files, shows no file chooser, emulates no colour
    // scheme and gives a file input no folder; WebKit has no File System
    // Access API; and it tells the test of no request or error.
    can: { dropPaths: false, chooser: false, scheme: false, folderUpload: false, inPlace: false, events: false },
    newPage,
    async download(page, selector) {
      const before = new Set(fs.readdirSync(home));
      await page.click(selector);
      return newFile(home, before, 60000, (n) => n.startsWith('.') || n.endsWith('.download'));
    },
    schemePage: null,
    async close() {
      stopDriver();
      screen.kill();
    },
  };
}

export function launch(name, scratch) {
  return { chromium, firefox, webkit }[name](scratch);
}
