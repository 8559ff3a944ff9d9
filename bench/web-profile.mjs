// Where one batch's time goes in the browser: the page given FILES in its
// file input, profiled from the choice to the batch's end, and each
// thread's busy time and heaviest work printed. Chromium is traced
// (its own trace events, by thread); Firefox runs its sampling profiler
// from its start and writes the profile when it closes.
//
//   node web-profile.mjs --engine chromium|firefox --site DIR --scratch DIR FILE...
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../web/test/', import.meta.url));
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const option = (name) => args[args.indexOf(`--${name}`) + 1];
const engine = option('engine');
const site = path.resolve(option('site'));
const scratch = fs.mkdtempSync(path.join(path.resolve(option('scratch')), 'profile-'));
const files = args.filter((a, i) => !a.startsWith('--') && !args[i - 1]?.startsWith('--')).map((f) => path.resolve(f));
const top = (map, total, count = 10) => [...map].sort((a, b) => b[1] - a[1]).slice(0, count)
  .map(([k, v]) => `    ${(100 * v / total).toFixed(1).padStart(5)}%  ${k.slice(0, 100)}`).join('\n');

const profileFile = path.join(scratch, 'firefox-profile.json');
const browser = engine === 'firefox'
  ? await puppeteer.launch({
    browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox', headless: true,
    userDataDir: path.join(scratch, 'firefox'), protocolTimeout: 900000,
    env: { ...process.env, MOZ_PROFILER_STARTUP: '1', MOZ_PROFILER_STARTUP_INTERVAL: '1',
           MOZ_PROFILER_STARTUP_ENTRIES: '100000000', MOZ_PROFILER_STARTUP_FEATURES: 'js,stackwalk,cpu',
           MOZ_PROFILER_STARTUP_FILTERS: '*', MOZ_PROFILER_SHUTDOWN: profileFile },
  })
  : await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, protocolTimeout: 900000,
    userDataDir: path.join(scratch, 'chromium'),
    args: ['--disable-gpu', '--no-first-run', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
const page = await browser.newPage();
await page.goto(`file://${site}/index.html`);
await page.waitForFunction(() => document.body.dataset.state === 'ready', { polling: 100 });
if (engine !== 'firefox') {
  await page.tracing.start({ categories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'blink', 'v8'] });
}
const given = await page.evaluate(() => {
  const runs = document.body.dataset.runs;
  window.profiled = { runs };
  return Date.now();
});
await (await page.$('#files')).uploadFile(...files);
while (!(await page.evaluate(() => document.body.dataset.runs !== window.profiled.runs))) await new Promise((r) => setTimeout(r, 200));
const ended = await page.evaluate(() => Date.now());
const said = await page.evaluate(() => ({ status: document.getElementById('status').textContent,
                                          convertedMs: document.body.dataset.convertedMs, readyMs: document.body.dataset.readyMs }));
console.log(`${engine}, ${files.length} file(s): ${said.status} converted ${said.convertedMs} ms, ready ${said.readyMs} ms, ` +
            `${ended - given} ms from the choice to the end`);

if (engine !== 'firefox') {
  // Trace events: each thread's top-level tasks, and within them the
  // events one level down, by name, in the window of the batch.
  const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString());
  const events = trace.traceEvents ?? trace;
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}/${e.tid}`, e.args.name);
  const byThread = new Map();
  for (const e of events.filter((x) => x.ph === 'X' && x.dur)) {
    const key = `${e.pid}/${e.tid}`;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  // Each thread's busy time (its outermost events), and the events' own
  // time (less the events within them), by name.
  for (const [key, list] of byThread) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    let busy = 0;
    const own = new Map();
    const stack = [];
    const leave = (until) => {
      while (stack.length && stack.at(-1).end <= until) {
        const done = stack.pop();
        own.set(done.name, (own.get(done.name) ?? 0) + done.dur - done.within);
      }
    };
    for (const e of list) {
      leave(e.ts);
      if (stack.length) stack.at(-1).within += e.dur;
      else busy += e.dur;
      stack.push({ name: e.name, end: e.ts + e.dur, dur: e.dur, within: 0 });
    }
    leave(Infinity);
    if (busy < 20000) continue;
    console.log(`  ${names.get(key) ?? key} (process ${key.split('/')[0]}): busy ${(busy / 1000).toFixed(0)} ms; own time:\n${top(own, busy, 6)}`);
  }
  await browser.close();
} else {
  await browser.close();
  for (let i = 0; i < 100 && !fs.existsSync(profileFile); ++i) await new Promise((r) => setTimeout(r, 200));
  // Samples of each thread of every process within the window: how many,
  // and the functions most often at the top of the stack, and on it.
  const profile = JSON.parse(fs.readFileSync(profileFile, 'utf8'));
  const threads = [];
  const walk = (p) => {
    for (const t of p.threads ?? []) threads.push({ t, start: p.meta?.startTime ?? profile.meta.startTime });
    for (const c of p.processes ?? []) walk(c);
  };
  walk(profile);
  // Native frames come unnamed (the profile is not symbolicated), so a
  // thread's work is its processor time (each sample's CPU delta), and
  // its heaviest JavaScript the functions most often on its stack.
  const unit = profile.meta.sampleUnits?.threadCPUDelta;
  const perMs = unit === 'ns' ? 1e6 : unit === 'µs' ? 1e3 : 1;
  for (const { t, start } of threads) {
    const s = t.samples;
    if (!s?.data?.length || s.schema.threadCPUDelta === undefined) continue;
    const { prefix, frame } = t.stackTable.schema;
    const location = t.frameTable.schema.location;
    const name = (k) => t.stringTable[t.frameTable.data[t.stackTable.data[k][frame]][location]];
    const on = new Map();
    let cpu = 0;
    let busy = 0;
    for (const row of s.data) {
      const when = start + row[s.schema.time];
      if (when < given || when > ended) continue;
      const delta = row[s.schema.threadCPUDelta] ?? 0;
      cpu += delta;
      if (!delta) continue;
      busy += 1;
      const seen = new Set();
      for (let k = row[s.schema.stack]; k !== null && k !== undefined; k = t.stackTable.data[k][prefix]) {
        const n = name(k);
        if (!/(\.js|file:|blob:)/.test(n) || seen.has(n)) continue;
        seen.add(n);
        on.set(n, (on.get(n) ?? 0) + 1);
      }
    }
    if (cpu / perMs < 20) continue;
    console.log(`  ${t.processName ?? t.processType ?? ''} ${t.name}: ${(cpu / perMs).toFixed(0)} ms of processor time; ` +
                `JavaScript on its stack:\n${top(on, busy, 6)}`);
  }
}
fs.rmSync(scratch, { recursive: true, force: true });
