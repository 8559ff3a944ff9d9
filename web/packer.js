// Where outputs are packed for the zip: in a few workers (zip-worker.js)
// where the browser starts them, each output given to the one with the
// fewest bytes waiting; or else on the page's own thread, each deflated
// output at its end, being the output of less than 2 MiB.
import zipWorkerSource from 'decrush-zip-worker-source';
import { packing } from './zip.js';

/**
 * The packing of one output. add() takes the part over (the only view of
 * its buffer): the buffer goes to a worker, and the caller must not use it
 * again. A stored output's buffers are given back, through the job's
 * GIVEBACK, once their CRC is taken.
 * @typedef {object} Job
 * @property {(part: Uint8Array) => void} add
 * @property {() => Promise<import('./zip.js').Packed>} done
 * @property {() => void} cancel
 */

/**
 * @typedef {object} Packer
 * @property {(method: import('./zip.js').Method, giveBack: (buffer: ArrayBuffer) => void) => Job} job
 */

/** @returns {Packer} */
const onPage = () => ({
  job(method, giveBack) {
    const p = packing(method);
    return {
      add: (part) => {
        p.add(part);
        if (method === 'stored') giveBack(part.buffer);
      },
      done: async () => p.done(),
      cancel() {},
    };
  },
});

// The parts of an output sent to a worker in one message, at least.
const messageBytes = 1 << 20;

// Two threads are the page's and the conversion's; a few more pack, as
// many as the machine has cores for, up to four.
const threads = () => Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 2));

/** @returns {Packer} */
export function packer() {
  const url = URL.createObjectURL(new Blob([zipWorkerSource], { type: 'text/javascript' }));
  const workers = [];
  try {
    for (let i = threads(); i > 0; --i) workers.push(new Worker(url));
  } catch {
    for (const w of workers) w.terminate();
    URL.revokeObjectURL(url);
    return onPage();
  }
  // A worker that fails hands its work, and all later work, to the page.
  let failed = false;
  const waiting = new Map();
  const load = new Map(workers.map((w) => [w, 0]));
  /** @type {Map<number, (buffer: ArrayBuffer) => void>} */
  const givers = new Map();
  for (const w of workers) {
    w.onmessage = ({ data }) => {
      if (data.returned) {
        for (const buffer of data.returned) givers.get(data.job)?.(buffer);
        return;
      }
      givers.delete(data.job);
      const job = waiting.get(data.job);
      waiting.delete(data.job);
      load.set(w, load.get(w) - job.bytes);
      job.resolve(data.packed);
    };
    w.onerror = (e) => {
      e.preventDefault();
      failed = true;
      for (const job of waiting.values()) job.reject(new Error(`the zip's worker failed: ${e.message}`));
      waiting.clear();
    };
  }
  let jobs = 0;
  const fallback = onPage();
  return {
    job(method, giveBack) {
      if (failed) return fallback.job(method, giveBack);
      const id = ++jobs;
      givers.set(id, giveBack);
      const w = workers.reduce((a, b) => (load.get(b) < load.get(a) ? b : a));
      const job = { bytes: 0, resolve: null, reject: null };
      // Parts are held until there are enough to be worth a message: a
      // small output goes over in one, with its end.
      let held = [];
      let heldBytes = 0;
      const send = (call) => {
        w.postMessage({ call, job: id, method, parts: held }, held.map((p) => p.buffer));
        held = [];
        heldBytes = 0;
      };
      return {
        add(part) {
          held.push(part);
          heldBytes += part.length;
          job.bytes += part.length;
          load.set(w, load.get(w) + part.length);
          if (heldBytes >= messageBytes) send('add');
        },
        done: () => new Promise((resolve, reject) => {
          if (failed) {
            reject(new Error('the zip\'s worker failed'));
            return;
          }
          Object.assign(job, { resolve, reject });
          waiting.set(id, job);
          send('done');
        }),
        cancel() {
          givers.delete(id);
          load.set(w, load.get(w) - job.bytes);
          held = [];
          w.postMessage({ call: 'cancel', job: id });
        },
      };
    },
  };
}
