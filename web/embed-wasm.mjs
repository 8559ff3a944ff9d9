// Writes the page's WebAssembly as a classic script that holds it in
// base64, for convert.js to give Emscripten as its wasmBinary: a page
// opened from file:// can fetch nothing.
//
//   node embed-wasm.mjs IN.wasm OUT.js
import fs from 'node:fs';

const [wasm, out] = process.argv.slice(2);
const base64 = fs.readFileSync(wasm).toString('base64');
fs.writeFileSync(out, `// The page's decoder in WebAssembly, made by embed-wasm.mjs.\n` +
                      `var decrushWasmBase64 = '${base64}';\n`);
