// The page's reading of tape and disk images and of headed files
// (images/index.js, its list of readers), under node: images made by tools that nobody here wrote
// (libdsk's dskform, cpmtools' cpmcp, fuse-emulator-utils' tapeconv and
// tzxlist) and headers written from their layouts, each file read out of
// an image held to what the tool itself takes out; and bad inputs, each
// told, none hanging. A tool that is not installed is said and its cases
// are skipped.
//
//   node images.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import * as images from '../images/index.js';
import { check, finish, same, scratchFolder, skip } from './checks.mjs';
import { onPath } from './engines.mjs';
import { amsdos, block, header, padded, plus3dos } from './made.mjs';


const scratch = scratchFolder('images');

const source = Buffer.from('LOOP\xc4EC\r\xceOP\r', 'latin1');
const long = Buffer.alloc(40000);
for (let i = 0; i < long.length; ++i) long[i] = [0x4c, 0xc4, 0x45, 0x0d, 0x41][i % 5];

// Headed files, loose: the data from byte 128 for the header's length,
// the padding after it left out; a header that claims more is converted
// to the end and said; one that fails its sum is no header.
{
  const p = images.unheadered(new Uint8Array(padded(plus3dos(source))));
  check(p && same(p.data, source) && p.header === '+3DOS' && p.length === source.length && !p.problems.length, '+3DOS header');
  const a = images.unheadered(new Uint8Array(padded(amsdos(source), 0)));
  check(a && same(a.data, source) && a.header === 'AMSDOS' && a.length === source.length, 'AMSDOS header');
  const cut = plus3dos(long).subarray(0, 1128);
  const c = images.unheadered(new Uint8Array(cut));
  check(c && c.data.length === 1000 && c.problems.length === 1 && c.problems[0].is === 'header-claims-more' &&
        c.problems[0].claimed === long.length && c.problems[0].held === 1000,
        `a header claiming more than the file holds (${JSON.stringify(c && c.problems)})`);
  const bad = padded(plus3dos(source));
  bad[127] ^= 1;
  check(images.unheadered(new Uint8Array(bad)) === null, 'a +3DOS header whose sum fails is none');
  check(images.unheadered(new Uint8Array(256)) === null, 'zeros are no AMSDOS header');
  const unprintable = amsdos(source, 'PR\x01G    GEN');
  check(images.unheadered(new Uint8Array(unprintable)) === null, 'an AMSDOS name that is not printable is no header');
  // A type that AMSDOS does not write, its sum made to hold: no header.
  const untyped = amsdos(source);
  untyped[18] = 0x7f;
  let sum = 0;
  for (let i = 0; i < 67; ++i) sum += untyped[i];
  untyped.writeUInt16LE(sum & 0xffff, 67);
  check(images.unheadered(new Uint8Array(untyped)) === null, 'an AMSDOS header of a type that AMSDOS has not is no header');
  // Past 64 KiB: the length's third byte counts.
  const big = images.unheadered(new Uint8Array(amsdos(Buffer.alloc(70000, 0x41))));
  check(big && big.length === 70000, `an AMSDOS length past 64 KiB (${big && big.length})`);
  check(images.unheadered(new Uint8Array(padded(source))) === null && images.open(new Uint8Array(padded(source))) === null,
        'a plain source is neither');
}

const tape = Buffer.concat([block(0, header(3, 'PROG', source.length)), block(0xff, source),
                            block(0xff, Buffer.from('LOOSE')), block(0, header(3, 'BAD', 3)),
                            block(0xff, Buffer.from('ABC'), true)]);
{
  const t = images.open(new Uint8Array(tape));
  check(t && t.kind === 'tape' && t.what.is === 'tape.tap' && t.files.length === 3, `a TAP image (${t && JSON.stringify(t.what)})`);
  const [prog, loose, bad] = t ? t.files : [];
  check(prog && prog.name === 'PROG' && same(prog.data, source) && prog.what.is === 'tape.code' &&
        prog.what.length === source.length && !prog.problems.length, 'a header names its code block, without its trailing spaces');
  check(loose && loose.name === 'BLOCK3' && same(loose.data, Buffer.from('LOOSE')), 'a block without a header');
  check(bad && same(bad.data, Buffer.from('ABC')) && bad.problems.some((p) => p.is === 'tape.checksum'),
        'a block whose checksum fails is still read, and said');
  // Cut off in its last block: still a tape, its whole blocks read and the
  // tail said, never offered.
  const cut = images.open(new Uint8Array(tape.subarray(0, tape.length - 2)));
  check(cut && cut.files.length === 2 && cut.problems.some((p) => p.is === 'tape.cut-off'),
        `a tape cut off in its last block (${cut && JSON.stringify(cut.problems)})`);
  const past = Buffer.from(tape);
  past.writeUInt16LE(60000, 0);
  check(images.open(new Uint8Array(past)) === null, 'a length past the end is no tape');
  // A large file that begins like a tape is told apart at once.
  const huge = Buffer.alloc(32 * 2 ** 20, 0x41);
  huge.writeUInt16LE(19, 0);
  check(images.open(new Uint8Array(huge)) === null, 'a huge file that begins like a tape');
}

// TZX: made from the TAP by tapeconv and listed by tzxlist where they are
// here; and one written by the test with blocks of every kind that holds
// no data, a turbo and a pure data block, and an unknown block at the end.
if (onPath('tapeconv') && onPath('tzxlist')) {
  fs.writeFileSync(path.join(scratch, 'T.TAP'), tape);
  execFileSync('tapeconv', [path.join(scratch, 'T.TAP'), path.join(scratch, 'T.TZX')]);
  const listed = execFileSync('tzxlist', [path.join(scratch, 'T.TZX')], { encoding: 'latin1' });
  const t = images.open(new Uint8Array(fs.readFileSync(path.join(scratch, 'T.TZX'))));
  check(t && t.what.is === 'tape.tzx' && t.files.length === 3 && same(t.files[0].data, source) &&
        t.files[0].name === 'PROG' && !t.problems.length, `tapeconv's TZX (${t && JSON.stringify(t.what)})`);
  check((listed.match(/Standard Speed Data/g) || []).length === 5, `tzxlist lists the blocks read (${listed})`);
} else {
  skip("tapeconv's TZX", 'tapeconv and tzxlist not found (on Debian: apt-get install fuse-emulator-utils)');
}
{
  const raw = (id, ...parts) => Buffer.concat([Buffer.from([id]), ...parts]);
  const u16 = (n) => { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b; };
  const u24 = (n) => { const b = Buffer.alloc(3); b.writeUIntLE(n, 0, 3); return b; };
  const tapBlock = (flag, data) => block(flag, data).subarray(2);
  const turboData = tapBlock(0xff, source);
  const pureData = tapBlock(0xff, Buffer.from('PURE'));
  const made = Buffer.concat([
    Buffer.from('ZXTape!\x1a\x01\x14', 'latin1'),
    raw(0x30, Buffer.from([5]), Buffer.from('hello')),
    raw(0x21, Buffer.from([3]), Buffer.from('grp')),
    raw(0x10, u16(1000), u16(19), tapBlock(0, header(3, 'TURBO', source.length))),
    raw(0x11, Buffer.alloc(15), u24(turboData.length), turboData),
    raw(0x20, u16(500)),
    raw(0x12, Buffer.alloc(4)),
    raw(0x13, Buffer.from([2]), Buffer.alloc(4)),
    raw(0x14, Buffer.alloc(7), u24(pureData.length), pureData),
    raw(0x22),
    raw(0x32, u16(3), Buffer.from([1, 0, 0])),
    raw(0x5a, Buffer.alloc(9)),
    raw(0x99, Buffer.alloc(40)),
  ]);
  const t = images.open(new Uint8Array(made));
  check(t && t.files.length === 2 && t.files[0].name === 'TURBO' && same(t.files[0].data, source) &&
        same(t.files[1].data, Buffer.from('PURE')), `a TZX of every kind of block (${t && t.files.map((f) => f.name)})`);
  check(t && t.problems.length === 1 && t.problems[0].is === 'tape.unknown-block' && t.problems[0].id === 0x99,
        `an unknown block ends the listing, and is said (${t && JSON.stringify(t.problems)})`);
  const cut = images.open(new Uint8Array(made.subarray(0, 60)));
  check(cut && cut.problems.some((p) => p.is === 'tape.block-cut-off'), 'a TZX cut off within a block');
}

// Disks made by dskform and filled by cpmcp, in each format and both kinds
// of image: every file read out as cpmcp takes it out, a header off.
const formats = [['pcw180', 'pcw', '+3'], ['cpcdata', 'cpcdata', 'CPC data'], ['cpcsys', 'cpcsys', 'CPC system']];
if (onPath('dskform') && onPath('cpmcp')) {
  const files = { 'A.GEN': source, 'LONG.GEN': long, 'P3.GEN': padded(plus3dos(source)), 'AM.GEN': padded(amsdos(source), 0) };
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(scratch, name), bytes);
  fs.writeFileSync(path.join(scratch, 'U1.GEN'), source);
  for (const type of ['dsk', 'edsk']) {
    for (const [format, def, kind] of formats) {
      const what = `${type} ${format}`;
      const image = path.join(scratch, `${type}-${format}.dsk`);
      execFileSync('dskform', ['-type', type, '-format', format, image], { stdio: 'ignore' });
      execFileSync('cpmcp', ['-f', def, '-T', type, image, ...Object.keys(files).map((n) => path.join(scratch, n)), '0:'], { cwd: scratch });
      execFileSync('cpmcp', ['-f', def, '-T', type, image, path.join(scratch, 'U1.GEN'), '1:']);
      const d = images.open(new Uint8Array(fs.readFileSync(image)));
      check(d && d.what.format === kind && d.files.length === 5 && !d.problems.length,
            `${what}: ${d && JSON.stringify(d.what)} ${d && JSON.stringify(d.problems)}`);
      for (const name of [...Object.keys(files), 'U1.GEN']) {
        const user = name === 'U1.GEN' ? 1 : 0;
        const out = path.join(scratch, `out-${name}`);
        execFileSync('cpmcp', ['-f', def, '-T', type, image, `${user}:${name}`, out]);
        const taken = fs.readFileSync(out);
        const headed = images.unheadered(new Uint8Array(taken));
        const expected = headed ? headed.data : taken;
        const found = d && d.files.find((f) => f.name === name && f.folder.join() === (user ? 'USER1' : ''));
        check(found && same(found.data, expected), `${what}: ${name} read as cpmcp takes it out`);
      }
      // The same directory, with an extent made to overlap another file's
      // and one to point outside the disk; and the image cut in half.
      const bytes = fs.readFileSync(image);
      const broken = images.open(new Uint8Array(bytes.subarray(0, bytes.length >> 1)));
      const told = broken ? [...broken.problems, ...broken.files.flatMap((f) => f.problems)] : [];
      check(told.length >= 1, `${what}: cut in half, said (${JSON.stringify(told)})`);
    }
  }
  // Directory damage, on a standard +3 disk: the directory is the first
  // two blocks after the reserved track, 512-byte sectors in ID order.
  const image = path.join(scratch, 'dsk-pcw180.dsk');
  const bytes = Buffer.from(fs.readFileSync(image));
  const dir = 256 + (256 + 9 * 512) + 256; // the second track's sector data
  const entries = [];
  for (let e = 0; e < 64; ++e) if (bytes[dir + 32 * e] === 0) entries.push(dir + 32 * e);
  bytes[entries[1] + 16] = bytes[entries[0] + 16];
  bytes[entries[2] + 16] = 250;
  const damaged = images.open(new Uint8Array(bytes));
  const told = damaged ? [...damaged.files, ...damaged.passed].flatMap((f) => f.problems) : [];
  check(told.some((p) => p.is === 'disk.blocks-shared') && told.some((p) => p.is === 'disk.blocks-outside'),
        `extents that overlap or point outside the disk are said (${JSON.stringify(told)})`);
} else {
  skip('disks made by dskform and cpmcp', 'dskform or cpmcp not found (on Debian: apt-get install libdsk-utils cpmtools)');
}
{
  const empty = Buffer.alloc(256);
  empty.write('MV - CPCEMU Disk-File\r\nDisk-Info\r\n', 0, 'latin1');
  const d = images.open(new Uint8Array(empty));
  check(d && d.problems.length === 1 && d.problems[0].is === 'disk.empty' && !d.files.length,
        `a DSK of 0 tracks (${d && JSON.stringify(d.problems)})`);
  const short = images.open(new Uint8Array(empty.subarray(0, 100)));
  check(short && short.problems.length === 1 && short.problems[0].is === 'disk.header-cut', 'a DSK cut within its header');
}

finish();
