// What a large file is, looked into as it is read: a WAV recording's
// samples are read by slices, as the page reads a large file, and each
// slice goes to the reading of its pulses as it comes, so that reading
// the file and reading the tape overlap; anything else is read whole,
// then looked into.
import { lookInto, wavStream } from './images/index.js';
import { slicesOf } from './slices.js';

/**
 * Where a file's bytes are looked into: on this thread (lookingHere), or
 * in the conversion's worker.
 * @typedef {object} Looker
 * @property {(head: Uint8Array, total: number) => Promise<number>} start the first bytes HEAD of a file of
 *   TOTAL bytes: the byte that a WAV's samples begin at, to be given as they come, or -1 where the file is to be
 *   read whole
 * @property {(piece: Uint8Array) => void} feed the next bytes, taken over
 * @property {() => Promise<object>} end the recording's image
 * @property {(bytes: Uint8Array) => Promise<{ found: ReturnType<typeof lookInto>, bytes: Uint8Array }>} whole
 *   what a file read whole is, its bytes given back
 */

/**
 * FILE looked into by LOOKER: what it is, and its bytes where it was read
 * whole (null where its slices went as they came). A failed or short
 * read throws { read }.
 * @param {Blob} file
 * @param {Looker} looker
 * @returns {Promise<{ found: ReturnType<typeof lookInto>, bytes: Uint8Array | null }>}
 */
export async function lookIntoFile(file, looker) {
  const read = (from, to) => file.slice(from, to).arrayBuffer().then((b) => {
    if (b.byteLength !== to - from) throw { read: new Error(`${b.byteLength} of ${to - from} bytes`) };
    return new Uint8Array(b);
  }, (error) => { throw { read: error }; });
  const head = await read(0, Math.min(file.size, 1 << 16));
  const from = await looker.start(head, file.size);
  if (from < 0) return looker.whole(file.size <= head.length ? head : await read(0, file.size));
  for await (const piece of slicesOf(file, from)) looker.feed(piece);
  return { found: { image: await looker.end() }, bytes: null };
}

/**
 * A looker on this thread, reading as CHOICES say.
 * @param {import('./images/index.js').Choices} choices
 * @returns {Looker}
 */
export function lookingHere(choices) {
  let stream = null;
  return {
    start: async (head, total) => {
      stream = wavStream(head, total, choices);
      return stream ? stream.from : -1;
    },
    feed: (piece) => stream.feed(piece),
    end: async () => stream.end(),
    whole: async (bytes) => ({ found: lookInto(bytes, choices), bytes }),
  };
}
