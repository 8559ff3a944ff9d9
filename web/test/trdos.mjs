// The page's reading of TR-DOS disk images (images/trdos.js), under node:
// an SCL written here, and the TRD that fuse-emulator-utils' scl2trd makes
// of it, each read into the same files, byte for byte, as put in; then
// damage: deleted and cross-linked files, images cut off, a failing
// checksum, and bytes that are no TRD; and mutated images, none throwing.
//
//   node test/trdos.mjs        (from web/)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { scl, trd } from '../images/trdos.js';
import { kinds, say } from '../images/words.js';
import { check, factsOf, finish, mutated, same, scratchFolder, seeded, skip } from './checks.mjs';
import { onPath } from './engines.mjs';

const scratch = scratchFolder('trdos');

// Bytes like a Laser Genius source: labels, tokens with the top bit set,
// line ends.
const source = (n) => Buffer.from(Array.from({ length: n }, (_, i) => [0x4c, 0xc4, 0x45, 0x0d, 0x41, 0xce, 0x10][i % 7]));
const basic = Buffer.from([0x00, 0x0a, 0x05, 0x00, 0xea, 0x41, 0x0d]);

// The files put on the disk: name (8 characters), type, start, and bytes.
const put = [
  { name: 'PROG    ', type: 'C', start: 30000, data: source(700) },
  { name: 'PROG    ', type: 'D', start: 0x4100, data: source(90) },
  { name: 'BOOT    ', type: 'B', start: basic.length, data: basic },
  { name: 'A/B     ', type: 'C', start: 0, data: source(512) },
  { name: 'NOTES   ', type: '#', start: 0, data: source(300) },
  { name: 'EMPTY   ', type: 'C', start: 0, data: Buffer.alloc(0) },
];
const offered = put.filter((f) => f.type !== 'B').map((f) => ({ name: `${f.name.trimEnd()}.${f.type}`, data: f.data }));

// An SCL of FILES; LENGTHS overrides the length field of some.
function makeScl(files, lengths = {}) {
  const headers = [];
  const bodies = [];
  files.forEach((f, i) => {
    const sectors = Math.ceil(f.data.length / 256);
    const h = Buffer.alloc(14);
    h.write(f.name, 0, 'latin1');
    h.write(f.type, 8, 'latin1');
    h.writeUInt16LE(f.start, 9);
    h.writeUInt16LE(lengths[i] ?? (f.type === 'B' ? 0 : f.data.length), 11);
    h[13] = sectors;
    headers.push(h);
    const body = Buffer.alloc(sectors * 256);
    f.data.copy(body);
    bodies.push(body);
  });
  const all = Buffer.concat([Buffer.from('SINCLAIR', 'latin1'), Buffer.from([files.length]), ...headers, ...bodies]);
  let sum = 0;
  for (const v of all) sum += v;
  const tail = Buffer.alloc(4);
  tail.writeUInt32LE(sum >>> 0);
  return Buffer.concat([all, tail]);
}

const offers = (image, expected, what) => {
  const names = image ? image.files.map((f) => f.name) : [];
  check(image && names.join() === expected.map((f) => f.name).join(), `${what}: the files offered (${names})`);
  for (const f of expected) {
    const found = image && image.files.find((g) => g.name === f.name);
    check(found && same(found.data, f.data) && !found.problems.length && found.what.is === 'trdos.file',
          `${what}: ${f.name}, byte for byte`);
  }
};

const sclBytes = makeScl(put);
{
  const s = scl(new Uint8Array(sclBytes));
  check(s && s.kind === 'disk' && s.what.is === 'trdos.scl' && !s.problems.length, `an SCL (${s && JSON.stringify(s.problems)})`);
  offers(s, offered, 'SCL');
  check(s && s.passed.length === 1 && s.passed[0].name === 'BOOT.B' && s.passed[0].what.is === 'trdos.basic' &&
        s.passed[0].what.length === basic.length, 'the SCL: a BASIC program is passed over');
  check(s && s.files[0].what.type === 'C' && s.files[0].what.length === 700, 'the SCL: a file says its type and length');
  check(trd(new Uint8Array(sclBytes)) === null, 'an SCL is no TRD');
}

// The same files through scl2trd: the TRD holds what the SCL holds.
let trdBytes = null;
if (onPath('scl2trd')) {
  fs.writeFileSync(path.join(scratch, 'D.SCL'), sclBytes);
  execFileSync('scl2trd', [path.join(scratch, 'D.SCL'), path.join(scratch, 'D.TRD')], { stdio: 'ignore' });
  trdBytes = fs.readFileSync(path.join(scratch, 'D.TRD'));
} else {
  skip("scl2trd's TRD and damage to it", 'scl2trd not found (on Debian: apt-get install fuse-emulator-utils)');
}
if (trdBytes) {
  const t = trd(new Uint8Array(trdBytes));
  check(t && t.kind === 'disk' && t.what.is === 'trdos.trd' && t.what.tracks === 80 && t.what.sides === 2 &&
        t.what.label === 'Fuse' && !t.problems.length, `scl2trd's TRD (${t && JSON.stringify(t.what)})`);
  offers(t, offered, "scl2trd's TRD");
  check(t && t.passed.map((p) => p.name).join() === 'BOOT.B', "scl2trd's TRD: the BASIC program passed over");
  check(scl(new Uint8Array(trdBytes)) === null, 'a TRD is no SCL');

  // The catalogue's entries, and where each file starts in the image.
  const at = (i) => i * 16;
  const start = (i) => (trdBytes[at(i) + 15] * 16 + trdBytes[at(i) + 14]) * 256;
  const edited = (edit) => {
    const b = Buffer.from(trdBytes);
    edit(b);
    return trd(new Uint8Array(b));
  };

  // A deleted file (its first character 0x01, counted as deleted) is
  // listed as passed, its data not offered; the others keep theirs.
  const d = edited((b) => { b[at(0)] = 0x01; b[0x8f4] = 1; });
  offers(d, offered.slice(1), 'a deleted file');
  check(d && d.passed.some((p) => p.what.is === 'trdos.deleted' && p.name === '\x01ROG.C' && p.what.length === 700),
        `a deleted file is passed over (${d && d.passed.map((p) => p.name)})`);

  // Two entries on the same sectors: said.
  const x = edited((b) => { b[at(3) + 14] = b[at(0) + 14]; b[at(3) + 15] = b[at(0) + 15]; });
  const ab = x && x.files.find((f) => f.name === 'A/B.C');
  check(ab && ab.problems.some((p) => p.is === 'trdos.shared' && p.name === 'PROG.C'), 'sectors of two files are said');

  // Cut off: within NOTES.# (its first sector whole), and before it.
  const notes = start(4);
  for (const [end, held, what] of [[notes + 256 + 10, 256, 'within a file'], [notes + 100, 0, 'before a file']]) {
    const c = trd(new Uint8Array(trdBytes.subarray(0, end)));
    const f = c && [...c.files, ...c.passed].find((g) => g.name === 'NOTES.#');
    check(f && f.problems.some((p) => p.is === 'trdos.cut-off' && p.held === held && p.length === 300),
          `a TRD cut off ${what}: said (${f && JSON.stringify(f.problems)})`);
    check(f && (held ? same(f.data, source(300).subarray(0, held)) : !c.files.includes(f)),
          `a TRD cut off ${what}: offered as far as its whole sectors go`);
    check(c && same(c.files.find((g) => g.name === 'PROG.C')?.data, source(700)), `a TRD cut off ${what}: the files before it whole`);
  }

  // Each disk type TR-DOS knows, and bytes that are no TRD.
  for (const [type, tracks, sides] of [[0x16, 80, 2], [0x17, 40, 2], [0x18, 80, 1], [0x19, 40, 1]]) {
    const g = edited((b) => { b[0x8e3] = type; });
    check(g && g.what.tracks === tracks && g.what.sides === sides, `disk type ${type}`);
  }
  const none = [
    ['a disk type TR-DOS does not know', (b) => { b[0x8e3] = 0x15; }],
    ['no TR-DOS ID', (b) => { b[0x8e7] = 0x00; }],
    ['a file count the catalogue disagrees with', (b) => { b[0x8e4] = 5; }],
    ['an entry on a sector no track has', (b) => { b[at(2) + 14] = 16; }],
    ['an entry on a track past the disk', (b) => { b[at(2) + 15] = 160; }],
    ['an entry on the catalogue track', (b) => { b[at(2) + 15] = 0; }],
  ];
  for (const [what, edit] of none) check(edited(edit) === null, `no TRD: ${what}`);
  check(trd(new Uint8Array(trdBytes.subarray(0, 0x8ff))) === null, 'no TRD: shorter than its disk info');
}
{
  const plain = Buffer.alloc(655360);
  source(655360).copy(plain);
  check(trd(new Uint8Array(plain)) === null && scl(new Uint8Array(plain)) === null, 'a plain source is no TRD');
  check(trd(new Uint8Array(655360)) === null, 'zeros are no TRD');
}

// SCL damage: a checksum that fails, a byte of data changed (said, the file
// still offered with what it holds), cut off within a file and within the
// catalogue, bytes after the checksum, a length more than its sectors.
{
  const table = [
    ['a checksum that fails', (b) => { b[b.length - 1] ^= 1; }, (s) => s.problems.some((p) => p.is === 'trdos.checksum')],
    ['a data byte changed', (b) => { b[9 + 14 * put.length + 5] ^= 0xff; },
     (s) => s.problems.some((p) => p.is === 'trdos.checksum') && s.files[0].data[5] === (source(700)[5] ^ 0xff) &&
            same(s.files[1].data, put[1].data)],
    ['bytes after its checksum', (b) => b.length, (s) => s.problems.some((p) => p.is === 'trdos.trailing' && p.bytes === 3), 3],
  ];
  for (const [what, edit, ok, more = 0] of table) {
    const b = Buffer.concat([sclBytes, Buffer.alloc(more)]);
    edit(b);
    const s = scl(new Uint8Array(b));
    check(s && ok(s) && s.files.length === offered.length, `an SCL with ${what} (${s && JSON.stringify(s.problems)})`);
  }
  const cut = scl(new Uint8Array(sclBytes.subarray(0, 9 + 14 * put.length + 256 * 2 + 40)));
  check(cut && cut.problems.some((p) => p.is === 'trdos.image-cut-off' && p.held === 9 + 14 * put.length + 552),
        'an SCL cut off: said');
  check(cut && cut.files.map((f) => f.name).join() === 'PROG.C,EMPTY.C' && same(cut.files[0].data, source(512)) &&
        cut.files[0].problems.some((p) => p.is === 'trdos.cut-off' && p.held === 512),
        `an SCL cut off: the file it ends in offered as far as whole (${cut && cut.files.map((f) => f.name)})`);
  const short = scl(new Uint8Array(sclBytes.subarray(0, 9 + 14 * 2 + 5)));
  check(short && short.problems.some((p) => p.is === 'trdos.catalogue-cut-off' && p.held === 2 && p.count === put.length),
        'an SCL cut off within its catalogue');
  const long = scl(new Uint8Array(makeScl(put, { 0: 1000 })));
  check(long && long.files[0].data.length === 768 && long.files[0].problems.some((p) => p.is === 'trdos.length-past-sectors'),
        'a length more than its sectors hold: read to their end, said');
}

// Every fact a reader gives has words: pieces that are strings or names,
// a problem's clause lower-case first.
{
  const facts = [];
  const gather = (image) => {
    if (!image) return;
    facts.push(image.what, ...image.problems);
    for (const f of [...image.files, ...image.passed]) facts.push(f.what, ...f.problems);
  };
  gather(scl(new Uint8Array(makeScl(put, { 0: 1000 }).subarray(0, 2000))));
  const bad = Buffer.concat([sclBytes, Buffer.alloc(2)]);
  bad[bad.length - 3] ^= 1;
  gather(scl(new Uint8Array(bad)));
  gather(scl(new Uint8Array(sclBytes.subarray(0, 20))));
  if (trdBytes) {
    const b = Buffer.from(trdBytes);
    b[0] = 1;
    b[3 * 16 + 14] = b[1 * 16 + 14];
    b[3 * 16 + 15] = b[1 * 16 + 15];
    b[4 * 16 + 14] = 15;
    b[4 * 16 + 15] = 159;
    b.write('        ', 0x8f5, 'latin1');
    gather(trd(new Uint8Array(b)));
  }
  const known = new Set(kinds());
  for (const fact of facts) {
    const pieces = known.has(fact.is) ? say(fact) : null;
    check(pieces && pieces.every((p) => typeof p === 'string' || typeof p?.name === 'string'), `words for ${fact.is}`);
    check(pieces && !/\.$/.test(pieces.at(-1)), `${fact.is}: no full stop of its own`);
  }
  for (const kind of ['trdos.length-past-sectors', 'trdos.cut-off', 'trdos.past-disk', 'trdos.shared', 'trdos.checksum',
                      'trdos.image-cut-off', 'trdos.catalogue-cut-off', 'trdos.trailing']) {
    const fact = facts.find((f) => f.is === kind);
    if (!trdBytes && ['trdos.past-disk', 'trdos.shared'].includes(kind)) continue;
    check(fact && !/^[A-Z]/.test(say(fact)[0]), `${kind} is given, and said lower-case first`);
  }
  check(facts.some((f) => f.is === 'trdos.trd' && f.label === '') || !trdBytes, 'a blank label is given as blank');
}

// Mutated images: no exception, nothing offered beyond the image, within a
// few seconds.
{
  const random = seeded(12345);
  const bases = [sclBytes, makeScl(put.slice(0, 2))];
  if (trdBytes) bases.push(trdBytes.subarray(0, 0x900 + 40 * 256));
  let thrown = 0;
  let over = 0;
  for (const b of mutated(bases, 4000, random, 0x900)) {
    try {
      for (const image of [trd(new Uint8Array(b)), scl(new Uint8Array(b))]) {
        if (!image) continue;
        const total = image.files.reduce((sum, f) => sum + f.data.length, 0);
        if (image.files.some((f) => f.data.length > b.length) || image.files.length + image.passed.length > 255 ||
            total > 128 * b.length) over += 1;
        for (const p of factsOf(image)) say(p);
      }
    } catch (e) {
      thrown += 1;
      if (thrown === 1) console.log(e);
    }
  }
  check(!thrown, `mutated images: ${thrown} threw`);
  check(!over, `mutated images: ${over} offered more than they hold`);
}

finish();
