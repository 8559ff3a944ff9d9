// Where the conversion runs: in a worker (worker.js) where the browser
// starts one, so that a long conversion never holds up the page; or else
// on the page's own thread, a part at a time. The same calls either way,
// each a promise; the output name and the messages are the page's own
// converter's, since they are wanted at once.
import workerSource from 'decrush-worker-source';
import { lookInto } from './images/index.js';
import { lookIntoFile, lookingHere } from './look-file.js';

/**
 * @typedef {object} Converting
 * @property {number} chunkSize the bytes that one step of the decoder takes
 * @property {(name: string) => { name: string, fits: boolean }} outputName
 * @property {(kind: import('./convert.js').MessageKind) => string} message
 * @property {() => Promise<void>} start a new file begins
 * @property {(bytes: Uint8Array) => Promise<Uint8Array[]>} take the parts of output of the file's next bytes,
 *   which are handed over: the caller must not use them again, and where they are the whole of their buffer
 *   it goes to the worker as it is
 * @property {() => Promise<Uint8Array[]>} finish the parts of output of what is still gathered
 * @property {(bytes: Uint8Array) => Promise<Uint8Array[]>} whole the parts of output of a whole file, in one call
 * @property {(buffer: ArrayBuffer) => void} recycle a part's buffer, its bytes saved, given back to hold a
 *   later part (the part and any view of the buffer are not used again)
 * @property {(bytes: Uint8Array) => Promise<{ found: ReturnType<typeof lookInto>, bytes: Uint8Array }>} lookInto
 *   what the bytes of a file are (images.lookInto, as choices() says), taken over and given back with the answer
 * @property {(file: Blob) => Promise<{ found: ReturnType<typeof lookInto>, bytes: Uint8Array | null }>} lookIntoFile
 *   what a large file is, looked into as it is read (look-file.js); a failed read rejects with { read }
 * @property {() => import('./images/index.js').Choices} choices what the user chose of how files are read, now
 * @property {'worker' | 'page'} where where the conversion runs
 */

// How long a worker may take to start before the page converts on its own.
const startBound = 10000;
// A whole file up to this size converts on the page's thread, in a few
// milliseconds: a trip to the worker and back would take longer.
const onPageUpTo = 1 << 20;

// Buffers given back are sent to the worker this many at most; the
// worker keeps as many as it uses.
const sparesSent = 8;

// BYTES as the whole of a buffer, which can go to a worker as it is.
const alone = (bytes) => (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice());

/**
 * @param {import('./convert.js').Converter} c
 * @param {() => import('./images/index.js').Choices} [choices]
 * @returns {Promise<Converting>}
 */
export async function convertingWith(c, choices = () => ({})) {
  const names = { chunkSize: c.chunkSize, outputName: c.outputName, message: c.message, choices };
  const here = (bytes) => {
    c.start();
    return [...c.convert(bytes), ...c.finish()];
  };
  /** @type {Converting} */
  const onPage = { ...names, where: 'page', start: async () => c.start(), take: async (bytes) => c.convert(bytes),
                   lookInto: async (bytes) => ({ found: lookInto(bytes, choices()), bytes }),
                   lookIntoFile: (file) => lookIntoFile(file, lookingHere(choices())),
                   finish: async () => c.finish(), whole: async (bytes) => here(bytes),
                   recycle: (buffer) => c.recycle(buffer) };
  let worker;
  const url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
  try {
    worker = new Worker(url);
  } catch {
    URL.revokeObjectURL(url);
    return onPage;
  }
  // Calls are answered in the order they were made.
  const answers = [];
  worker.onmessage = ({ data }) => {
    const answer = answers.shift();
    if (data.error) answer.reject(new Error(`the conversion's worker failed: ${data.error}`));
    else answer.resolve(data);
  };
  worker.onerror = (e) => {
    e.preventDefault();
    for (const a of answers.splice(0)) a.reject(new Error(`the conversion's worker failed: ${e.message}`));
  };
  // Buffers given back go over with the next call, to hold its parts.
  /** @type {ArrayBuffer[]} */
  let spare = [];
  const call = (message, transfer = []) => new Promise((resolve, reject) => {
    answers.push({ resolve, reject });
    worker.postMessage({ ...message, spare }, [...transfer, ...spare]);
    spare = [];
  });
  /** @param {Uint8Array} bytes */
  const lookInWorker = (bytes) => {
    const own = alone(bytes);
    return call({ call: 'look', bytes: own, choices: choices() }, [own.buffer]);
  };
  let timer;
  const started = await Promise.race([
    call({ call: 'start' }).then(() => true, () => false),
    new Promise((resolve) => { timer = setTimeout(() => resolve(false), startBound); }),
  ]);
  clearTimeout(timer);
  URL.revokeObjectURL(url);
  if (!started) {
    worker.terminate();
    return onPage;
  }
  return {
    ...names,
    where: 'worker',
    start: () => call({ call: 'start' }).then(() => {}),
    take: (bytes) => {
      const own = alone(bytes);
      return call({ call: 'convert', bytes: own }, [own.buffer]).then((d) => d.parts);
    },
    lookInto: lookInWorker,
    // The page reads the slices, the worker reads the tape in them.
    lookIntoFile: (file) => lookIntoFile(file, {
      start: (head, total) => {
        const own = alone(head);
        return call({ call: 'stream-start', head: own, total, choices: choices() }, [own.buffer]).then((d) => d.from);
      },
      feed: (piece) => {
        const own = alone(piece);
        // A failure is the worker's, and is told by the end's answer.
        call({ call: 'stream-feed', bytes: own }, [own.buffer]).catch(() => {});
      },
      end: () => call({ call: 'stream-end' }).then((d) => d.image),
      whole: lookInWorker,
    }),
    finish: () => call({ call: 'finish' }).then((d) => d.parts),
    whole: async (bytes) => {
      if (bytes.length <= onPageUpTo) return here(bytes);
      const own = bytes.slice();
      return call({ call: 'whole', bytes: own }, [own.buffer]).then((d) => d.parts);
    },
    recycle: (buffer) => {
      if (spare.length < sparesSent) spare.push(buffer);
    },
  };
}
