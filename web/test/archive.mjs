// The page's reading of zip and gzip archives (images/archive.js), under
// node: archives made by python3's zipfile and gzip modules, each entry
// read as python reads it, byte for byte and name for name; damage, each
// said on what it harms and no further; bounds on what an archive may
// inflate to; and mutated archives, none throwing.
//
//   node test/archive.mjs        (from web/)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { gzip, zip } from '../images/archive.js';
import { kinds, say } from '../images/words.js';
import { check, finish, mutated, same, scratchFolder, seeded, skip } from './checks.mjs';
import { onPath } from './engines.mjs';

const scratch = scratchFolder('archive');
const read = (name) => new Uint8Array(fs.readFileSync(path.join(scratch, name)));
const facts = [];
const keep = (archive) => {
  if (archive) facts.push(archive.what, ...archive.problems, ...archive.entries.flatMap((e) => e.problems));
  return archive;
};

// Python writes the archives into the scratch folder, and reads any of
// them back: for a zip, each entry's name and bytes (or the error python
// meets); for a gzip, its bytes.
const python = onPath('python3');
const makes = `
import gzip, io, os, sys, zipfile
os.chdir(sys.argv[1])
def source(n): return bytes([0x4c, 0xc4, 0x45, 0x0d, 0x41, 0xce, 0x10][i % 7] for i in range(n))
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('DEEP.GEN', source(300))
with zipfile.ZipFile('main.zip', 'w') as z:
    z.writestr('STORED.GEN', source(400), compress_type=zipfile.ZIP_STORED)
    z.writestr('DEFLATE.GEN', source(5000) + os.urandom(3000), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('SRC/', b'')
    z.writestr('SRC/IN.GEN', source(50), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('\\u00dcn\\u00efc\\u00f6de \\u2192.GEN', source(60))
    z.writestr('CP437-+-.GEN', source(70))
    with z.open('Z64.GEN', 'w', force_zip64=True) as f:
        f.write(source(2000))
    z.writestr('INNER.ZIP', inner.getvalue())
    z.writestr('EMPTY.GEN', b'')
with zipfile.ZipFile('other.zip', 'w') as z:
    z.writestr('B.GEN', source(100), compress_type=zipfile.ZIP_BZIP2)
    z.writestr('L.GEN', source(100), compress_type=zipfile.ZIP_LZMA)
    z.writestr('D.GEN', source(100), compress_type=zipfile.ZIP_DEFLATED)
with zipfile.ZipFile('many.zip', 'w') as z:
    for i in range(65536): z.writestr(str(i), b'')
    z.writestr('LAST.GEN', source(10))
with zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('BIG.GEN', 'w') as f:
        for i in range(300): f.write(bytes(2 ** 20))
    z.writestr('SMALL.GEN', source(10))
with zipfile.ZipFile('three.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for n in 'ABC': z.writestr(n + '.GEN', source(6000))
with open('named.gz', 'wb') as out:
    with gzip.GzipFile(filename='NAMED.GEN', mode='wb', fileobj=out, mtime=0) as f:
        f.write(source(3000))
open('plain.gz', 'wb').write(gzip.compress(source(1000), mtime=0))
open('multi.gz', 'wb').write(gzip.compress(source(500)) + gzip.compress(source(700)[::-1]) + gzip.compress(b''))
`;
const reads = `
import gzip, json, sys, zipfile
out = []
try:
    if sys.argv[1].endswith('.gz'):
        out.append({'data': gzip.decompress(open(sys.argv[1], 'rb').read()).hex()})
    else:
        with zipfile.ZipFile(sys.argv[1]) as z:
            for info in z.infolist():
                if info.is_dir(): continue
                try: out.append({'name': info.filename, 'data': z.read(info).hex()})
                except Exception as e: out.append({'name': info.filename, 'error': type(e).__name__})
except Exception as e:
    out.append({'error': type(e).__name__})
print(json.dumps(out))
`;
const pythonReads = (file) => JSON.parse(execFileSync('python3', ['-c', reads, path.join(scratch, file)], { encoding: 'utf8' }));
const write = (name, bytes) => fs.writeFileSync(path.join(scratch, name), bytes);

// Where each entry's headers are, in a zip python wrote: its local header
// and its central directory entry, by name.
function headers(b) {
  const buf = Buffer.from(b);
  const found = {};
  for (let at = buf.indexOf('PK\x01\x02'); at >= 0; at = buf.indexOf('PK\x01\x02', at + 4)) {
    const name = buf.toString('latin1', at + 46, at + 46 + buf.readUInt16LE(at + 28));
    const local = buf.readUInt32LE(at + 42);
    found[name] = { central: at, local, data: local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28),
                    packed: buf.readUInt32LE(at + 20) };
  }
  return found;
}
const edited = (b, edit) => {
  const copy = Buffer.from(b);
  edit(copy);
  return copy;
};
// Our entries against python's: the same names, bytes, and losses.
function agrees(ours, file, what) {
  const theirs = pythonReads(file);
  const entries = ours ? ours.entries : [];
  check(entries.map((e) => e.path).join('|') === theirs.map((t) => t.name).join('|'),
        `${what}: the entries python lists (${entries.map((e) => e.path)} against ${theirs.map((t) => t.name)})`);
  for (const t of theirs) {
    const e = entries.find((x) => x.path === t.name);
    if (t.error) check(e && e.data === null && e.problems.length === 1, `${what}: ${t.name} lost, and said, as python finds it bad`);
    else check(e && same(e.data, Buffer.from(t.data, 'hex')) && !e.problems.length, `${what}: ${t.name} as python reads it`);
  }
}

if (!python) {
  skip('zips and gzips made by python3', 'python3 not found');
} else {
  execFileSync('python3', ['-c', makes, scratch]);
  // A CP437 name, as python never writes one: the placeholder's bytes, in
  // both headers, made box-drawing and accented characters.
  const main = Buffer.from(read('main.zip'));
  for (let at = main.indexOf('CP437-+-'); at >= 0; at = main.indexOf('CP437-+-', at + 1)) main.set([0x80, 0x9a, 0xe1, 0xc9, 0xcd, 0xbb, 0xb0, 0xfb], at);
  write('main.zip', main);
  const h = headers(main);

  const z = keep(zip(new Uint8Array(main)));
  check(z && z.kind === 'archive' && z.what.is === 'archive.zip' && z.what.entries === 8 && !z.problems.length,
        `python's zip (${z && JSON.stringify(z.what)})`);
  agrees(z, 'main.zip', "python's zip");
  check(z && z.entries.some((e) => e.path === 'Ün\u00efc\u00f6de →.GEN') && z.entries.some((e) => e.path === 'ÇÜß╔═╗░√.GEN'),
        `names: UTF-8 where flagged, CP437 where not (${z && z.entries.map((e) => e.path)})`);
  check(z && !z.entries.some((e) => e.path.endsWith('/')), 'a folder entry is passed over');
  const inner = z && zip(z.entries.find((e) => e.path === 'INNER.ZIP').data);
  check(inner && inner.entries.length === 1 && inner.entries[0].path === 'DEEP.GEN' && inner.entries[0].data.length === 300,
        'a zip within a zip: its entry is the inner zip, which opens');
  check(gzip(new Uint8Array(main)) === null, 'a zip is no gzip');

  // A byte of DEFLATE.GEN's compressed data changed: it alone is lost.
  const damaged = edited(main, (b) => { b[h['DEFLATE.GEN'].data + 200] ^= 0x55; });
  write('damaged.zip', damaged);
  const d = keep(zip(new Uint8Array(damaged)));
  agrees(d, 'damaged.zip', 'a damaged entry');
  check(d && d.entries.find((e) => e.path === 'DEFLATE.GEN').problems.some((p) => ['archive.crc', 'archive.cannot-inflate', 'archive.size'].includes(p.is)),
        'a damaged entry: said as damaged');

  // Changes that python cannot or will not read, each said on its entry.
  const flag = (name, bits) => (b) => {
    b[h[name].local + 6] |= bits;
    b[h[name].central + 8] |= bits;
  };
  for (const [what, edit, name, kind] of [
    ['an encrypted entry', flag('STORED.GEN', 1), 'STORED.GEN', 'archive.encrypted'],
    ['a stored entry whose CRC fails', (b) => { b[h['STORED.GEN'].data] ^= 1; }, 'STORED.GEN', 'archive.crc'],
    ['a local header lost', (b) => { b[h['SRC/IN.GEN'].local] = 0; }, 'SRC/IN.GEN', 'archive.no-local-header'],
  ]) {
    const e = keep(zip(new Uint8Array(edited(main, edit))));
    const lost = e && e.entries.find((x) => x.path === name);
    check(lost && lost.data === null && lost.problems.some((p) => p.is === kind), `${what}: lost and said`);
    check(e && e.entries.filter((x) => x.path !== name).every((x) => x.data && !x.problems.length), `${what}: the others whole`);
  }

  // Methods this page does not inflate: said, and python's deflated one read.
  const o = keep(zip(read('other.zip')));
  check(o && o.entries.map((e) => (e.data ? 'read' : e.problems[0].method)).join() === '12,14,read',
        `bzip2 and LZMA entries: said (${o && o.entries.map((e) => JSON.stringify(e.problems))})`);

  // Cut off: within the central directory, within an entry's data, within
  // a local header; and its central directory overwritten.
  const junk = edited(main, (b) => b.fill(0x41, h['STORED.GEN'].central));
  for (const [what, bytes, stop] of [['cut off within its central directory', main.subarray(0, h['INNER.ZIP'].central + 10)],
                                     ['cut off within an entry', main.subarray(0, h['Z64.GEN'].data + 100)],
                                     ['cut off within a local header', main.subarray(0, h['Z64.GEN'].local + 10), 'archive.cut-off'],
                                     ['whose central directory is overwritten', junk, 'archive.unreadable-from']]) {
    const c = keep(zip(new Uint8Array(bytes)));
    const end = bytes.length;
    check(c && c.problems[0].is === 'archive.no-central-directory' && c.problems[1]?.is === stop,
          `a zip ${what}: said (${c && JSON.stringify(c.problems)})`);
    const before = ['STORED.GEN', 'DEFLATE.GEN', 'SRC/IN.GEN'];
    check(c && before.every((n) => z.entries.find((e) => e.path === n) && same(c.entries.find((e) => e.path === n)?.data,
                                                                              z.entries.find((e) => e.path === n).data)),
          `a zip ${what}: the entries before it read from their headers`);
    if (end > h['Z64.GEN'].data && end < h['Z64.GEN'].data + h['Z64.GEN'].packed) {
      const cut = c && c.entries.find((e) => e.path === 'Z64.GEN');
      check(cut && cut.data === null && cut.problems.some((p) => p.is === 'archive.entry-cut-off') && c.entries.length === 6,
            `a zip ${what}: that entry lost, and said`);
    }
  }

  // Zip64 end records, as python writes them past 65,535 entries.
  const many = read('many.zip');
  const m = zip(many);
  check(m && m.entries.length === 65537 && m.entries.at(-1).path === 'LAST.GEN' && m.entries.at(-1).data.length === 10 &&
        Buffer.from(many).indexOf('PK\x06\x06') > 0, `Zip64 end records (${m && m.entries.length})`);
  const behind = zip(new Uint8Array(Buffer.concat([Buffer.from('a program before it'), many])));
  check(behind && behind.entries.length === 65537 && behind.entries.at(-1).data.length === 10, 'Zip64 end records behind other bytes');

  // Bounds: an entry that declares 300 MiB is not inflated; one that says
  // it holds 10 bytes but inflates past 256 MiB is stopped.
  const bomb = read('bomb.zip');
  const bh = headers(bomb);
  const declared = keep(zip(bomb));
  check(declared && declared.entries[0].data === null && declared.entries[0].problems[0].is === 'archive.too-large' &&
        declared.entries[0].problems[0].length === 300 * 2 ** 20 && declared.entries[1].data.length === 10,
        'an entry of 300 MiB: too large, not inflated');
  const lying = edited(bomb, (b) => b.writeUInt32LE(10, bh['BIG.GEN'].central + 24));
  const lies = keep(zip(new Uint8Array(lying)));
  check(lies && lies.entries[0].data === null && lies.entries[0].problems[0].is === 'archive.too-large' &&
        lies.entries[0].problems[0].length === null && lies.entries[1].data.length === 10,
        `an entry that inflates past its size and the bound: stopped (${lies && JSON.stringify(lies.entries[0].problems)})`);
  // The same under a bound of its own: stopped there too.
  const stopped = zip(new Uint8Array(lying), { entry: 2 ** 20, total: 2 ** 30 });
  check(stopped && stopped.entries[0].data === null && stopped.entries[0].problems[0].is === 'archive.too-large' &&
        stopped.entries[1].data.length === 10, 'an entry that inflates past a bound of 1 MiB: stopped');
  // The whole archive's bound, made small: the entry that would pass it
  // is lost, whether its size says so or it inflates to it.
  const three = read('three.zip');
  const t = keep(zip(three, { entry: 10000, total: 15000 }));
  check(t && t.entries.map((e) => (e.data ? e.data.length : e.problems[0].is)).join() === '6000,6000,archive.over-total',
        `an archive's entries past its bound (${t && t.entries.map((e) => e.problems.map((p) => p.is))})`);
  const th = headers(three);
  const t2 = zip(new Uint8Array(edited(three, (b) => b.writeUInt32LE(10, th['C.GEN'].central + 24))), { entry: 10000, total: 15000 });
  check(t2 && t2.entries[2].data === null && t2.entries[2].problems[0].is === 'archive.over-total', 'an entry inflating past the archive bound');

  // gzip: with a name, without, several members, and damage.
  const named = keep(gzip(read('named.gz')));
  check(named && named.what.is === 'archive.gzip' && named.entries.length === 1 && named.entries[0].path === 'NAMED.GEN' &&
        same(named.entries[0].data, Buffer.from(pythonReads('named.gz')[0].data, 'hex')), 'a gzip with a name');
  const plain = gzip(read('plain.gz'));
  check(plain && plain.entries[0].path === null && same(plain.entries[0].data, Buffer.from(pythonReads('plain.gz')[0].data, 'hex')),
        'a gzip without a name: its path null');
  const multi = gzip(read('multi.gz'));
  check(multi && same(multi.entries[0].data, Buffer.from(pythonReads('multi.gz')[0].data, 'hex')) && multi.entries[0].data.length === 1200,
        'a gzip of several members: one file, as python reads it');
  check(zip(read('plain.gz')) === null, 'a gzip is no zip');
  const twice = Buffer.from(read('named.gz'));
  const renamed = edited(twice, (b) => b.write('OTHER', 10, 'latin1'));
  const two = gzip(new Uint8Array(Buffer.concat([twice, renamed])));
  check(two && two.entries[0].path === 'NAMED.GEN' && two.entries[0].data.length === 6000, 'several members: named by the first');
  const gz = Buffer.from(read('named.gz'));
  const extra = Buffer.concat([Buffer.from([0x1f, 0x8b, 8, 4 | 8 | 16 | 2, 0, 0, 0, 0, 0, 255, 3, 0, 1, 2, 3]),
                               Buffer.from('X.GEN\0a comment\0', 'latin1'), Buffer.alloc(2), gz.subarray(20)]);
  write('extra.gz', extra);
  const x = gzip(new Uint8Array(extra));
  check(x && x.entries[0].path === 'X.GEN' && same(x.entries[0].data, Buffer.from(pythonReads('extra.gz')[0].data, 'hex')),
        'a gzip header with extra field, comment and header CRC');
  for (const [what, bytes, kind] of [
    ['a CRC that fails', edited(gz, (b) => { b[b.length - 6] ^= 1; }), 'archive.crc'],
    ['a length that fails', edited(gz, (b) => { b[b.length - 2] ^= 1; }), 'archive.size'],
    ['cut off', gz.subarray(0, gz.length - 30), 'archive.entry-cut-off'],
    ['cut off in its trailer', gz.subarray(0, gz.length - 3), 'archive.entry-cut-off'],
  ]) {
    write('bad.gz', bytes);
    const g = keep(gzip(new Uint8Array(bytes)));
    check(g && g.entries[0].data === null && g.entries[0].problems.some((p) => p.is === kind), `a gzip with ${what}: said, lost`);
    check(pythonReads('bad.gz')[0].error, `a gzip with ${what}: python finds it bad too`);
  }
  const padded = keep(gzip(new Uint8Array(Buffer.concat([gz, Buffer.alloc(7)]))));
  check(padded && same(padded.entries[0].data, named.entries[0].data) &&
        padded.problems.some((p) => p.is === 'archive.trailing' && p.bytes === 7), 'a gzip padded after its end: read, said');
  const big = gzip(read('named.gz'), { entry: 2000, total: 2 ** 30 });
  check(big && big.entries[0].data === null && big.entries[0].problems[0].is === 'archive.too-large', 'a gzip past the bound');
}

// Bytes that are neither, and the smallest zip.
{
  const source = Buffer.from('PK\x03\x05LOOP\xc4EC\r\xceOP\r'.repeat(100), 'latin1');
  check(zip(new Uint8Array(source)) === null && gzip(new Uint8Array(source)) === null, 'a plain source is neither');
  check(gzip(new Uint8Array([0x1f, 0x8b, 7, 0])) === null, 'gzip magic with no deflate method is no gzip');
  const empty = Buffer.from('PK\x05\x06'.padEnd(22, '\0'), 'latin1');
  const e = zip(new Uint8Array(empty));
  check(e && e.entries.length === 0 && !e.problems.length, 'an empty zip');
  check(zip(new Uint8Array(Buffer.concat([source, empty]))), 'a zip after other bytes (a self-extractor) is told by its end');
  check(zip(new Uint8Array(Buffer.concat([empty, Buffer.from('x')]))) === null, 'an end record not at the end, with no local header, is no zip');
}

// Every fact given has words: pieces, no full stop, lower-case first
// where a clause begins with a word.
{
  const known = new Set(kinds());
  const seen = new Set(facts.map((f) => f.is));
  for (const kind of seen) {
    const fact = facts.find((f) => f.is === kind);
    const pieces = known.has(kind) ? say(fact) : null;
    check(pieces && pieces.every((p) => typeof p === 'string' || typeof p?.name === 'string') && !/\.$/.test(pieces.at(-1)),
          `words for ${kind}`);
    check(pieces && (kind === 'archive.zip' || kind === 'archive.gzip' || !/^[A-Z]/.test(pieces[0])), `${kind}: lower-case first`);
  }
}

// Mutated archives: no exception, each entry within the bounds given, all
// of them within the total, in a few seconds.
if (python) {
  const random = seeded(4242);
  const limits = { entry: 1 << 16, total: 1 << 18 };
  const bases = [read('main.zip'), read('other.zip'), read('three.zip'), read('named.gz'), read('multi.gz')];
  let thrown = 0;
  let over = 0;
  for (const b of mutated(bases, 3000, random)) {
    try {
      for (const archive of [zip(new Uint8Array(b), limits), gzip(new Uint8Array(b), limits)]) {
        if (!archive) continue;
        const sizes = archive.entries.map((e) => (e.data ? e.data.length : 0));
        if (sizes.some((s) => s > limits.entry) || sizes.reduce((a, s) => a + s, 0) > limits.total) over += 1;
        for (const f of [archive.what, ...archive.problems, ...archive.entries.flatMap((e) => e.problems)]) say(f);
      }
    } catch (e) {
      thrown += 1;
      if (thrown === 1) console.log(e);
    }
  }
  check(!thrown, `mutated archives: ${thrown} threw`);
  check(!over, `mutated archives: ${over} came to more than their bounds`);
}

finish();
