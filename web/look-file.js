// What a large file is, looked into as it is read: a WAV recording's
// samples read as its slices come, the reading overlapped with the
// reading of its pulses; anything else read whole, then looked into.
import { lookInto, wavStream } from './images/index.js';

// Slices read at once, and their size, as the page reads a large file.
const slice = 4 << 20;
const inFlight = 3;

/**
 * FILE looked into, read as CHOICES say: what it is, and its bytes where
 * it was read whole (null where its slices were taken as they came). A
 * failed or short read throws { read }.
 * @param {Blob} file
 * @param {import('./images/index.js').Choices} choices
 * @returns {Promise<{ found: ReturnType<typeof lookInto>, bytes: Uint8Array | null }>}
 */
export async function lookIntoFile(file, choices) {
  const read = (from, to) => file.slice(from, to).arrayBuffer().then((b) => {
    if (b.byteLength !== to - from) throw new Error(`${b.byteLength} of ${to - from} bytes`);
    return new Uint8Array(b);
  }, (error) => { throw error; });
  try {
    const head = await read(0, Math.min(file.size, 1 << 16));
    const stream = wavStream(head, file.size, choices);
    if (!stream) {
      const bytes = file.size <= head.length ? head : await read(0, file.size);
      return { found: lookInto(bytes, choices), bytes };
    }
    /** @type {Promise<Uint8Array>[]} */
    const reads = [];
    let at = stream.from;
    const ask = () => {
      for (; at < file.size && reads.length < inFlight; at += slice) {
        const next = read(at, Math.min(file.size, at + slice));
        // Its failure is met when it is awaited; one asked ahead must not
        // go unheard meanwhile.
        next.catch(() => {});
        reads.push(next);
      }
    };
    ask();
    while (reads.length) {
      const piece = await reads.shift();
      ask();
      stream.feed(piece);
    }
    return { found: { image: stream.end() }, bytes: null };
  } catch (error) {
    throw { read: error };
  }
}
