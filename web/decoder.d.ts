// What the page's scripts take from outside themselves: the program's
// decoder built to WebAssembly (decrush.js, and its WebAssembly as base64
// in decrush-wasm.js), which only convert.js calls, and what the browser
// gives that its own types lack.

/** The decoder's exports: buffers in its memory and the calls on them. */
interface DecrushModule {
  HEAPU8: Uint8Array;
  /** The bytes that one step of the decoder takes. */
  _decrush_chunk_size(): number;
  /** Where a step's input goes, and a name or a message's kind. */
  _decrush_input(): number;
  /** Where a step's output comes. */
  _decrush_output(): number;
  /** A new file begins. */
  _decrush_start(): void;
  /** Converts N bytes of the input: the bytes of output. */
  _decrush_convert(n: number): number;
  /** Forms the output name of the N-byte name in the input into the text: whether it fits. */
  _decrush_name(n: number): number;
  /** Puts the program's message of the N-byte kind in the input into the text: whether there is one. */
  _decrush_message(n: number): number;
  _decrush_text(): number;
  _decrush_text_length(): number;
}

// The text of the conversion's worker (embed-worker.mjs).
declare module 'decrush-worker-source' {
  const source: string;
  export default source;
}

// The text of the zip's worker, the same way.
declare module 'decrush-zip-worker-source' {
  const source: string;
  export default source;
}

declare function createDecrush(options: { wasmBinary: Uint8Array }): Promise<DecrushModule>;
declare const decrushWasmBase64: string;

interface Window {
  showDirectoryPicker?(options: { mode: 'read' | 'readwrite' }): Promise<FileSystemDirectoryHandle>;
  decrushPage: object;
}
