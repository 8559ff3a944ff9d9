// The converter: the program's own decoder and output-name rule
// (decrush.js, built to WebAssembly), behind a few calls, so that nothing
// else on the page touches its memory.
//
//   const c = await load();
//   c.outputName('PROG.GEN')  -> { name: 'PROG.ASM', fits: true }; fits is false
//                                for a name too long to open, as the program has it
//   c.message('read')         -> the program's message that a name and "'" follow:
//                                input, output, overwrite, read or write
//   c.start()                 a new file begins
//   c.convert(bytes)          -> the conversion of the file's next bytes, as
//                                parts (Uint8Array copies), any length in;
//                                bytes are gathered into whole chunks first
//   c.finish()                -> the conversion of what is still gathered
//   c.recycle(buffer)         a part's buffer given back, its bytes saved, to
//                                hold a later part
//   c.chunkSize               the bytes that one step of the decoder takes
/**
 * The kinds of the program's messages that a name and "'" follow.
 * @typedef {'input' | 'output' | 'overwrite' | 'read' | 'write'} MessageKind
 *
 * The decoder behind the calls that the page makes.
 * @typedef {object} Converter
 * @property {number} chunkSize the bytes that one step of the decoder takes
 * @property {(name: string) => { name: string, fits: boolean }} outputName
 * @property {(kind: MessageKind) => string} message
 * @property {() => void} start
 * @property {(bytes: Uint8Array) => Uint8Array[]} convert parts, each the only view of its buffer, which
 *   may be longer than the part
 * @property {() => Uint8Array[]} finish
 * @property {(buffer: ArrayBuffer) => void} recycle
 */

const utf8 = new TextEncoder();
const text = new TextDecoder();

function wasmBinary() {
  // decrush-wasm.js holds the WebAssembly as base64: a page from file://
  // may fetch nothing, and the policy allows no fetch anyway.
  const raw = atob(decrushWasmBase64);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// Parts from this size on are held in buffers that are used again; at
// most this many buffers are kept for them.
const pooledFrom = 1 << 19;
const sparesKept = 8;

/** @returns {Promise<Converter>} */
async function load() {
  const m = await createDecrush({ wasmBinary: wasmBinary() });
  const chunkSize = m._decrush_chunk_size();
  const input = m._decrush_input();
  const output = m._decrush_output();
  const said = () => {
    const at = m._decrush_text();
    return text.decode(m.HEAPU8.subarray(at, at + m._decrush_text_length()));
  };
  // The bytes of the file gathered in the decoder's input, not yet
  // converted: the decoder is called for whole chunks, a few large calls
  // rather than many small ones.
  let held = 0;
  // A large part goes into a buffer given back by recycle() where one is
  // large enough: a large file then takes a few buffers in all rather
  // than one a chunk, each a fresh allocation to fault in and, in
  // Firefox, memory held until it is collected.
  /** @type {ArrayBuffer[]} */
  const spares = [];
  const spare = (n) => {
    const at = spares.findIndex((b) => b.byteLength >= n);
    return at < 0 ? new ArrayBuffer(Math.ceil(n / chunkSize + 1) * chunkSize) : spares.splice(at, 1)[0];
  };
  const step = () => {
    const n = m._decrush_convert(held);
    held = 0;
    // set() copies at memory speed; slice() of a view into the decoder's
    // memory is several times slower.
    const part = new Uint8Array(n >= pooledFrom ? spare(n) : new ArrayBuffer(n), 0, n);
    part.set(m.HEAPU8.subarray(output, output + n));
    return part;
  };
  return {
    chunkSize,
    outputName(name) {
      const bytes = utf8.encode(name).subarray(0, chunkSize);
      m.HEAPU8.set(bytes, input);
      const fits = m._decrush_name(bytes.length) !== 0;
      return { name: said(), fits };
    },
    message(kind) {
      const bytes = utf8.encode(kind);
      m.HEAPU8.set(bytes, input);
      if (!m._decrush_message(bytes.length)) throw new Error(`the program has no message named ${kind}`);
      return said();
    },
    start() {
      m._decrush_start();
      held = 0;
    },
    convert(bytes) {
      const parts = [];
      for (let at = 0; at < bytes.length;) {
        const n = Math.min(chunkSize - held, bytes.length - at);
        m.HEAPU8.set(bytes.subarray(at, at + n), input + held);
        held += n;
        at += n;
        if (held === chunkSize) parts.push(step());
      }
      return parts;
    },
    finish() {
      return held ? [step()] : [];
    },
    recycle(buffer) {
      if (buffer.byteLength >= pooledFrom && spares.length < sparesKept) spares.push(buffer);
    },
  };
}

export { load };
