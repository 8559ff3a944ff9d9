// The page's reading of tape images (images/tape.js), under node: a TAP
// written here, listed by fuse-emulator-utils' tzxlist and made a TZX by
// its tapeconv, each read into the files and blocks the tool lists; TZX
// blocks of every kind, a generalized data block that tape2wav plays as
// the standard blocks it stands for; CPC tapes of 2 KiB blocks; the damage
// a tape can have, each said where it is; and mutated tapes, none
// throwing.
//
//   node test/tape.mjs        (from web/)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { tap, tzx } from '../images/tape.js';
import { clauses, kinds, say } from '../images/words.js';
import { block, header } from './made.mjs';
import * as made from './made-tape.mjs';
import { check, factsOf, finish, mutated, same, scratchFolder, seeded, skip } from './checks.mjs';
import { onPath } from './engines.mjs';

const scratch = scratchFolder('tape');
const u8 = (b) => new Uint8Array(b);
const json = (x) => JSON.stringify(x);
const has = (list, fact) => list.some((p) => Object.entries(fact).every(([k, v]) => json(p[k]) === json(v)));

// Bytes like a Laser Genius source: labels, tokens with the top bit set,
// line ends.
const source = (n, from = 0) =>
  Buffer.from(Array.from({ length: n }, (_, i) => [0x4c, 0xc4, 0x45, 0x0d, 0x41, 0xce, 0x10, i & 0xff][(i + from) % 8]));
const basic = Buffer.from([0x00, 0x0a, 0x05, 0x00, 0xef, 0x22, 0x22, 0xaf, 0x0d]);

// A TAP block without its length (a data block as TZX blocks carry it).
const bare = (flag, data, corrupt) => block(flag, data, corrupt).subarray(2);
const headed = (type, name, data, length = data.length) => [block(0, header(type, name, length)), block(0xff, data)];

const facts = [];
const problems = [];
const gather = (image) => {
  if (!image) return image;
  facts.push(image.what);
  problems.push(...image.problems);
  for (const f of [...image.files, ...image.passed]) {
    facts.push(f.what);
    problems.push(...f.problems);
  }
  return image;
};
const readTap = (b) => gather(tap(u8(b)));
const readTzx = (b) => gather(tzx(u8(b)));

// The tape of most kinds of file: a BASIC loader and code of the same
// name, code, a headerless block, a blank name, a name of controls, a
// "/" and bytes past ASCII, arrays, and a block whose checksum fails.
const odd = 'A/B\x10\x7f\xa9 x';
const tapeBlocks = [
  ...headed(0, 'loader', basic),
  ...headed(3, 'loader', source(1170)),
  block(0x42, source(30)),
  ...headed(3, '', source(40)),
  ...headed(3, odd, source(50)),
  ...headed(1, 'nums', source(20)),
  ...headed(2, 'chars', source(10)),
  block(0xff, source(60), true),
];
const tapeBytes = Buffer.concat(tapeBlocks);
// What it offers, by the number of each file's data block.
const expected = [
  { name: 'loader', number: 4, data: source(1170), is: 'tape.code' },
  { name: 'BLOCK5', number: 5, data: source(30), is: 'tape.headerless' },
  { name: '', number: 7, data: source(40), is: 'tape.code' },
  { name: odd, number: 9, data: source(50), is: 'tape.code' },
  { name: 'BLOCK14', number: 14, data: source(60), is: 'tape.headerless' },
];
const expectedPassed = [['loader', 2, 'tape.program'], ['nums', 11, 'tape.number-array'], ['chars', 13, 'tape.character-array']];

function offersAll(t, what) {
  check(t && t.kind === 'tape' && json(t.files.map((f) => [f.name, f.number])) === json(expected.map((f) => [f.name, f.number])),
        `${what}: the files offered (${t && json(t.files.map((f) => [f.name, f.number]))})`);
  for (const e of expected) {
    const f = t && t.files.find((g) => g.number === e.number);
    check(f && f.name === e.name && same(f.data, e.data) && f.what.is === e.is && f.what.length === e.data.length &&
          json(f.folder) === '[]', `${what}: ${e.name || 'the blank name'}, byte for byte`);
  }
  check(t && json(t.passed.map((p) => [p.name, p.number, p.what.is])) === json(expectedPassed),
        `${what}: BASIC and arrays passed over (${t && json(t.passed.map((p) => [p.name, p.number, p.what.is]))})`);
  const bad = t && t.files.find((f) => f.number === 14);
  check(bad && json(bad.problems) === json([{ is: 'tape.checksum', block: 14 }]), `${what}: a failing checksum said, offered all the same`);
  check(t && t.files.filter((f) => f.number !== 14).every((f) => !f.problems.length) && !t.problems.length, `${what}: nothing else said`);
  const flag = t && t.files.find((f) => f.number === 5);
  check(flag && flag.what.flag === 0x42, `${what}: a block without a header says its flag`);
}

// tzxlist's blocks: for each, its number from 1, its data length, its
// checksum, and a header's raw bytes.
function listed(file) {
  const text = execFileSync('tzxlist', [file], { encoding: 'latin1' });
  return text.split(/--= Block #/).slice(1).map((piece) => {
    const n = Number(piece.match(/^(\d+)/)[1]) + 1;
    const length = piece.match(/Datablock length: (\d+)/);
    const raw = piece.match(/Raw header: ([0-9a-f |]+)/);
    return { n, type: piece.match(/Block type (0x[0-9a-f]+)/)[1], length: length && Number(length[1]),
             pass: /\(PASS\)/.test(piece), header: raw && Buffer.from(raw[1].replace(/[ |]/g, ''), 'hex') };
  });
}

// What the reader found held to tzxlist's listing of the same file: each
// file's data block and the header that names it, as the tool reads them.
function agrees(t, file, what) {
  const blocks = listed(file);
  for (const f of t ? t.files : []) {
    const b = blocks.find((x) => x.n === f.number);
    check(b && b.length === f.data.length && b.pass === !f.problems.some((p) => p.is === 'tape.checksum'),
          `${what}: block ${f.number} as tzxlist lists it (${json(b)})`);
    if (f.what.is !== 'tape.code') continue;
    const h = blocks.find((x) => x.n === f.number - 1)?.header;
    check(h && h.subarray(1, 11).toString('latin1').replace(/ +$/, '') === f.name && h.readUInt16LE(11) === f.data.length,
          `${what}: the header of ${f.number} as tzxlist lists it`);
  }
  return blocks;
}

{
  const t = readTap(tapeBytes);
  check(t && t.what.is === 'tape.tap', 'a TAP');
  offersAll(t, 'TAP');
  check(readTzx(tapeBytes) === null, 'a TAP is no TZX');
}
if (onPath('tapeconv') && onPath('tzxlist')) {
  const tapFile = path.join(scratch, 'T.TAP');
  const tzxFile = path.join(scratch, 'T.TZX');
  fs.writeFileSync(tapFile, tapeBytes);
  execFileSync('tapeconv', [tapFile, tzxFile]);
  const tzxBytes = fs.readFileSync(tzxFile);
  const t = readTzx(tzxBytes);
  check(t && t.what.is === 'tape.tzx' && t.what.major === 1 && t.what.minor === 20, `tapeconv's TZX (${t && json(t.what)})`);
  offersAll(t, "tapeconv's TZX");
  check(tap(u8(tzxBytes)) === null, 'a TZX is no TAP');
  agrees(readTap(tapeBytes), tapFile, 'TAP');
  const blocks = agrees(t, tzxFile, "tapeconv's TZX");
  check(blocks.length === tapeBlocks.length, `tzxlist lists every block (${blocks.length})`);
} else {
  skip("tapeconv's TZX, and tzxlist's listings", 'tapeconv or tzxlist not found (on Debian: apt-get install fuse-emulator-utils)');
}

// Spectrum files in TAP blocks, each case a tape and what it gives.
{
  const names = (list) => list.map((f) => f.name).join();
  const table = [
    ['a header followed by another header',
     [block(0, header(3, 'FIRST', 5)), ...headed(3, 'SECOND', source(5))],
     (t) => names(t.files) === 'SECOND' && t.passed.length === 1 && t.passed[0].name === 'FIRST' && t.passed[0].number === 1 &&
            t.passed[0].what.is === 'tape.code' && has(t.passed[0].problems, { is: 'tape.no-data' })],
    ['a header at the end of the tape',
     [...headed(3, 'A', source(5)), block(0, header(0, 'LAST', 9))],
     (t) => names(t.files) === 'A' && t.passed[0]?.name === 'LAST' && t.passed[0].what.is === 'tape.program' &&
            has(t.passed[0].problems, { is: 'tape.no-data' })],
    ['a header followed by a block of another flag',
     [block(0, header(3, 'H', 5)), block(0x10, source(5))],
     (t) => names(t.files) === 'BLOCK2' && t.files[0].what.flag === 0x10 && t.passed[0]?.name === 'H'],
    ['a header whose checksum fails',
     [...headed(3, 'OK', source(5)), block(0, header(3, 'BAD', 7), true), block(0xff, source(7))],
     (t) => names(t.files) === 'OK,BLOCK4' && same(t.files[1].data, source(7)) && !t.passed.length &&
            has(t.problems, { is: 'tape.bad-header', block: 3 })],
    ['a good header, then one whose checksum fails, then data',
     [block(0, header(3, 'GOOD', 7)), block(0, header(3, 'BAD', 7), true), block(0xff, source(7))],
     (t) => names(t.files) === 'BLOCK3' && t.passed[0]?.name === 'GOOD' && has(t.problems, { is: 'tape.bad-header', block: 2 })],
    ['a length that differs from its header',
     [...headed(3, 'LEN', source(100), 120)],
     (t) => names(t.files) === 'LEN' && json(t.files[0].problems) === json([{ is: 'tape.length', header: 120, length: 100 }]) &&
            t.files[0].what.length === 100],
    ['a name all spaces',
     [...headed(3, '          ', source(8))],
     (t) => t.files[0]?.name === '' && t.files[0].what.name === '' && t.files[0].number === 2],
    ['a name with trailing spaces and spaces within',
     [...headed(3, ' a b ', source(8))],
     (t) => t.files[0]?.name === ' a b'],
    ['a header of a type the ROM does not know',
     [...headed(7, 'SEVEN', source(8))],
     (t) => t.files[0]?.name === 'SEVEN' && json(t.files[0].what) === json({ is: 'tape.typed', type: 7, name: 'SEVEN', length: 8 })],
    ['a BASIC program whose data checksum fails',
     [block(0, header(0, 'run', basic.length)), block(0xff, basic, true)],
     (t) => !t.files.length && t.passed[0]?.name === 'run' && has(t.passed[0].problems, { is: 'tape.checksum', block: 2 })],
    ['an empty code block',
     [...headed(3, 'NONE', Buffer.alloc(0))],
     (t) => t.files[0]?.name === 'NONE' && t.files[0].data.length === 0 && !t.files[0].problems.length],
  ];
  for (const [what, blocks, ok] of table) {
    const t = readTap(Buffer.concat(blocks));
    check(t && ok(t), `TAP, ${what} (${t && json({ files: t.files.map((f) => [f.name, f.number, f.problems]),
                                                   passed: t.passed.map((p) => [p.name, p.problems]), problems: t.problems })})`);
  }
}

// The tail of a TAP: a last block of 0 or 1 bytes, one cut off, a byte
// alone. The blocks before it are read; the tail is said where it is.
{
  const body = Buffer.concat(headed(3, 'PROG', source(300)));
  const table = [
    ['a last block of 0 bytes', Buffer.from([0, 0]), { is: 'tape.short-block', block: 3, at: body.length, length: 0 }],
    ['a last block of 1 byte', Buffer.from([1, 0, 0xff]), { is: 'tape.short-block', block: 3, at: body.length, length: 1 }],
    ['a last block cut off', block(0xff, source(50)).subarray(0, 20), { is: 'tape.cut-off', block: 3, at: body.length, length: 52, held: 18 }],
    ['a byte alone at its end', Buffer.from([7]), { is: 'tape.stray-byte', block: 3, at: body.length }],
  ];
  for (const [what, tail, fact] of table) {
    const t = readTap(Buffer.concat([body, tail]));
    check(t && t.files.length === 1 && t.files[0].name === 'PROG' && same(t.files[0].data, source(300)) &&
          json(t.problems) === json([fact]), `a TAP with ${what} (${t && json(t.problems)})`);
  }
  // The data of a header cut off is not there: the header is passed.
  const cut = readTap(Buffer.concat([body, block(0, header(3, 'CUT', 50)), block(0xff, source(50)).subarray(0, 30)]));
  check(cut && cut.passed[0]?.name === 'CUT' && has(cut.passed[0].problems, { is: 'tape.no-data' }) &&
        has(cut.problems, { is: 'tape.cut-off', block: 4, held: 28 }), 'a TAP cut off within the data of a header');
}

// Bytes that are no TAP: a plain source, sources that begin with what
// reads as a length, a block of none in the middle, a huge file that
// begins like a tape (told apart at once), too little to hold a block.
{
  const long = source(40000);
  const table = [
    ['a plain source', long],
    ['a source with a length that chains to a cut-off end', Buffer.concat([Buffer.from([20, 0]), source(20, 3), Buffer.from([0xff, 0x7f]), source(500)])],
    ['a block of no bytes in the middle', Buffer.concat([block(0xff, source(5)), Buffer.from([0, 0]), block(0xff, source(5))])],
    ['a first block of one byte', Buffer.concat([Buffer.from([1, 0, 0xff]), block(0xff, source(5))])],
    ['a first block cut off', block(0xff, source(50)).subarray(0, 20)],
    ['two bytes', Buffer.from([0, 0])],
    ['nothing', Buffer.alloc(0)],
  ];
  for (const [what, b] of table) check(readTap(b) === null, `no TAP: ${what}`);
  const huge = Buffer.alloc(32 * 2 ** 20, 0x41);
  huge.writeUInt16LE(19, 0);
  check(tap(u8(huge)) === null && tzx(u8(huge)) === null, 'a huge file that begins like a tape');
}

// TZX blocks of every kind, hand made: those that carry data blocks
// (standard, turbo, pure, and generalized data of a bit a symbol) are
// read; recordings and generalized data of other symbols are said as not
// read; a snapshot (its length after a type byte) is stepped over; the
// rest carry nothing.
const raw = (id, ...pieces) => Buffer.concat([Buffer.from([id]), ...pieces]);
const u16 = (n) => { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b; };
{
  const kindsTzx = made.tzx(
    made.text('hello'),
    raw(0x21, Buffer.from([3]), Buffer.from('grp')),
    made.generalized(bare(0, header(3, 'GEN', 200))),
    made.generalized(bare(0xff, source(200))),
    made.pause(500),
    raw(0x12, Buffer.alloc(4)),
    raw(0x13, Buffer.from([2]), Buffer.alloc(4)),
    made.standard(bare(0, header(3, 'TURBO', 300))),
    made.turbo(bare(0xff, source(300))),
    made.direct(Buffer.alloc(64, 0x55)),
    made.pure(bare(0xff, source(40))),
    made.generalized(bare(0xff, source(30)), { symbols: 4 }),
    made.generalized(bare(0xff, source(30)), { swap: true }),
    made.snapshot(Buffer.alloc(300, 0x10)),
    made.csw(Buffer.alloc(20, 3)),
    raw(0x22),
    raw(0x32, u16(3), Buffer.from([1, 0, 0])),
    raw(0x5a, Buffer.from('XTape!\x1a\x01\x14', 'latin1')),
    made.standard(bare(0xff, source(25))),
    raw(0x99, Buffer.alloc(40)),
    made.standard(bare(0xff, source(26))),
  );
  const t = readTzx(kindsTzx);
  check(t && json(t.files.map((f) => [f.name, f.number])) === json([['GEN', 4], ['TURBO', 9], ['BLOCK11', 11], ['BLOCK19', 19]]),
        `a TZX of every kind of block: its files (${t && json(t.files.map((f) => [f.name, f.number]))})`);
  const data = [source(200), source(300), source(40), source(25)];
  check(t && t.files.every((f, i) => same(f.data, data[i]) && !f.problems.length), 'a TZX of every kind of block: byte for byte');
  check(t && json(t.problems) === json([
    { is: 'tape.not-read', block: 10, id: 0x15 }, { is: 'tape.not-read', block: 12, id: 0x19 },
    { is: 'tape.not-read', block: 13, id: 0x19 }, { is: 'tape.not-read', block: 15, id: 0x18 },
    { is: 'tape.unknown-block', block: 20, at: kindsTzx.length - 41 - made.standard(bare(0xff, source(26))).length, id: 0x99 },
  ]), `a TZX of every kind of block: what is not read, and the unknown block (${t && json(t.problems)})`);
  const cut = readTzx(kindsTzx.subarray(0, 60));
  check(cut && cut.problems.length === 1 && cut.problems[0].is === 'tape.block-cut-off' && cut.problems[0].block === 3 &&
        cut.problems[0].id === 0x19 && !cut.files.length, `a TZX cut off within a block (${cut && json(cut.problems)})`);
  const whole = made.tzx(made.standard(bare(0, header(3, 'H', 50))), made.standard(bare(0xff, source(50))));
  const short = readTzx(whole.subarray(0, whole.length - 2));
  check(short && !short.files.length && short.passed[0]?.name === 'H' &&
        json(short.problems) === json([{ is: 'tape.block-cut-off', block: 2, at: whole.length - 57, id: 0x10 }]),
        `a TZX whose last data block lacks its last 2 bytes: not offered (${short && json(short.problems)})`);
  check(readTzx(Buffer.from('ZXTape!\x1a\x01', 'latin1')) === null && readTzx(Buffer.from('ZXTape!\x1b\x01\x14', 'latin1')) === null,
        'no TZX: a signature cut off or wrong');
  const empty = readTzx(made.tzx());
  check(empty && !empty.files.length && !empty.problems.length, 'a TZX of no blocks');

  // A header does not name data across a block not read: its data may be
  // in that block.
  const across = readTzx(made.tzx(made.standard(bare(0, header(3, 'H', 5))), made.direct(Buffer.alloc(8)),
                                  made.standard(bare(0xff, source(5)))));
  check(across && across.passed[0]?.name === 'H' && across.files[0]?.name === 'BLOCK3',
        `a header, a recording not read, then data (${across && json(across.files.map((f) => f.name))})`);

  // Data blocks of 0 and 1 bytes carry no data block.
  const tiny = readTzx(made.tzx(made.standard(Buffer.alloc(0)), made.pure(Buffer.from([0xff])), made.standard(bare(0xff, source(5)))));
  check(tiny && tiny.files.length === 1 && tiny.files[0].number === 3 && has(tiny.problems, { is: 'tape.short-block', block: 1, length: 0 }) &&
        has(tiny.problems, { is: 'tape.short-block', block: 2, length: 1 }), `a TZX with data blocks of 0 and 1 bytes (${tiny && json(tiny.problems)})`);

  if (onPath('tzxlist') && onPath('tape2wav')) {
    // tzxlist parses the generalized data blocks written here (it knows no
    // CSW or snapshot block, which it is not given), and tape2wav plays
    // them as the standard blocks they stand for.
    const spectrumOnly = made.tzx(made.generalized(bare(0, header(3, 'GEN', 200))), made.generalized(bare(0xff, source(200))),
                                  made.generalized(bare(0xff, source(30)), { symbols: 4 }), made.direct(Buffer.alloc(64, 0x55)));
    const file = path.join(scratch, 'G.TZX');
    fs.writeFileSync(file, spectrumOnly);
    const blocks = listed(file);
    check(json(blocks.map((b) => b.type)) === json(['0x19', '0x19', '0x19', '0x15']), `tzxlist lists the generalized blocks (${json(blocks)})`);
    const g = readTzx(spectrumOnly);
    check(g && g.files.length === 1 && g.files[0].name === 'GEN' && same(g.files[0].data, source(200)), 'generalized data read as a file');
    const wav = (blocksOf, name) => {
      fs.writeFileSync(path.join(scratch, `${name}.tzx`), made.tzx(...blocksOf));
      execFileSync('tape2wav', [path.join(scratch, `${name}.tzx`), path.join(scratch, `${name}.wav`)]);
      return fs.readFileSync(path.join(scratch, `${name}.wav`));
    };
    const pair = [bare(0, header(3, 'GEN', 200)), bare(0xff, source(200))];
    check(same(wav(pair.map((b) => made.generalized(b)), 'gen'), wav(pair.map(made.standard), 'std')),
          'tape2wav plays the generalized blocks as the standard ones');
    check(!same(wav(pair.map((b) => made.generalized(b, { swap: true })), 'swap'), wav(pair.map(made.standard), 'std')),
          'tape2wav plays generalized blocks of swapped symbols otherwise (they are not read)');
  } else {
    skip('generalized data blocks against tzxlist and tape2wav', 'tzxlist or tape2wav not found (on Debian: apt-get install fuse-emulator-utils)');
  }
}

// CPC tapes: files of 2 KiB blocks, each a header record and a data
// record, in turbo blocks (as a CDT holds them) or standard and pure data
// blocks.
const cpcSource = source(22000, 5);
const cpcTape = (...files) => made.tzx(...files.flat().map((r) => made.turbo(r)));
{
  const all = [made.cpcFile('LONG.GEN', cpcSource), made.cpcFile('SHORT/1  ', source(300)),
               made.cpcFile('BOOT', basic, { type: 0 }), made.cpcFile('NOTES', source(100), { type: 0x16 })];
  const bytes = cpcTape(...all);
  const t = readTzx(bytes);
  check(t && t.what.is === 'tape.cdt' && t.what.minor === 20, `a CDT (${t && json(t.what)})`);
  check(t && json(t.files.map((f) => [f.name, f.number])) === json([['LONG.GEN', 2], ['SHORT/1', 24], ['NOTES', 28]]),
        `a CDT: one file of each CPC file's blocks (${t && json(t.files.map((f) => [f.name, f.number]))})`);
  const long = t && t.files[0];
  check(long && same(long.data, cpcSource) && json(long.what) === json({ is: 'tape.cpc-file', name: 'LONG.GEN', type: 2, length: 22000, blocks: 11 }) &&
        !long.problems.length, 'a CDT: a file of 11 blocks, byte for byte');
  check(t && same(t.files[1].data, source(300)) && same(t.files[2].data, source(100)) && t.files[2].what.type === 0x16,
        'a CDT: a short file and an ASCII file, byte for byte');
  check(t && t.passed.length === 1 && t.passed[0].name === 'BOOT' && t.passed[0].what.type === 0, 'a CDT: a BASIC program passed over');
  check(t && !t.problems.length, `a CDT: nothing said (${t && json(t.problems)})`);
  if (onPath('tzxlist')) {
    const file = path.join(scratch, 'C.CDT');
    fs.writeFileSync(file, bytes);
    const text = execFileSync('tzxlist', [file], { encoding: 'latin1' });
    const lengths = [...text.matchAll(/Data length: (\d+) bytes/g)].map((m) => Number(m[1]));
    check(json(lengths) === json(all.flat().map((r) => r.length)), 'tzxlist lists the CDT made here, block for block');
  } else {
    skip("the CDT against tzxlist's listing", 'tzxlist not found (on Debian: apt-get install fuse-emulator-utils)');
  }
  // In standard and pure data blocks as well.
  const records = made.cpcFile('MIXED', source(5000));
  const mixed = readTzx(made.tzx(...records.map((r, i) => (i % 2 ? made.pure(r) : made.standard(r)))));
  check(mixed && mixed.files.length === 1 && same(mixed.files[0].data, source(5000)), 'CPC records in standard and pure data blocks');
}

// Damage to a CPC file of 11 blocks, each case a change to its records.
{
  const spoilt = (changes) => made.cpcFile('LONG', cpcSource, { change: (n, kind, r) => (changes[`${n}${kind}`] ?? ((x) => x))(r) });
  const gone = () => null;
  const table = [
    ['a CRC that fails in block 3, segment 2', { '3data': (r) => { r[1 + 258 + 10] ^= 1; return r; } },
     (f) => f && same(f.data, Buffer.from(cpcSource).fill(cpcSource[2048 * 2 + 266] ^ 1, 2048 * 2 + 266, 2048 * 2 + 267)) &&
            json(f.problems) === json([{ is: 'tape.cpc-crc', block: 3, segment: 2 }])],
    ['block 4 missing', { '4header': gone, '4data': gone },
     (f) => f && same(f.data, cpcSource.subarray(0, 3 * 2048)) && f.what.blocks === 3 &&
            has(f.problems, { is: 'tape.cpc-missing', block: 4 }) && has(f.problems, { is: 'tape.cpc-incomplete', blocks: 3, length: 6144 })],
    ['the last block missing', { '11header': gone, '11data': gone },
     (f) => f && same(f.data, cpcSource.subarray(0, 10 * 2048)) && has(f.problems, { is: 'tape.cpc-no-last', block: 10 })],
    ['the data record of block 6 missing', { '6data': gone },
     (f) => f && same(f.data, cpcSource.subarray(0, 5 * 2048)) && has(f.problems, { is: 'tape.cpc-no-data', block: 6 })],
    ['the data record of block 6 cut short', { '6data': (r) => r.subarray(0, 1 + 3 * 258 + 100) },
     (f) => f && same(f.data, cpcSource.subarray(0, 5 * 2048)) &&
            has(f.problems, { is: 'tape.cpc-short', block: 6, length: 2048, held: 768 })],
  ];
  for (const [what, changes, ok] of table) {
    const t = readTzx(cpcTape(spoilt(changes)));
    check(t && t.files.length <= 1 && ok(t.files[0]), `a CPC file with ${what} (${t && json(t.files.map((f) => [f.name, f.data.length, f.problems]))})`);
  }
  // Block 1 missing: nothing of the file is whole from its start.
  const first = readTzx(cpcTape(spoilt({ '1header': gone, '1data': gone })));
  check(first && !first.files.length && first.passed[0]?.name === 'LONG' && has(first.passed[0].problems, { is: 'tape.cpc-missing', block: 1 }),
        'a CPC file whose block 1 is missing is passed over');
  // A header whose CRC fails is not trusted: its data record is loose,
  // and its block is missing from the file.
  const header5 = readTzx(cpcTape(spoilt({ '5header': (r) => { r[5] ^= 1; return r; } })));
  check(header5 && has(header5.problems, { is: 'tape.cpc-bad-header', block: 9 }) && has(header5.problems, { is: 'tape.cpc-loose-data', block: 10 }) &&
        header5.files.length === 1 && same(header5.files[0].data, cpcSource.subarray(0, 4 * 2048)) &&
        has(header5.files[0].problems, { is: 'tape.cpc-missing', block: 5 }), `a CPC header whose CRC fails (${header5 && json(header5.problems)})`);
  // The header's total length against what the blocks hold.
  const wrong = made.cpcFile('WRONG', source(3000), { change: (n, kind, r) => {
    if (n !== 1 || kind !== 'header') return r;
    const h = made.cpcHeader({ name: 'WRONG', number: 1, last: false, type: 2, length: 2048, load: 0, first: true, total: 3100 });
    return made.record(0x2c, h);
  } });
  const w = readTzx(cpcTape(wrong));
  check(w && same(w.files[0]?.data, source(3000)) && has(w.files[0].problems, { is: 'tape.cpc-length', header: 3100, length: 3000 }),
        'a CPC file whose header gives another length');
  // A block of a CPC tape that is no CPC record (a loader's own) is not
  // read as a Spectrum block would be.
  const own = readTzx(made.tzx(...made.cpcFile('A', source(100)).map(made.turbo), made.turbo(bare(0x55, source(400))), made.standard(Buffer.alloc(0))));
  check(own && own.files.length === 1 && json(own.problems) === json([{ is: 'tape.cpc-not-read', block: 3, sync: 0x55 },
                                                                    { is: 'tape.cpc-not-read', block: 4, sync: null }]),
        `a CPC tape with blocks that are no CPC records (${own && json(own.problems)})`);
  // The same name saved twice is two files.
  const twice = readTzx(cpcTape(made.cpcFile('TWICE', source(3000)), made.cpcFile('TWICE', source(2500))));
  check(twice && json(twice.files.map((f) => f.data.length)) === json([3000, 2500]), 'one name saved twice: two files');
}

// The words: every fact given has them, pieces that are strings or names,
// no full stop of their own, lower-case first; the rows that matter.
{
  const known = new Set(kinds());
  for (const fact of [...facts, ...problems]) {
    const pieces = known.has(fact.is) ? say(fact) : null;
    check(pieces && pieces.every((p) => typeof p === 'string' || typeof p?.name === 'string'), `words for ${fact.is}`);
    check(pieces && !/\.$/.test(pieces.at(-1)), `${fact.is}: no full stop of its own`);
  }
  for (const fact of problems) check(fact.is.startsWith('tape.') && /^[a-z]/.test(say(fact)[0]), `${fact.is}: lower-case first`);
  const given = new Set(problems.map((f) => f.is));
  const unseen = kinds().filter((k) => k.startsWith('tape.') && !given.has(k) && !facts.some((f) => f.is === k));
  check(!unseen.length, `every kind of tape fact is given by some case (${unseen})`);
  const text = (pieces) => pieces.map((p) => (typeof p === 'string' ? p : `<${p.name}>`)).join('');
  const table = [
    [{ is: 'tape.tzx', major: 1, minor: 20 }, 'TZX tape image 1.20'],
    [{ is: 'tape.code', name: 'PROG', length: 1170 }, 'code block <PROG>, 1,170 bytes'],
    [{ is: 'tape.code', name: '', length: 1170 }, 'code block with no name, 1,170 bytes'],
    [{ is: 'tape.cpc-file', name: 'LONG', type: 2, length: 22000, blocks: 11 }, 'binary file <LONG>, 22,000 bytes in 11 blocks'],
    [{ is: 'tape.length', header: 120, length: 100 }, 'its header gives 120 bytes, its data block holds 100 bytes'],
  ];
  for (const [fact, words] of table) check(text(say(fact)) === words, `words: ${text(say(fact))}`);
  const joined = clauses([5, 6, 7, 9].map((block) => ({ is: 'tape.not-read', block, id: 0x15 })));
  check(joined.length === 1 && text(joined[0]) === 'blocks 5–7 and 9 (ID 0x15, direct recording) are not read, and may hold data',
        `words: blocks not read said once (${joined.map(text)})`);
}

// Mutated tapes: no exception, no more offered than the image holds,
// within a few seconds.
{
  const random = seeded(4242);
  const bases = [
    tapeBytes,
    made.tzx(made.generalized(bare(0, header(3, 'GEN', 200))), made.generalized(bare(0xff, source(200))), made.direct(Buffer.alloc(9)),
             made.csw(Buffer.alloc(9)), made.snapshot(Buffer.alloc(9)), made.standard(bare(0, header(3, 'S', 9))), made.pure(bare(0xff, source(9)))),
    cpcTape(made.cpcFile('A', source(5000)), made.cpcFile('B', basic, { type: 0 })),
  ];
  let thrown = 0;
  let over = 0;
  for (const b of mutated(bases, 3000, random, 600)) {
    try {
      for (const image of [tap(u8(b)), tzx(u8(b))]) {
        if (!image) continue;
        // Every file is bytes of the image, each block's once: together
        // no more than the image.
        if (image.files.reduce((sum, f) => sum + f.data.length, 0) > b.length) over += 1;
        for (const p of factsOf(image)) say(p);
      }
    } catch (e) {
      thrown += 1;
      if (thrown === 1) console.log(e);
    }
  }
  // CPC records whose CRCs hold and whose headers say anything: block
  // numbers out of order, lengths past their records, flags at random.
  for (let i = 0; i < 300; ++i) {
    const records = [];
    for (let r = random(12); r > 0; --r) {
      if (random(2)) {
        records.push(made.record(0x2c, made.cpcHeader({ name: 'AB'.slice(0, random(3)), number: random(6), last: !random(4), type: random(256),
                                                        length: random(4000), load: 0, first: !random(3), total: random(70000) })));
      } else {
        records.push(made.record(0x16, source(random(2500))).subarray(0, random(3) ? undefined : random(3000)));
      }
    }
    const b = made.tzx(...records.map((r) => made.turbo(r)));
    try {
      const image = tzx(u8(b));
      if (image.files.reduce((sum, f) => sum + f.data.length, 0) > b.length) over += 1;
      for (const f of [...image.files, ...image.passed]) for (const p of [f.what, ...f.problems]) say(p);
      for (const p of image.problems) say(p);
    } catch (e) {
      thrown += 1;
      if (thrown === 1) console.log(e);
    }
  }
  check(!thrown, `mutated tapes: ${thrown} threw`);
  check(!over, `mutated tapes: ${over} offered more than they hold`);
}

finish();
