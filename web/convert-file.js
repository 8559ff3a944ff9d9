// One file's conversion, the same in both routes: read, converted by the
// program's decoder part by part, and written to a sink, with its failures
// told as the program tells them.
import { breathe } from './batch.js';

// A conversion lets the page draw its progress and answer at least this
// often, in ms.
const slice = 40;
const previewLines = 20;
const text = new TextDecoder();

// The streams being read: held here until their end, since Chromium lets
// a Blob's stream go with the last reference to it, and a BYOB read of a
// stream that has gone never settles.
const streamsBeingRead = new Set();

// Reads FILE as a stream and converts it, giving each part of its output
// to WRITE in order; returns its first lines. A failed read, or one that
// ends before the file's size (a file cut while it is read), throws
// { read: error }, a failed WRITE what it threw. Where the browser can,
// the file is read into two buffers in turn (the next read asked for
// while this one's bytes convert), so that reading leaves no garbage
// the size of the file behind.
/** @param {import('./conversion.js').Converting} c */
async function convertFile(c, file, write, onProgress) {
  if (file instanceof Uint8Array) return convertBytes(c, file, write);
  await c.start();
  const readSize = 1 << 20;
  const stream = file.stream();
  streamsBeingRead.add(stream);
  let reader;
  let spare = null;
  try {
    reader = stream.getReader({ mode: 'byob' });
    spare = [new Uint8Array(readSize), new Uint8Array(readSize)];
  } catch {
    reader = stream.getReader();
  }
  reader.closed.catch(() => {});
  let turn = 0;
  // Each read is asked for ahead, while the bytes before it convert and
  // are written: its failure is handled when it is awaited, and must not
  // count as unhandled before then.
  const reading = () => {
    const asked = spare ? reader.read(spare[turn]) : reader.read();
    const read = asked.catch((error) => { throw { read: error }; });
    read.catch(() => {});
    return read;
  };
  let next = reading();
  let preview = null;
  let read = 0;
  let breathed = performance.now();
  const give = async (part) => {
    if (preview === null)
      preview = text.decode(part.subarray(0, 8192)).split('\r\n').slice(0, previewLines).join('\n');
    await write(part);
  };
  try {
    for (;;) {
      const { done, value } = await next;
      if (done) break;
      if (spare) {
        // The buffer comes back with the bytes; the other one is read into next.
        spare[turn] = new Uint8Array(value.buffer);
        turn = 1 - turn;
      }
      next = reading();
      for (const part of await c.convert(value)) await give(part);
      read += value.length;
      if (performance.now() - breathed > slice) {
        onProgress(read);
        await breathe();
        breathed = performance.now();
      }
    }
    if (read !== file.size) throw { read: new Error(`${read} of ${file.size} bytes`) };
    for (const part of await c.finish()) await give(part);
  } finally {
    reader.releaseLock();
    streamsBeingRead.delete(stream);
  }
  return preview ?? '';
}

export const sizeOf = (source) => (source instanceof Uint8Array ? source.length : source.size);

// The same for BYTES already read: a small file, or a file's data inside
// an image.
/** @param {import('./conversion.js').Converting} c */
async function convertBytes(c, bytes, write) {
  let preview = null;
  for (const part of await c.whole(bytes)) {
    if (preview === null)
      preview = text.decode(part.subarray(0, 8192)).split('\r\n').slice(0, previewLines).join('\n');
    await write(part);
  }
  return preview ?? '';
}

// One file's step, the same in both routes: the output name formed from
// UNIT's name and placed by PLACE (a name to its path), refused when too
// long to open; a sink for it from OPEN(path, name), which may instead
// refuse it with the name of a message ('overwrite', 'output'); UNIT's
// file converted into the sink part by part, a failed read told as
// "can't read input file" and a failed write or close ({ write }) as
// "can't write output file", the sink aborted; and the sizes and first
// lines on ROW. Returns { path, name, size } once the sink is closed,
// or null when ROW says what failed.
/**
 * Where an output goes, part by part.
 * @typedef {object} Sink
 * @property {(part: Uint8Array) => (void | Promise<void>)} write
 * @property {() => (void | Promise<void>)} close
 * @property {() => (void | Promise<void>)} abort
 *
 * @param {import('./conversion.js').Converting} c
 * @param {(path: string, name: string) => Promise<import('./convert.js').MessageKind | Sink>
 *         | import('./convert.js').MessageKind | Sink} open
 */
export async function convertUnit(c, rows, row, unit, place, open, onProgress) {
  const named = c.outputName(unit.name);
  const path = place(named.name);
  /** @param {import('./convert.js').MessageKind} kind */
  const fail = (kind, name) => {
    row.failed(c.message(kind), name);
    row.settle();
    return null;
  };
  if (!named.fits) return fail('output', path);
  row.becomes(path);
  const sink = await open(path, named.name);
  if (typeof sink === 'string') return fail(sink, path);
  let size = 0;
  let preview;
  try {
    preview = await convertFile(c, unit.file, async (part) => {
      size += part.length;
      await sink.write(part);
    }, onProgress);
    await sink.close();
  } catch (e) {
    await sink.abort();
    if (e && e.read) return fail('read', unit.shown);
    if (e && e.write) return fail('write', path);
    throw e;
  }
  if (rows.roomForFull()) {
    row.sizes(sizeOf(unit.file), size);
    if (size) row.preview(preview, path);
  }
  return { path, name: named.name, size };
}
