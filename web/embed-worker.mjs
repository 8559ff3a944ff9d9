// Writes a worker (for the conversion's, the decoder's scripts and the
// worker's bundle, one after another) as a module whose default export is
// its text, for the page to start from a blob: URL: a page opened from
// file:// can start a worker in no other way.
//
//   node embed-worker.mjs OUT.js SCRIPT...
import fs from 'node:fs';

const [out, ...scripts] = process.argv.slice(2);
const text = scripts.map((s) => fs.readFileSync(s, 'utf8')).join('\n');
fs.writeFileSync(out, `// A worker's text, made by embed-worker.mjs.\nexport default ${JSON.stringify(text)};\n`);
