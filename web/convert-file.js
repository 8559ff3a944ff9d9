// One file's conversion, the same in both routes: read, converted by the
// program's decoder part by part, and written to a sink, with its failures
// told as the program tells them.
import { breathe } from './batch.js';
import { slicesOf } from './slices.js';

// A conversion lets the page draw its progress and answer at least this
// often, in ms.
const breatheEvery = 40;
const previewLines = 20;
const text = new TextDecoder();

// Reads FILE by slices and converts it, giving each part of its output to
// WRITE in order; returns its first lines. The next slices are read, and
// the one before converts, while a slice's output is written. A failed
// read, or one that brings fewer bytes than asked (a file cut while it is
// read), throws { read: error }, a failed WRITE what it threw.
/** @param {import('./conversion.js').Converting} c */
async function convertFile(c, file, write, onProgress) {
  if (file instanceof Uint8Array) return convertBytes(c, file, write);
  await c.start();
  // Each conversion is asked for ahead: its failure is handled when it is
  // awaited, and must not count as unhandled before then.
  const ahead = (promise) => {
    promise.catch(() => {});
    return promise;
  };
  /** @type {Promise<Uint8Array[]>[]} */
  const converting = [];
  let preview = null;
  let read = 0;
  let breathed = performance.now();
  const give = async (parts) => {
    for (const part of await parts) {
      if (preview === null)
        preview = text.decode(part.subarray(0, 8192)).split('\r\n').slice(0, previewLines).join('\n');
      await write(part);
    }
  };
  for await (const bytes of slicesOf(file)) {
    read += bytes.length;
    converting.push(ahead(c.take(bytes)));
    if (converting.length > 1) await give(converting.shift());
    if (performance.now() - breathed > breatheEvery) {
      onProgress(read);
      await breathe();
      breathed = performance.now();
    }
  }
  while (converting.length) await give(converting.shift());
  await give(c.finish());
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
