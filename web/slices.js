// A large file read by slices: several asked for at once, which the
// browser reads in parallel, faster than one stream.
const sliceSize = 4 << 20;
const slicesInFlight = 3;

/**
 * The slices of FILE from byte FROM, in order. A failed read, or one that
 * brings fewer bytes than asked (a file cut while it is read), throws
 * { read: error }. Each read is asked for ahead: its failure is met when
 * it is awaited, and does not count as unhandled before then.
 * @param {Blob} file
 * @param {number} [from]
 * @returns {AsyncGenerator<Uint8Array>}
 */
export async function* slicesOf(file, from = 0) {
  const size = file.size;
  let asked = from;
  /** @type {Promise<Uint8Array>[]} */
  const reads = [];
  const askMore = () => {
    for (; asked < size && reads.length < slicesInFlight; asked += sliceSize) {
      const length = Math.min(sliceSize, size - asked);
      const next = file.slice(asked, asked + length).arrayBuffer().then((b) => {
        if (b.byteLength !== length) throw { read: new Error(`${b.byteLength} of ${length} bytes`) };
        return new Uint8Array(b);
      }, (error) => { throw { read: error }; });
      next.catch(() => {});
      reads.push(next);
    }
  };
  askMore();
  while (reads.length) {
    const bytes = await reads.shift();
    askMore();
    yield bytes;
  }
}
