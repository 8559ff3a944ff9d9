// One zip of the outputs, each under its path relative to what was given
// (never absolute, never above it), written a piece at a time so that the
// page does not freeze on large ones.
import { Zip, ZipDeflate, ZipPassThrough } from 'fflate';

// An output of this size or more is stored, not deflated: deflating it
// would take longer than converting it, and sources deflate by only
// about half.
const storedFrom = 4 * 2 ** 20;

// The kinds of entry, in one place, which a test reaches through the page.
export const zipKinds = { ZipDeflate, ZipPassThrough };

const sizeOf = (output) => (output.parts ? output.parts.reduce((sum, p) => sum + p.length, 0) : output.blob.size);

// OUTPUTS: [entry, output] pairs, the entry's name relative and safe
// (names.entryOf), an output its parts or, once made, its blob.
// BREATHE lets the page draw between pieces. A Blob of the zip.
function zipOf(outputs, breathe) {
  return new Promise((resolve, reject) => {
    const pieces = [];
    const zip = new Zip((error, data, final) => {
      if (error) reject(error);
      pieces.push(data);
      if (final) resolve(new Blob(pieces, { type: 'application/zip' }));
    });
    (async () => {
      for (const [name, output] of outputs) {
        const entry = sizeOf(output) >= storedFrom ? new zipKinds.ZipPassThrough(name)
          : new zipKinds.ZipDeflate(name, { level: 6 });
        zip.add(entry);
        for await (const piece of piecesOf(output)) {
          entry.push(piece, false);
          await breathe();
        }
        entry.push(new Uint8Array(), true);
      }
      zip.end();
    })().catch(reject);
  });
}

async function* piecesOf(output) {
  // A click on a download while the zip is made moves the parts into
  // the download's file; the zip keeps reading the ones it took.
  if (output.parts) {
    yield* output.parts.slice();
    return;
  }
  const reader = output.blob.stream().getReader();
  for (let r = await reader.read(); !r.done; r = await reader.read()) yield r.value;
}

export { zipOf };
