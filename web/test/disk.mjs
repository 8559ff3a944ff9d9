// The disk reader (images/dsk.js and images/cpm.js), under node: disks
// formatted by libdsk's dskform (or made here from the DSK layout, for
// geometries that it does not make) and filled by cpmtools' cpmcp, every
// file read out as cpmcp takes it out and every name as cpmls lists it;
// directories damaged by hand, each fault said where it is and no byte
// offered that is not the file's; and mutated images, none throwing or
// offering more than the image holds. A tool that is not installed is
// said and its cases are skipped.
//
//   node web/test/disk.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { dsk } from '../images/dsk.js';
import { unheadered } from '../images/headers.js';
import { clauses, kinds } from '../images/words.js';
import { check, finish, same, scratchFolder, skip } from './checks.mjs';
import { onPath } from './engines.mjs';
import { blank, build, entriesAt, entry, parse, geometry } from './made-disk.mjs';
import { amsdos, padded, plus3dos } from './made.mjs';

const scratch = scratchFolder('disk');
const read = (bytes) => dsk(new Uint8Array(bytes));
const kindsOf = (list) => list.map((f) => f.is);
// A fact's words as plain text, names as they are.
const text = (facts) => clauses(facts).map((c) => c.map((p) => (typeof p === 'string' ? p : p.name)).join(''));
const pathOf = (f) => [...f.folder, f.name].join('/');

// Bytes that no two files share, so that a file read from the wrong place shows.
let seed = 1;
const random = () => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed >> 16;
};
const noise = (n) => Buffer.from(Array.from({ length: n }, () => random() & 0xff));
const source = Buffer.from('LOOP\xc4EC\r\xceOP\r', 'latin1');

// The cpmtools formats: those of its own diskdefs that these disks are,
// and two that it lacks, whose geometry libdsk takes from the disk's first
// sector as this reader does.
const ours = `
diskdef plus3-80
  seclen 512
  tracks 80
  sectrk 9
  blocksize 2048
  maxdir 128
  skew 1
  boottrk 1
  os 3
end
diskdef pcw-successive
  seclen 512
  tracks 160
  sectrk 9
  blocksize 2048
  maxdir 256
  skew 1
  boottrk 1
  os 3
end
`;
const tools = onPath('dskform') && onPath('cpmcp') && onPath('cpmls');
if (tools) {
  const system = fs.readFileSync('/etc/cpmtools/diskdefs', 'latin1');
  const theirs = ['pcw', 'cf2dd', 'cpcdata', 'cpcsys'].map((name) => system.match(new RegExp(`^diskdef ${name}\\n[^]*?^end$`, 'm'))[0]);
  fs.writeFileSync(path.join(scratch, 'diskdefs'), `${theirs.join('\n')}\n${ours}`);
} else skip('disks filled by cpmcp', 'dskform, cpmcp or cpmls not found (on Debian: apt-get install libdsk-utils cpmtools)');

let made = 0;
// A new disk image in the scratch folder: from dskform's FORMAT, or BYTES.
function disk(type, format, bytes) {
  const image = path.join(scratch, `disk${(made += 1)}.dsk`);
  if (bytes) fs.writeFileSync(image, bytes);
  else execFileSync('dskform', ['-type', type, '-format', format, image], { stdio: 'ignore' });
  return image;
}
const cpm = (tool, def, type, image, ...rest) =>
  execFileSync(tool, ['-f', def, '-T', type, image, ...rest], { cwd: scratch, encoding: 'latin1' });
// Files (name: bytes) put on IMAGE in user area USER.
function put(def, type, image, user, files) {
  const dir = fs.mkdtempSync(path.join(scratch, 'in-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  cpm('cpmcp', def, type, image, ...Object.keys(files).map((n) => path.join(dir, n)), `${user}:`);
}
// What cpmls lists and cpmcp takes out: "USER16/NAME" (user 0 bare) to bytes.
function taken(def, type, image) {
  const out = new Map();
  let user = 0;
  for (const line of cpm('cpmls', def, type, image).split('\n')) {
    if (/^\d+:$/.test(line)) user = Number(line.slice(0, -1));
    else if (line) {
      const dir = fs.mkdtempSync(path.join(scratch, 'out-'));
      cpm('cpmcp', def, type, image, `${user}:${line}`, path.join(dir, 'f'));
      out.set(`${user ? `USER${user}/` : ''}${line.toUpperCase()}`, fs.readFileSync(path.join(dir, 'f')));
    }
  }
  return out;
}
// Whether the reader's files of IMAGE are those that cpmls lists, each
// with the bytes that cpmcp takes out (the header off, where one is).
function asTheToolsSay(what, def, type, image, d = read(fs.readFileSync(image))) {
  const expected = taken(def, type, image);
  const got = new Map((d?.files ?? []).map((f) => [pathOf(f), f]));
  check(got.size === expected.size && [...expected.keys()].every((k) => got.has(k)),
        `${what}: the files are those cpmls lists (${[...got.keys()].length} read, ${expected.size} listed)`);
  for (const [name, bytes] of expected) {
    const f = got.get(name);
    const inner = unheadered(new Uint8Array(bytes));
    check(f && same(f.data, inner ? inner.data : bytes) && !f.problems.length, `${what}: ${name} read as cpmcp takes it out`);
  }
  check(d && !d.problems.length && !d.passed.length, `${what}: nothing said wrong (${d && text(d.problems)})`);
  return d;
}

// Every format, in both kinds of image: dskform's, and those made here
// for a +3 disk of 80 tracks on one side, of the +3 default (a first
// sector of 0xE5), and of two sides used one after the other.
const formats = [
  { format: 'pcw180', def: 'pcw', is: { format: '+3', sides: 1, tracks: 40, blockSize: 1024, entries: 64, from: 'boot sector' } },
  { format: 'pcw720', def: 'cf2dd', is: { format: 'PCW', sides: 2, tracks: 80, blockSize: 2048, entries: 256, from: 'boot sector' } },
  { format: 'cpcdata', def: 'cpcdata', is: { format: 'CPC data', sides: 1, tracks: 40, blockSize: 1024, entries: 64, from: 'sector IDs' } },
  { format: 'cpcsys', def: 'cpcsys', is: { format: 'CPC system', sides: 1, tracks: 40, blockSize: 1024, entries: 64, from: 'sector IDs' } },
  { made: (extended) => blank({ extended, cylinders: 80, boot: geometry({ tracks: 80, blockShift: 4, dirBlocks: 2 }) }),
    format: '+3 80-track', def: 'plus3-80', is: { format: '+3', sides: 1, tracks: 80, blockSize: 2048, entries: 128, from: 'boot sector' } },
  { made: (extended) => blank({ extended, cylinders: 40 }),
    format: '+3 default', def: 'pcw', is: { format: '+3', sides: 1, tracks: 40, blockSize: 1024, entries: 64, from: 'default' } },
  { made: (extended) => blank({ extended, cylinders: 80, sides: 2, boot: geometry({ format: 3, sidedness: 2, tracks: 80, blockShift: 4, dirBlocks: 4 }) }),
    format: 'PCW successive sides', def: 'pcw-successive',
    is: { format: 'PCW', sides: 2, tracks: 80, blockSize: 2048, entries: 256, from: 'boot sector' } },
];
if (tools) {
  for (const type of ['dsk', 'edsk']) {
    for (const f of formats) {
      const what = `${type} ${f.format}`;
      const image = disk(type, f.format, f.made && f.made(type === 'edsk'));
      const files = { 'A.GEN': source, 'LONG.GEN': noise(40000), 'P3.GEN': padded(plus3dos(source)), 'AM.GEN': padded(amsdos(source), 0) };
      // On two sides, a file long enough to reach the second.
      if (f.is.sides === 2) files['BIG.BIN'] = noise(400000);
      put(f.def, type, image, 0, files);
      put(f.def, type, image, 1, { 'U1.GEN': noise(3000) });
      const d = asTheToolsSay(what, f.def, type, image);
      const is = { is: 'disk.cpm', container: type === 'dsk' ? 'DSK' : 'extended DSK', sectors: 9, sectorSize: 512, ...f.is };
      check(d && Object.entries(is).every(([k, v]) => d.what[k] === v), `${what}: the disk is ${JSON.stringify(is)} (${JSON.stringify(d?.what)})`);
      const p3 = d?.files.find((x) => x.name === 'P3.GEN');
      const am = d?.files.find((x) => x.name === 'AM.GEN');
      check(p3?.what.is === 'headed' && p3.what.header === '+3DOS' && p3.what.length === source.length &&
            am?.what.is === 'headed' && am.what.header === 'AMSDOS', `${what}: headers taken off and said`);
      const u1 = d?.files.find((x) => x.name === 'U1.GEN');
      check(u1 && u1.folder.join() === 'USER1' && d.files.find((x) => x.name === 'A.GEN').folder.length === 0,
            `${what}: user 1 in the folder USER1, user 0 in none`);
    }
  }
}

// Directories fuller than 32 or 64 entries: every file listed and read.
if (tools) {
  for (const [format, def, count] of [['pcw180', 'pcw', 40], ['pcw720', 'cf2dd', 160]]) {
    const image = disk('dsk', format);
    const files = {};
    for (let i = 0; i < count; ++i) files[`F${String(i).padStart(3, '0')}.TXT`] = noise(100 + 37 * i);
    put(def, 'dsk', image, 0, files);
    const d = asTheToolsSay(`${count} files on ${format}`, def, 'dsk', image);
    check(d?.files.length === count, `${count} files on ${format}: ${d?.files.length} read`);
  }
}

// User areas 16 to 31, and one name in two areas: each its own file.
if (tools) {
  const image = disk('dsk', 'pcw180');
  put('pcw', 'dsk', image, 0, { 'SAME.TXT': noise(500) });
  put('pcw', 'dsk', image, 16, { 'SAME.TXT': noise(700) });
  put('pcw', 'dsk', image, 31, { 'TOP.TXT': noise(900) });
  const d = asTheToolsSay('user areas 16-31', 'pcw', 'dsk', image);
  check(d && d.files.map(pathOf).sort().join() === 'SAME.TXT,USER16/SAME.TXT,USER31/TOP.TXT',
        `user areas 16 and 31, one name in two (${d?.files.map(pathOf)})`);
}

// A CP/M file of 40,000 bytes, three extents of 1 KiB blocks, on a +3
// disk whose directory is made by hand: the entries, by place, and the
// file as cpmcp takes it out before any damage.
const plus3Dir = (image) => entriesAt(image, 1, 0, [1, 2, 3, 4]);
const long = noise(40000);
const short = noise(2000);
function damaged(change) {
  const image = disk('dsk', 'pcw180');
  put('pcw', 'dsk', image, 0, { 'LONG.GEN': long, 'SHORT.GEN': short });
  const bytes = fs.readFileSync(image);
  const at = plus3Dir(bytes);
  const used = at.filter((a) => bytes[a] === 0);
  const extent = (n) => used.find((a) => bytes.toString('latin1', a + 1, a + 9) === 'LONG    ' && bytes[a + 12] === n);
  change(bytes, { at, used, extent, free: at.filter((a) => bytes[a] === 0xe5) });
  fs.writeFileSync(image, bytes);
  return { image, d: read(bytes) };
}
const fileOf = (d, name) => d?.files.find((f) => f.name === name) ?? d?.passed.find((f) => f.name === name);
if (tools) {
  // Extents in reverse directory order are joined in extent order.
  {
    const { image, d } = damaged((b, { used }) => {
      const copies = used.map((a) => Buffer.from(b.subarray(a, a + 32))).reverse();
      used.forEach((a, i) => copies[i].copy(b, a));
    });
    asTheToolsSay('extents in reverse directory order', 'pcw', 'dsk', image, d);
    check(same(fileOf(d, 'LONG.GEN')?.data, long), 'extents in reverse directory order: LONG.GEN whole');
  }
  // A missing middle extent: the file is whole to its start, and what is
  // missing is said with the bytes that it would hold.
  {
    const { d } = damaged((b, { extent }) => { b[extent(1)] = 0xe5; });
    const f = fileOf(d, 'LONG.GEN');
    const missing = f?.problems.find((p) => p.is === 'disk.extent-missing');
    check(f && same(f.data, long.subarray(0, 16384)) && missing?.from === 16384 && missing.to === 32767,
          `a missing middle extent: the first 16,384 bytes offered, the rest said (${f && text(f.problems)})`);
    check(same(fileOf(d, 'SHORT.GEN')?.data, short) && !fileOf(d, 'SHORT.GEN').problems.length,
          'a missing extent of one file leaves another whole');
  }
  // A stale copy of an extent, pointing elsewhere: which is the file's
  // cannot be told.
  {
    const { d } = damaged((b, { extent, free }) => {
      b.copy(b, free[0], extent(1), extent(1) + 32);
      b.fill(0, free[0] + 16, free[0] + 32);
      b.fill(150, free[0] + 16, free[0] + 17);
    });
    const f = fileOf(d, 'LONG.GEN');
    check(f && same(f.data, long.subarray(0, 16384)) && kindsOf(f.problems).includes('disk.extent-repeated'),
          `a repeated extent: the file to its start offered, said (${f && text(f.problems)})`);
  }
  // 64 entries of one file, each pointing at the same 16 blocks: no byte
  // offered twice, and the blocks said once as a run.
  {
    const { d } = damaged((b, { at }) => {
      const blocks = Array.from({ length: 16 }, (_, i) => 2 + i);
      at.forEach((a, i) => entry(0, 'LONG.GEN', i, 128, blocks).copy(b, a));
    });
    const f = fileOf(d, 'LONG.GEN');
    const offered = d ? d.files.reduce((n, x) => n + x.data.length, 0) : Infinity;
    check(d && offered <= 16384 && f && text(f.problems).includes('blocks 2–17 are used more than once in this file'),
          `64 entries over the same 16 blocks: ${offered} bytes offered (${f && text(f.problems)})`);
  }
  // A block of one file in another's entry, and one past the disk's end:
  // both files said, neither offered past them.
  {
    let shared;
    const { d } = damaged((b, { used, extent }) => {
      const other = used.find((a) => b.toString('latin1', a + 1, a + 6) === 'SHORT');
      shared = b[extent(0) + 16];
      b[other + 17] = shared;
      b[extent(2) + 18] = 250;
    });
    const l = fileOf(d, 'LONG.GEN');
    const s = fileOf(d, 'SHORT.GEN');
    check(s && same(s.data, short.subarray(0, 1024)) &&
          text(s.problems).includes(`block ${shared} is also used by LONG.GEN`),
          `a block in two files: the second file to it (${s && text(s.problems)})`);
    check(l && !d.files.includes(l) && text(l.problems).includes(`block ${shared} is also used by SHORT.GEN`) &&
          text(l.problems).includes('block 250 is outside the disk, which has 175 blocks'),
          `a block in two files and one outside the disk: the first file, whole nowhere, passed over (${l && text(l.problems)})`);
  }
}

// A CP/M 3 disc label and date stamps, written by hand (mkfs.cpm writes
// them on raw images only): no files.
if (tools) {
  const image = disk('dsk', 'pcw180');
  put('pcw', 'dsk', image, 0, { 'A.GEN': source });
  const bytes = fs.readFileSync(image);
  const free = plus3Dir(bytes).filter((a) => bytes[a] === 0xe5);
  entry(0x20, 'DISCNAMELBL', 0, 0, []).copy(bytes, free[0]);
  Buffer.alloc(32, 0).fill(0x21, 0, 1).copy(bytes, free[1]);
  fs.writeFileSync(image, bytes);
  const d = asTheToolsSay('a disc label and date stamps', 'pcw', 'dsk', image);
  check(d?.files.length === 1, `a disc label and date stamps are no files (${d?.files.map(pathOf)})`);
}

// An extended image of two sides whose tracks differ in size, side 1's
// sectors in reverse order with a sector that CP/M does not use after
// them: the track-size table read by track and side, sectors by ID.
if (tools) {
  const image = disk('edsk', 'pcw720');
  put('cf2dd', 'edsk', image, 0, { 'BIG.BIN': noise(300000), 'A.GEN': source });
  const layout = parse(fs.readFileSync(image));
  for (const t of layout.tracks) {
    if (t.head !== 1) continue;
    t.sectors.reverse();
    t.sectors.push({ c: t.cylinder, h: 1, r: 0x7f, n: 1, st1: 0, st2: 0, data: Buffer.alloc(256, 0x55) });
  }
  const reshaped = build(layout);
  fs.writeFileSync(image, reshaped);
  check(reshaped[0x34] !== reshaped[0x35], 'the sides\' tracks differ in size');
  asTheToolsSay('an extended image of two sides, tracks of two sizes', 'cf2dd', 'edsk', image);
}

// An AMSDOS header past 64 KiB, on a CPC data disk.
if (tools) {
  const image = disk('dsk', 'cpcdata');
  const data = noise(70000);
  put('cpcdata', 'dsk', image, 0, { 'BIG.BIN': padded(amsdos(data, 'BIG     BIN'), 0) });
  const d = asTheToolsSay('AMSDOS past 64 KiB', 'cpcdata', 'dsk', image);
  const f = d?.files[0];
  check(f && same(f.data, data) && f.what.is === 'headed' && f.what.length === 70000, `AMSDOS past 64 KiB (${f?.data.length})`);
}

// An image cut off: the blocks past its end said as one run, the file
// offered to them; a sector missing from its track said as well.
if (tools) {
  const image = disk('dsk', 'pcw180');
  const data = noise(60000);
  put('pcw', 'dsk', image, 0, { 'LONG.GEN': data });
  const whole = fs.readFileSync(image);
  // Within the second sector of track 12: block 49 ends with its first.
  const cut = whole.subarray(0, 0x100 + 12 * 0x1300 + 0x100 + 700);
  const d = read(cut);
  const f = fileOf(d, 'LONG.GEN');
  const said = f ? text(f.problems) : [];
  check(f && d.files.includes(f) && same(f.data, data.subarray(0, f.data.length)) && f.data.length === (50 - 2) * 1024 &&
        said.filter((t) => t.includes('cannot be read')).length === 1 &&
        said.includes(`blocks 50–${1 + Math.ceil(60000 / 1024)} cannot be read (past the end of the image)`),
        `an image cut off (${said})`);
  check(d && kindsOf(d.problems).join() === 'disk.image-cut', `an image cut off is said (${d && text(d.problems)})`);
  const layout = parse(whole);
  layout.tracks[5].sectors.splice(3, 1);
  const g = fileOf(read(build(layout)), 'LONG.GEN');
  check(g && text(g.problems).includes('block 19 cannot be read (a sector is not on the image)') &&
        same(g.data, data.subarray(0, 17 * 1024)),
        `a missing sector (${g && text(g.problems)})`);
}

// A record count past the blocks of its extent.
if (tools) {
  const { d } = damaged((b, { extent }) => { b.fill(0, extent(2) + 20, extent(2) + 32); });
  const f = fileOf(d, 'LONG.GEN');
  check(f && same(f.data, long.subarray(0, 32768 + 4096)) && text(f.problems).includes('extent 2 gives 57 records, its blocks hold 32'),
        `a record count past its extent's blocks (${f && text(f.problems)})`);
}

// Disks whose geometry cannot be told: said, and nothing read.
{
  const boot = (fields) => geometry({ tracks: 40, blockShift: 3, dirBlocks: 2, ...fields });
  const cases = [
    ['two sides, no geometry in the boot sector', blank({ cylinders: 40, sides: 2 }), 'disk.sides-untold'],
    ['sector IDs of no format', blank({ cylinders: 40, first: 0x11 }), 'disk.sector-ids-unknown'],
    ['a boot sector giving two sides on a one-sided image', blank({ cylinders: 40, boot: boot({ sidedness: 1 }) }), 'disk.geometry-contradicts'],
    ['a boot sector giving 10 sectors on a track of 9', blank({ cylinders: 40, sectors: 10, boot: boot({ sectors: 9 }) }), 'disk.geometry-contradicts'],
    ['a boot sector giving format 7', blank({ cylinders: 40, boot: boot({ format: 7 }) }), 'disk.geometry-bad'],
    ['a boot sector giving 1 KiB blocks and 16-bit block numbers', blank({ cylinders: 80, sides: 2, boot: boot({ tracks: 80, sidedness: 1 }) }), 'disk.geometry-bad'],
    ['a header of 0 tracks', blank({ cylinders: 0 }), 'disk.empty'],
    ['a header cut off', blank({ cylinders: 1 }).subarray(0, 100), 'disk.header-cut'],
    ['a first track unformatted', (() => { const l = parse(blank({ extended: true, cylinders: 2 })); l.tracks[0] = null; return build(l); })(),
     'disk.first-track-unreadable'],
  ];
  for (const [what, bytes, kind] of cases) {
    const d = read(bytes);
    check(d && d.kind === 'disk' && !d.files.length && !d.passed.length && kindsOf(d.problems).at(-1) === kind && text(d.problems).length,
          `${what}: ${kind} (${d && text(d.problems)})`);
  }
  check(read(Buffer.from('not a disk at all')) === null, 'bytes that are no DSK are none');
}

// Mutated images: none throws, none offers more bytes than it holds, and
// every fact has its words.
{
  const fixtures = [blank({ cylinders: 40 }), blank({ extended: true, cylinders: 80, sides: 2, boot: geometry({ format: 3, sidedness: 1, tracks: 80, blockShift: 4, dirBlocks: 4 }) })];
  if (tools) {
    for (const [format, def, type] of [['pcw180', 'pcw', 'dsk'], ['pcw720', 'cf2dd', 'edsk'], ['cpcdata', 'cpcdata', 'dsk']]) {
      const image = disk(type, format);
      put(def, type, image, 0, { 'A.GEN': source, 'LONG.GEN': noise(30000), 'P3.GEN': padded(plus3dos(noise(5000))) });
      put(def, type, image, 3, { 'B.GEN': noise(3000) });
      fixtures.push(fs.readFileSync(image));
    }
  }
  seed = 12345;
  const known = new Set(kinds());
  let worst = null;
  for (let round = 0; round < 3000; ++round) {
    const base = fixtures[round % fixtures.length];
    let b = Buffer.from(base);
    // Most changes fall on the headers and the first tracks, where the
    // geometry and the directory are.
    for (let n = 1 + (random() % 8); n > 0; --n) {
      const near = random() % 4 ? random() % Math.min(b.length, 0x100 + 4 * 0x1300) : (random() * 65536 + random()) % b.length;
      b[near] = random() & 0xff;
    }
    if (round % 7 === 0) b = b.subarray(0, random() * 64 % b.length);
    let d;
    try {
      d = read(b);
      const facts = d ? [d.what, ...d.problems, ...d.files.flatMap((f) => [f.what, ...f.problems]), ...d.passed.flatMap((f) => [f.what, ...f.problems])] : [];
      for (const f of facts) if (!known.has(f.is)) throw new Error(`a fact of kind ${f.is} has no words`);
      clauses(facts);
    } catch (e) {
      worst = worst ?? `round ${round}: ${e.stack}`;
      continue;
    }
    const offered = d ? d.files.reduce((n, f) => n + f.data.length, 0) : 0;
    if (offered > b.length) worst = worst ?? `round ${round}: ${offered} bytes offered from ${b.length}`;
  }
  check(!worst, `mutated images: ${worst}`);
}

finish();
