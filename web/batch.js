// The screen of a run: its progress, its status, its rows, Stop, and the
// queue that runs one batch after another, never interleaved, since they
// share the decoder's buffers.
import * as names from './names.js';
import * as show from './show.js';

const $ = (id) => document.getElementById(id);
const progressBox = $('progress-box');
export const progress = /** @type {HTMLProgressElement} */ ($('progress'));
export const progressLabel = $('progress-label');
const status = $('status');
export const zipBox = $('zip');
export const zipLink = /** @type {HTMLAnchorElement} */ ($('zip-link'));
const stopButton = /** @type {HTMLButtonElement} */ ($('stop'));
const results = $('results');
const earlier = $('earlier');

// The rows shown in full in one batch; past them, files that convert
// with nothing to tell are counted in a summary line.
const fullRows = Number(new URLSearchParams(location.search).get('full-rows')) || 200;

// The blob URLs of the batches on screen, let go with them.
export const links = [];
let runs = 0;
let queue = Promise.resolve();
let waitingBatches = 0;
// Batches given and not yet ended, and whether the one beginning waited
// for another: the page started it, not the user, so the earlier one's
// rows and status stay on screen below it.
let unended = 0;
let beginsAfterAnother = false;

// Lets the page draw and answer between pieces of work. A message, not a
// timer, which the browser would hold back after a few in a row.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()();
export const breathe = () => new Promise((resolve) => {
  waiting.push(resolve);
  channel.port2.postMessage(0);
});

// A step to await between many small pieces of work: it breathes once
// EVERY ms have passed since it last did, so that no task runs long.
export function breather(every = 40) {
  let last = performance.now();
  return async () => {
    if (performance.now() - last < every) return;
    await breathe();
    last = performance.now();
  };
}

function clearScreen() {
  results.replaceChildren();
  zipBox.hidden = true;
  status.textContent = '';
}

// Every batch on screen gone, as the user starts another.
function clear() {
  for (const href of links) URL.revokeObjectURL(href);
  links.length = 0;
  earlier.replaceChildren();
  clearScreen();
}

// The batch on screen set aside, its status, zip and rows a section of
// their own above those set aside before it.
function setAside() {
  const section = document.createElement('section');
  section.className = 'earlier';
  const heading = document.createElement('h2');
  heading.textContent = 'Earlier batch';
  const said = document.createElement('p');
  said.textContent = status.textContent;
  section.append(heading, said);
  if (!zipBox.hidden) {
    const zip = /** @type {HTMLElement} */ (zipBox.cloneNode(true));
    zip.removeAttribute('id');
    zip.querySelector('a').removeAttribute('id');
    section.append(zip);
  }
  const list = document.createElement('ol');
  list.className = 'rows';
  list.append(...results.childNodes);
  section.append(list);
  earlier.prepend(section);
  clearScreen();
}

// Whether the user asked the run to stop: it does so between files, so
// that no file is left half-converted or half-written.
let stopAsked = false;
export const stopWasAsked = () => stopAsked;
stopButton.addEventListener('click', () => {
  stopAsked = true;
  stopButton.disabled = true;
  progressLabel.textContent = 'Stopping after this file';
});

// The status of a run that stopped after TAKEN of TOTAL files.
export const stopped = (taken, total, where = '') =>
  `Stopped after ${taken.toLocaleString('en')} of ${counted(total, 'file')}${where}.`;

export function begin(total) {
  if (beginsAfterAnother) setAside();
  else clear();
  stopAsked = false;
  stopButton.disabled = false;
  fileStarts.length = 0;
  document.body.dataset.state = 'converting';
  progress.value = 0;
  progressBox.hidden = false;
  return { started: performance.now(), total: total || 1, done: 0, converted: /** @type {number | undefined} */ (undefined) };
}

// The times that the benchmark reads: from the batch given to its last
// file converted (convertedMs), and to its outputs ready to save
// (readyMs: the zip made, the status said).
export function converted(batch) {
  batch.converted = performance.now() - batch.started;
}

export function end(batch, said) {
  const ready = performance.now() - batch.started;
  document.body.dataset.convertedMs = String(batch.converted ?? ready);
  document.body.dataset.readyMs = String(ready);
  progressBox.hidden = true;
  status.textContent = said;
  document.body.dataset.state = 'done';
  document.body.dataset.runs = String(++runs);
}

export const counted = (n, what) => `${n.toLocaleString('en')} ${what}${n === 1 ? '' : 's'}`;

// The status line: what can be saved of how many files, and what failed.
export function summary(saved, total, failed, where = '') {
  return `Converted ${saved.toLocaleString('en')} of ${counted(total, 'file')}${where}` +
         (failed ? `; ${failed.toLocaleString('en')} could not be converted.` : '.');
}

// When each file of the batch began, for the benchmark's time per file.
export const fileStarts = [];

// Says which file is being converted, and what is waiting.
export function converting(path) {
  fileStarts.push(performance.now());
  progressLabel.textContent = `Converting ${names.visible(path)}` +
    (waitingBatches ? ` (${counted(waitingBatches, 'more batch')} waiting)` : '');
}

// The row of an item that failed before it could be converted: a file
// that could not be read, a folder that could not be listed.
/** @param {import('./conversion.js').Converting} c */
export function failedItem(rows, c, item) {
  const row = rows.row(item.path);
  row.failed(c.message(item.error), item.path);
  row.settle();
}

// Notes on both rows of two outputs of one name, the later replacing the
// earlier, as on the command line.
export function replaced(earlier, later) {
  earlier.row.removeDownload();
  earlier.row.note('Replaced by the output of ', { name: later.path },
                   ', a later file with the same output name.');
  later.row.note('Replaces the output of ', { name: earlier.path },
                 ', an earlier file with the same output name.');
}

// The rows of a new batch, which say where the outputs of those summarised
// are.
export const rowsOf = (whereOutputsAre) => show.batch(results, fullRows, whereOutputsAre);

// Batches are converted one after another; one given while another runs
// waits, and the progress line says so.
export function enqueue(work) {
  const busy = unended > 0;
  ++unended;
  if (busy) {
    ++waitingBatches;
    progressLabel.textContent += ` (${counted(waitingBatches, 'more batch')} waiting)`;
  }
  queue = queue.then(() => {
    if (busy) --waitingBatches;
    beginsAfterAnother = busy;
    return work();
  }).catch((e) => {
    status.textContent = `Something went wrong: ${e}`;
    progressBox.hidden = true;
    document.body.dataset.state = 'failed';
    document.body.dataset.runs = String(++runs);
  }).finally(() => {
    --unended;
  });
  return queue;
}
