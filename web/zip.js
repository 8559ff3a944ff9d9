// The zip of a batch's outputs, in two steps: each output packed as it is
// converted (its CRC-32, and its bytes deflated or, for a large one,
// stored), where a worker can do it; then, once the batch's names are
// settled, the zip laid out around the packed outputs (a stored one's
// Blob, a deflated one's bytes), which are never copied again. Zip64 where the sizes, the offsets or the count
// need it.
import { deflateSync } from 'fflate';
import { crc32 } from './crc32.js';

// An input of this size or more has its output stored, not deflated:
// deflating it would take longer than converting it, and sources deflate
// by only about a quarter. Smaller ones deflate at level 1, which keeps
// pace with the reading of many files: level 6 makes a zip an eighth
// smaller at less than half the speed.
export const storedFrom = 2 * 2 ** 20;
const level = 1;
// The pieces of the zip made one Blob at a time.
const groupOf = 1000;

/**
 * How an output goes into the zip.
 * @typedef {'stored' | 'deflated'} Method
 *
 * An output packed: its CRC-32 and size, and for a deflated one its
 * deflated bytes (a stored one's are its own Blob). Bytes, not a Blob:
 * a worker makes a Blob of its own no quicker than some thousand a
 * second, and the zip makes one of many outputs at once.
 * @typedef {object} Packed
 * @property {number} crc
 * @property {number} size
 * @property {Uint8Array} [deflated]
 * @property {number} [deflatedSize]
 */

/**
 * The packing of one output, part by part, on whatever thread calls it.
 * @param {Method} method
 */
export function packing(method) {
  let crc = 0;
  let size = 0;
  // A deflated output's parts are kept and deflated at once at its end:
  // its input is under storedFrom, and fflate's streaming deflater takes
  // some milliseconds to end each output, its whole window flushed.
  /** @type {Uint8Array[]} */
  const parts = [];
  return {
    /** @param {Uint8Array} part */
    add(part) {
      crc = crc32(part, crc);
      size += part.length;
      if (method === 'deflated') parts.push(part);
    },
    /** @returns {Packed} */
    done() {
      if (method !== 'deflated') return { crc, size };
      const whole = parts.length === 1 ? parts[0] : concat(...parts);
      let deflated = deflateSync(whole, { level });
      // Bytes of their own, the size they are, to be handed over whole.
      if (deflated.byteLength !== deflated.buffer.byteLength) deflated = deflated.slice();
      return { crc, size, deflated, deflatedSize: deflated.length };
    },
  };
}

/**
 * An entry of the zip: its name, relative and safe (names.entryOf), and
 * its output packed, with the output's own Blob for a stored one.
 * @typedef {object} Entry
 * @property {string} name
 * @property {Packed} packed
 * @property {Blob} [blob]
 */

const utf8 = new TextEncoder();
const over32 = 0xffffffff;

// The date and time of an entry, as MS-DOS has them.
function dosTime(date) {
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    day: (Math.max(date.getFullYear() - 1980, 0) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

// Little-endian fields into a buffer: each [width in bytes, value].
function fields(list, tail = new Uint8Array(0)) {
  const length = list.reduce((sum, [w]) => sum + w, 0);
  const bytes = new Uint8Array(length + tail.length);
  const view = new DataView(bytes.buffer);
  let at = 0;
  for (const [w, v] of list) {
    if (w === 2) view.setUint16(at, v, true);
    else if (w === 4) view.setUint32(at, v, true);
    else view.setBigUint64(at, BigInt(v), true);
    at += w;
  }
  bytes.set(tail, at);
  return bytes;
}

/**
 * The zip of ENTRIES, dated DATE, awaiting PAUSE between entries, so that
 * a caller on the page's thread may let it draw.
 * @param {Entry[]} entries
 * @param {Date} [date]
 * @param {() => Promise<void>} [pause]
 * @returns {Promise<Blob>}
 */
export async function zipOf(entries, date = new Date(), pause = async () => {}) {
  const { time, day } = dosTime(date);
  /** @type {BlobPart[]} */
  const pieces = [];
  /** @type {Uint8Array[]} */
  const central = [];
  let offset = 0;
  for (const { name, packed, blob } of entries) {
    await pause();
    const stored = !packed.deflated;
    const data = stored ? blob : packed.deflated;
    if (!data) throw new Error(`the stored output ${name} has no blob`);
    const method = stored ? 0 : 8;
    const packedSize = stored ? packed.size : packed.deflatedSize;
    const nameBytes = utf8.encode(name);
    // A size over 32 bits is given in the Zip64 field of the local header
    // too, as readers of a stream need it there.
    const large = packed.size >= over32 || packedSize >= over32;
    const local = fields([[4, 0x04034b50], [2, large ? 45 : 20], [2, 0x0800], [2, method], [2, time], [2, day],
                          [4, packed.crc], [4, large ? over32 : packedSize], [4, large ? over32 : packed.size],
                          [2, nameBytes.length], [2, large ? 20 : 0]],
                         large ? concat(nameBytes, fields([[2, 1], [2, 16], [8, packed.size], [8, packedSize]])) : nameBytes);
    pieces.push(local, data);
    const far = offset >= over32;
    const extra = [];
    if (large) extra.push([8, packed.size], [8, packedSize]);
    if (far) extra.push([8, offset]);
    const extraBytes = extra.length ? fields([[2, 1], [2, extra.length * 8], ...extra]) : new Uint8Array(0);
    central.push(fields([[4, 0x02014b50], [2, 45], [2, large || far ? 45 : 20], [2, 0x0800], [2, method],
                         [2, time], [2, day], [4, packed.crc], [4, large ? over32 : packedSize],
                         [4, large ? over32 : packed.size], [2, nameBytes.length], [2, extraBytes.length],
                         [2, 0], [2, 0], [2, 0], [4, 0], [4, far ? over32 : offset]],
                        concat(nameBytes, extraBytes)));
    offset += local.length + packedSize;
  }
  const centralSize = central.reduce((sum, c) => sum + c.length, 0);
  const count = entries.length;
  pieces.push(...central);
  if (count >= 0xffff || offset >= over32 || centralSize >= over32) {
    pieces.push(fields([[4, 0x06064b50], [8, 44], [2, 45], [2, 45], [4, 0], [4, 0], [8, count], [8, count],
                        [8, centralSize], [8, offset]]),
                fields([[4, 0x07064b50], [4, 0], [8, offset + centralSize], [4, 1]]));
  }
  pieces.push(fields([[4, 0x06054b50], [2, 0], [2, 0], [2, Math.min(count, 0xffff)], [2, Math.min(count, 0xffff)],
                      [4, Math.min(centralSize, over32)], [4, Math.min(offset, over32)], [2, 0]]));
  // Made a thousand pieces at a time: one Blob of every piece of 10,000
  // outputs holds the thread for half a second.
  const groups = [];
  for (let at = 0; at < pieces.length; at += groupOf) {
    await pause();
    groups.push(new Blob(pieces.slice(at, at + groupOf)));
  }
  return new Blob(groups, { type: 'application/zip' });
}

/** @param {Uint8Array[]} arrays */
function concat(...arrays) {
  const bytes = new Uint8Array(arrays.reduce((sum, a) => sum + a.length, 0));
  let at = 0;
  for (const a of arrays) {
    bytes.set(a, at);
    at += a.length;
  }
  return bytes;
}
