// The page's zip of outputs (zip.js, crc32.js), under node: each output
// packed part by part as the page packs it, the zip laid out around them,
// and the zip read back by python3's zipfile and tested by unzip, entry by
// entry, byte for byte and name for name; Zip64 where the count needs it;
// and the CRC-32 held to zlib's.
//
//   node test/zip.mjs        (from web/)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { crc32 } from '../crc32.js';
import { packing, zipOf } from '../zip.js';
import { check, finish, same, scratchFolder, seeded, skip } from './checks.mjs';
import { onPath } from './engines.mjs';

const scratch = scratchFolder('zip');
const random = seeded(7);
const bytesOf = (n, alphabet) => Uint8Array.from({ length: n }, () => alphabet[Math.floor(random() * alphabet.length)]);

// CRC-32 over every length around the eight-byte step, and over a file
// given in pieces at odd places.
{
  const data = bytesOf(70000, [...Array(256).keys()]);
  const wrong = [0, 1, 7, 8, 9, 15, 16, 17, 1000, 65537].filter((n) => crc32(data.subarray(3, 3 + n)) !== zlib.crc32(data.subarray(3, 3 + n)));
  check(wrong.length === 0, `CRC-32 as zlib has it, at every length tried (wrong at ${wrong})`);
  const pieced = [0, 5, 13, 4099, 70000].reduce((crc, at, i, cuts) => (i ? crc32(data.subarray(cuts[i - 1], at), crc) : crc), 0);
  check(pieced === zlib.crc32(data), 'CRC-32 of a file in pieces, as of the whole');
}

// A zip of packed outputs: stored and deflated, empty, given in parts,
// with names that are not ASCII; what python and unzip read of it.
const packed = async (parts, method) => {
  const p = packing(method);
  for (const part of parts) p.add(part);
  return { packed: p.done(), blob: method === 'stored' ? new Blob(parts) : undefined };
};
const write = async (name, entries) => {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, Buffer.from(await (await zipOf(entries, new Date(2026, 4, 17, 13, 45, 10))).arrayBuffer()));
  return file;
};
const python = onPath('python3');
const readBack = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    print(json.dumps({'bad': bad, 'entries': [[i.filename, i.compress_type, i.date_time, z.read(i).hex()] for i in z.infolist()]}))
`;
const source = bytesOf(300000, [0x20, 0x41, 0x4c, 0x44, 0x0d, 0x0a, 0x30, 0x2c]);
const outputs = {
  'A.ASM': [source.slice(0, 1000), source.slice(1000, 250000), source.slice(250000)],
  'SRC/B.ASM': [source.slice(0, 10)],
  'EMPTY.ASM': [],
  'ÉTÉ/ß.ASM': [bytesOf(5000, [...Array(256).keys()])],
};
const methods = { 'A.ASM': 'stored', 'SRC/B.ASM': 'deflated', 'EMPTY.ASM': 'deflated', 'ÉTÉ/ß.ASM': 'deflated' };
const whole = (parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
const expected = Object.fromEntries(Object.entries(outputs).map(([n, parts]) => [n, whole(parts)]));
const entries = [];
for (const [name, parts] of Object.entries(outputs))
  entries.push({ name, ...(await packed(parts.map((p) => p.slice()), methods[name])) });
const file = await write('outputs.zip', entries);
if (python) {
  const read = JSON.parse(execFileSync('python3', ['-c', readBack, file], { encoding: 'utf8' }));
  check(read.bad === null, `python finds every entry's CRC right (${read.bad})`);
  check(read.entries.map((e) => e[0]).join() === Object.keys(outputs).join(), `every entry, in order, by its name (${read.entries.map((e) => e[0])})`);
  check(read.entries.every(([name, , , hex]) => same(Buffer.from(hex, 'hex'), expected[name])), 'every entry byte for byte');
  check(read.entries.every(([name, method]) => method === (methods[name] === 'stored' ? 0 : 8)), 'large outputs stored, small ones deflated');
  check(read.entries.every(([, , date]) => date.join() === '2026,5,17,13,45,10'), 'each entry dated as the batch');
} else skip('the zip read by python', 'python3 is not installed');
if (onPath('unzip')) {
  let tested = '';
  try {
    tested = execFileSync('unzip', ['-t', file], { encoding: 'utf8' });
  } catch (e) {
    tested = `${e.stdout}${e.stderr}`;
  }
  check(/No errors detected/.test(tested), `unzip -t finds no error (${tested.trim().split('\n').at(-1)})`);
} else skip('the zip tested by unzip', 'unzip is not installed');

// More entries than 65,535: the count in Zip64's end records, which
// python reads in full.
{
  const many = [];
  const one = await packed([new Uint8Array([0x41, 0x0d, 0x0a])], 'deflated');
  for (let i = 0; i < 65600; ++i) many.push({ name: `F${i}.ASM`, ...one });
  const big = await write('many.zip', many);
  if (python) {
    const counted = execFileSync('python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    print(len(names), names[-1], z.read(names[-1]).hex(), z.testzip())
`, big], { encoding: 'utf8' }).trim();
    check(counted === 'F65599.ASM'.replace(/^/, '65600 ') + ' 410d0a None', `65,600 entries, all read, the last whole (${counted})`);
  } else skip('a zip of 65,600 entries read by python', 'python3 is not installed');
  if (onPath('unzip')) {
    let said;
    try {
      said = execFileSync('unzip', ['-tqq', big], { encoding: 'utf8', stdio: 'pipe' });
    } catch (e) {
      said = `${e.stdout}${e.stderr}`;
    }
    check(said === '', `unzip -t finds 65,600 entries, as the end records say (${said.trim().slice(0, 200)})`);
  }
}

finish();
