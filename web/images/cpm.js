// The CP/M file system on a disk: its directory, and each file's bytes
// out of the blocks that the directory gives it. The disk reader (dsk.js)
// tells the geometry and reads the blocks; this file reads the rest.
//
// A file is offered as far as it is whole: from its first byte to the
// first place where its directory or its blocks leave its bytes in doubt
// (a missing or repeated extent, a block that cannot be read, one used
// twice); every such place is said on its problems. A file of which
// nothing is whole is passed over, its problems said.
import { latin1 } from './bytes.js';
import { unheadered } from './headers.js';

const RECORD = 128;
const LOGICAL = 16384; // a logical extent: 128 records

// The files of a CP/M directory, on a disk of DISK.blocks blocks of
// DISK.blockSize bytes whose first DISK.dirBlocks blocks hold the
// directory; DISK.block(n) gives block N's bytes, or { why } when it
// cannot be read.
//   { files: [{ folder, name, data, what, problems }],
//     passed: [{ folder, name, what, problems }], problems: [fact] }
export function cpm(disk) {
  const { blocks, blockSize, dirBlocks } = disk;
  const wide = blocks > 256; // more than 256 blocks: 16-bit block numbers
  const pointers = wide ? 8 : 16;
  const span = (pointers * blockSize) / LOGICAL; // logical extents an entry covers
  const problems = [];

  // The directory, all of it or nothing: an entry lost to a block that
  // cannot be read could be any file's.
  const directory = new Uint8Array(dirBlocks * blockSize);
  for (let n = 0; n < dirBlocks; ++n) {
    const got = disk.block(n);
    if (got.why) problems.push({ is: 'disk.directory-unreadable', block: n, why: got.why });
    else directory.set(got.data, n * blockSize);
  }
  if (problems.length) return { files: [], passed: [], problems };

  // The entries by file (user and name): 0-31 are user areas; 0xE5 is
  // free; 0x20 a disc label and 0x21 date stamps, which are no files.
  const byFile = new Map();
  for (let e = 0; e < directory.length / 32; ++e) {
    const entry = directory.subarray(32 * e, 32 * e + 32);
    const user = entry[0];
    if (user === 0xe5 || user === 0x20 || user === 0x21) continue;
    if (user > 0x21) {
      problems.push({ is: 'disk.entry-unknown', entry: e, user });
      continue;
    }
    const plain = entry.map((c) => c & 0x7f); // the top bits are attributes
    const key = `${user}:${latin1(plain, 1, 12)}`;
    if (!byFile.has(key)) {
      const name = latin1(plain, 1, 9).replace(/ +$/, '');
      const type = latin1(plain, 9, 12).replace(/ +$/, '');
      byFile.set(key, { folder: user ? [`USER${user}`] : [], name: type ? `${name}.${type}` : name, entries: [] });
    }
    const extent = ((entry[14] & 0x3f) << 5) | (entry[12] & 0x1f);
    const numbers = [];
    for (let p = 0; p < pointers; ++p) numbers.push(wide ? entry[16 + 2 * p] | (entry[17 + 2 * p] << 8) : entry[16 + p]);
    byFile.get(key).entries.push({
      extent,
      index: Math.floor(extent / span),
      // The records of the entry: its full logical extents, then RC in the last.
      records: (extent % span) * 128 + entry[15],
      rc: entry[15],
      lastBytes: entry[13],
      numbers,
    });
  }

  // Each data block's users, to tell a block used twice in one file
  // from one used by two.
  const users = new Map();
  const dataBlocks = (f) => f.entries.flatMap((x) => x.numbers.slice(0, Math.ceil((Math.min(x.records, span * 128) * RECORD) / blockSize)));
  for (const f of byFile.values()) {
    for (const n of dataBlocks(f)) {
      if (!users.has(n)) users.set(n, []);
      users.get(n).push(f);
    }
  }

  const files = [];
  const passed = [];
  for (const f of byFile.values()) {
    const found = [];
    // The end of what is whole: the first doubtful byte.
    let whole = Infinity;
    const doubt = (at, fact) => {
      whole = Math.min(whole, at);
      if (fact) found.push(fact);
    };
    const byIndex = new Map();
    for (const x of f.entries) {
      if (!byIndex.has(x.index)) byIndex.set(x.index, []);
      byIndex.get(x.index).push(x);
    }
    const last = Math.max(...byIndex.keys());
    const entryBytes = span * LOGICAL;
    const parts = [];
    let length = 0;
    for (let i = 0; i <= last; ++i) {
      const at = i * entryBytes;
      const these = byIndex.get(i);
      if (!these) {
        doubt(at, { is: 'disk.extent-missing', extent: i * span, last: i * span + span - 1, from: at, to: at + entryBytes - 1 });
        continue;
      }
      if (these.length > 1) doubt(at, { is: 'disk.extent-repeated', extent: these[0].extent, count: these.length });
      const x = these[0];
      let records = x.records;
      if (x.rc > 128) {
        doubt(at + (x.extent % span) * LOGICAL + LOGICAL, { is: 'disk.records-too-many', extent: x.extent, records: x.rc });
        records = (x.extent % span) * 128 + 128;
      }
      if (i < last && records < span * 128) {
        doubt(at + records * RECORD, { is: 'disk.extent-short', extent: x.extent, records, full: span * 128 });
      }
      let left = records * RECORD;
      let to = at;
      for (let p = 0; p < pointers && left > 0; ++p) {
        const n = x.numbers[p];
        const take = Math.min(left, blockSize);
        if (n === 0) {
          doubt(to, { is: 'disk.records-past', extent: x.extent, records, held: (p * blockSize) / RECORD });
          break;
        }
        const bad = (fact) => doubt(to, fact);
        if (n < dirBlocks) bad({ is: 'disk.blocks-directory', block: n });
        else if (n >= blocks) bad({ is: 'disk.blocks-outside', block: n, blocks });
        else {
          const others = users.get(n);
          if (others.filter((g) => g === f).length > 1) bad({ is: 'disk.blocks-repeated', block: n });
          const other = others.find((g) => g !== f);
          if (other) bad({ is: 'disk.blocks-shared', block: n, folder: other.folder, name: other.name });
          const got = disk.block(n);
          if (got.why) bad({ is: 'disk.blocks-unreadable', block: n, why: got.why });
          else if (to < whole) parts.push(got.data.subarray(0, take));
        }
        left -= take;
        to += take;
      }
      if (i === last) {
        length = at + records * RECORD;
        // CP/M 3 may keep the bytes used of the last record (cpmtools
        // does): the rest of that record is no part of the file.
        if (x.lastBytes > 0 && x.lastBytes < RECORD && records > 0) length -= RECORD - x.lastBytes;
      }
    }
    const held = Math.min(whole, length);
    const data = new Uint8Array(held);
    let to = 0;
    for (const p of parts) {
      if (to >= held) break;
      const piece = p.subarray(0, held - to);
      data.set(piece, to);
      to += piece.length;
    }
    const file = { folder: f.folder, name: f.name };
    if (length > 0 && held === 0) {
      passed.push({ ...file, what: { is: 'disk.file', length }, problems: found });
      continue;
    }
    if (held < length) found.push({ is: 'disk.whole-to', length: held, of: length });
    const inner = unheadered(data);
    if (inner) {
      files.push({ ...file, data: inner.data, what: { is: 'headed', header: inner.header, length: inner.length },
                   problems: [...found, ...inner.problems] });
    } else files.push({ ...file, data, what: { is: 'disk.file', length: held }, problems: found });
  }
  return { files, passed, problems };
}
