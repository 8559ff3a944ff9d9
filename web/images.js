// The tapes and disks that sources live on, and the headers that files
// copied off a disk keep: TAP and TZX tape images, standard and extended
// DSK disk images of the ZX Spectrum +3 and the Amstrad CPC, and files
// with a +3DOS or AMSDOS header. Each is recognised by its content, never
// by its name, and read into the files it holds, each with what was read
// and what is wrong with it. Plain functions over bytes, tested under node
// as well as in the browser. A classic script, as file:// needs.
//
//   DecrushImages.open(bytes) -> null for bytes that are none of these, or
//     { kind, said, files: [{ name, data, said, problems }], problems }
//   DecrushImages.unheadered(bytes) -> { data, said, problems } or null
'use strict';

const DecrushImages = (() => {
  const le16 = (b, at) => b[at] | (b[at + 1] << 8);
  const le24 = (b, at) => le16(b, at) | (b[at + 2] << 16);
  const le32 = (b, at) => (le24(b, at) | (b[at + 3] << 24)) >>> 0;
  const ascii = (b, from, to) => String.fromCharCode(...b.subarray(from, to));
  const number = (n) => n.toLocaleString('en');
  const bytesOf = (n) => `${number(n)} ${n === 1 ? 'byte' : 'bytes'}`;

  // A +3DOS header: "PLUS3DOS", 0x1A, issue and version, the length of the
  // whole file with its header, and at byte 127 the sum of bytes 0 to 126.
  function plus3dos(b) {
    if (b.length < 128 || ascii(b, 0, 8) !== 'PLUS3DOS' || b[8] !== 0x1a) return null;
    let sum = 0;
    for (let i = 0; i < 127; ++i) sum += b[i];
    if ((sum & 0xff) !== b[127]) return null;
    const whole = le32(b, 11);
    if (whole < 128) return null;
    return { kind: '+3DOS header', length: whole - 128 };
  }

  // An AMSDOS header: the 16-bit sum of bytes 0 to 66 at 67 and 68, the
  // length at 64 to 66; and, against a chance match, a user number, a name
  // of printable characters, and not all zeros.
  function amsdos(b) {
    if (b.length < 128 || b[0] > 15) return null;
    let sum = 0;
    for (let i = 0; i < 67; ++i) sum += b[i];
    if (sum === 0 || (sum & 0xffff) !== le16(b, 67)) return null;
    for (let i = 1; i < 12; ++i) if ((b[i] & 0x7f) < 0x20 || (b[i] & 0x7f) > 0x7e) return null;
    return { kind: 'AMSDOS header', length: le24(b, 64) };
  }

  // The data of a file with either header: from byte 128, for the length
  // that its header gives, the padding after it left out; or null.
  function unheadered(b) {
    const h = plus3dos(b) || amsdos(b);
    if (!h) return null;
    const problems = [];
    let end = 128 + h.length;
    if (end > b.length) {
      problems.push(`its header gives ${bytesOf(h.length)}, the file holds ${bytesOf(b.length - 128)} after it: converted to its end`);
      end = b.length;
    }
    return { data: b.subarray(128, end), said: `${h.kind}: ${bytesOf(end - 128)}`, problems };
  }

  const tapeTypes = ['program', 'number array', 'character array', 'code'];

  // A tape name: its ten characters without their trailing spaces.
  const tapeName = (b, at) => ascii(b, at, at + 10).replace(/ +$/, '');

  // The files of a chain of TAP-style blocks (flag, data, XOR of both): a
  // header (flag 0, 17 bytes) names the data block after it.
  function tapeFiles(blocks) {
    const files = [];
    let header = null;
    blocks.forEach((block, i) => {
      const { bytes } = block;
      const problems = [];
      let x = 0;
      for (const v of bytes) x ^= v;
      if (x !== 0) problems.push('checksum fails');
      if (bytes[0] === 0x00 && bytes.length === 19) {
        if (x !== 0) files.push({ name: `HEADER${i + 1}`, data: bytes.subarray(1, -1), said: 'tape: a header block', problems });
        else header = { type: bytes[1], name: tapeName(bytes, 2), length: le16(bytes, 12) };
        return;
      }
      const data = bytes.length >= 2 ? bytes.subarray(1, bytes.length - 1) : bytes.subarray(0, 0);
      let name;
      let said;
      if (header) {
        const type = tapeTypes[header.type] ?? `type ${header.type}`;
        name = header.name || `BLOCK${i + 1}`;
        said = `tape: ${type} block ${header.name}, ${bytesOf(data.length)}`;
        if (header.length !== data.length)
          problems.push(`its header gives ${bytesOf(header.length)}`);
      } else {
        name = `BLOCK${i + 1}`;
        said = `tape: a block without a header, flag ${bytes[0]}, ${bytesOf(data.length)}`;
      }
      header = null;
      files.push({ name, data, said, problems });
    });
    return files;
  }

  // A TAP image: blocks of a 2-byte length and that many bytes, from the
  // first byte to the last. Anything else is no tape.
  function tap(b) {
    if (b.length < 4) return null;
    const blocks = [];
    for (let at = 0; at < b.length;) {
      if (at + 2 > b.length) return null;
      const length = le16(b, at);
      if (length < 2 || at + 2 + length > b.length) return null;
      blocks.push({ bytes: b.subarray(at + 2, at + 2 + length) });
      at += 2 + length;
    }
    const files = tapeFiles(blocks);
    return { kind: 'tape', said: `tape image, ${number(files.length)} ${files.length === 1 ? 'file' : 'files'}`, files, problems: [] };
  }

  // The length of each TZX 1.20 block after its ID, by ID: a fixed length,
  // or [where its length field is, its size, what the length counts from].
  const tzxFixed = { 0x12: 4, 0x20: 2, 0x22: 0, 0x23: 2, 0x24: 2, 0x25: 0, 0x27: 0, 0x34: 8, 0x5a: 9 };
  function tzxLength(b, at, id) {
    if (id in tzxFixed) return tzxFixed[id];
    switch (id) {
    case 0x10: return 4 + le16(b, at + 2);
    case 0x11: return 0x12 + le24(b, at + 0x0f);
    case 0x13: return 1 + 2 * b[at];
    case 0x14: return 0x0a + le24(b, at + 0x07);
    case 0x15: return 0x08 + le24(b, at + 0x05);
    case 0x16: case 0x17: case 0x18: case 0x19: case 0x2a: case 0x2b: return 4 + le32(b, at);
    case 0x21: case 0x30: return 1 + b[at];
    case 0x26: return 2 + 2 * le16(b, at);
    case 0x28: case 0x32: return 2 + le16(b, at);
    case 0x31: return 2 + b[at + 1];
    case 0x33: return 1 + 3 * b[at];
    case 0x35: return 0x14 + le32(b, at + 0x10);
    case 0x40: return 3 + le24(b, at);
    default: return -1;
    }
  }

  // A TZX image: its signature and version, then blocks; those that carry
  // TAP-style data (standard and turbo speed, pure data) are read as TAP
  // blocks, the others passed over. An unknown block, or one cut off, ends
  // the listing, and what was found before it is kept.
  function tzx(b) {
    if (b.length < 10 || ascii(b, 0, 7) !== 'ZXTape!' || b[7] !== 0x1a) return null;
    const blocks = [];
    const problems = [];
    for (let at = 10; at < b.length;) {
      const id = b[at];
      const length = at + 1 < b.length ? tzxLength(b, at + 1, id) : -1;
      if (length < 0) {
        problems.push(`an unknown block (ID 0x${id.toString(16).toUpperCase().padStart(2, '0')}) at byte ${number(at)} ends the listing`);
        break;
      }
      if (at + 1 + length > b.length) {
        problems.push(`the block at byte ${number(at)} is cut off`);
        break;
      }
      const data = { 0x10: 4, 0x11: 0x12, 0x14: 0x0a }[id];
      if (data !== undefined) blocks.push({ bytes: b.subarray(at + 1 + data, at + 1 + length) });
      at += 1 + length;
    }
    const files = tapeFiles(blocks);
    return { kind: 'tape', said: `TZX tape image ${b[8]}.${String(b[9]).padStart(2, '0')}, ${number(files.length)} ${files.length === 1 ? 'file' : 'files'}`,
             files, problems };
  }

  // The three common CP/M formats of 180K disks, told apart by the IDs of
  // their sectors: 9 sectors of 512 bytes a track, 1 KiB blocks, 64
  // directory entries.
  const formats = [
    { first: 0x01, reserved: 1, name: '+3 disk', header: 'plus3' },
    { first: 0xc1, reserved: 0, name: 'CPC data disk', header: 'amsdos' },
    { first: 0x41, reserved: 2, name: 'CPC system disk', header: 'amsdos' },
  ];

  // A DSK image, standard ("MV - CPCEMU") or extended ("EXTENDED CPC DSK
  // File"): its tracks' sectors by track and ID, then the CP/M directory.
  function dsk(b) {
    const extended = ascii(b, 0, 21) === 'EXTENDED CPC DSK File';
    if (!extended && ascii(b, 0, 11) !== 'MV - CPCEMU') return null;
    const fail = (why) => ({ kind: 'disk', said: 'disk image', files: [], problems: [why] });
    if (b.length < 256) return fail('cut off within its header');
    const tracks = b[0x30];
    const sides = b[0x31] || 1;
    if (tracks === 0) return fail('a disk of 0 tracks');
    // Each track's sectors, side 0 alone, by ID.
    const sectors = [];
    let at = 256;
    for (let t = 0; t < tracks; ++t) {
      for (let s = 0; s < sides; ++s) {
        const size = extended ? b[0x34 + t * sides + s] * 256 : le16(b, 0x32);
        if (size === 0) continue;
        const track = b.subarray(at, Math.min(at + size, b.length));
        at += size;
        if (track.length < 0x18 || ascii(track, 0, 10) !== 'Track-Info') {
          if (s === 0) sectors[t] = null;
          continue;
        }
        if (s !== 0) continue;
        const byId = new Map();
        let from = 0x100;
        for (let i = 0; i < track[0x15]; ++i) {
          const info = 0x18 + 8 * i;
          const length = extended ? le16(track, info + 6) : 128 << Math.min(track[0x14], 6);
          byId.set(track[info + 2], track.subarray(from, Math.min(from + length, track.length)));
          from += length;
        }
        sectors[t] = byId;
      }
    }
    const firstIds = sectors[0] ? [...sectors[0].keys()] : [];
    const format = formats.find((f) => firstIds.includes(f.first));
    if (!format) return fail('no CP/M format that this page knows (+3, CPC data or CPC system)');
    const problems = [];
    if (at > b.length) problems.push('the image is cut off: its last tracks are missing');
    const blocks = Math.floor(((tracks - format.reserved) * 9 * 512) / 1024);
    // Block N of the data area, 1024 bytes, or null where a sector is missing.
    const block = (n) => {
      const out = new Uint8Array(1024);
      for (let half = 0; half < 2; ++half) {
        const offset = n * 1024 + half * 512;
        const t = format.reserved + Math.floor(offset / 4608);
        const sector = sectors[t]?.get(format.first + Math.floor((offset % 4608) / 512));
        if (!sector || sector.length < 512) return null;
        out.set(sector.subarray(0, 512), half * 512);
      }
      return out;
    };
    const directory = [];
    for (const n of [0, 1]) {
      const d = block(n);
      if (!d) return fail('its directory cannot be read');
      directory.push(d);
    }
    // The directory's entries, by file: user, name, and extents in order.
    const byFile = new Map();
    for (let e = 0; e < 64; ++e) {
      const entry = directory[e >> 5].subarray((e & 31) * 32, (e & 31) * 32 + 32);
      const user = entry[0];
      if (user > 15) continue; // 0xE5: an unused or deleted entry.
      const name = ascii(entry.map((c) => c & 0x7f), 1, 9).replace(/ +$/, '');
      const type = ascii(entry.map((c) => c & 0x7f), 9, 12).replace(/ +$/, '');
      const key = `${user}:${name}.${type}`;
      if (!byFile.has(key)) byFile.set(key, { user, name: type ? `${name}.${type}` : name, extents: [] });
      byFile.get(key).extents.push({ number: entry[12] + 32 * entry[14], records: entry[15], lastBytes: entry[13],
                                     blocks: Array.from(entry.subarray(16, 32)) });
    }
    const owner = new Map();
    const files = [];
    for (const f of byFile.values()) {
      const fileProblems = [];
      const parts = [];
      f.extents.sort((a, b2) => a.number - b2.number);
      for (const x of f.extents) {
        let left = Math.min(x.records, 128) * 128;
        for (const n of x.blocks) {
          if (left <= 0) break;
          if (n === 0) continue;
          if (n < 2 || n >= blocks) {
            fileProblems.push(`block ${n} lies outside the disk`);
            left -= 1024;
            continue;
          }
          if (owner.has(n) && owner.get(n) !== f) fileProblems.push(`block ${n} is also ${owner.get(n).name}'s`);
          owner.set(n, f);
          const data = block(n);
          if (!data) {
            fileProblems.push(`block ${n} cannot be read`);
            left -= 1024;
            continue;
          }
          parts.push(data.subarray(0, Math.min(1024, left)));
          left -= 1024;
        }
      }
      // CP/M 3 may keep the bytes used of the last record (cpmtools
      // does): the rest of that record is no part of the file.
      const last = f.extents.at(-1);
      if (last && last.lastBytes > 0 && last.lastBytes < 128 && parts.length) {
        const cut = 128 - last.lastBytes;
        const end = parts.at(-1);
        parts[parts.length - 1] = end.subarray(0, Math.max(0, end.length - cut));
      }
      const size = parts.reduce((sum, p) => sum + p.length, 0);
      const data = new Uint8Array(size);
      let to = 0;
      for (const p of parts) {
        data.set(p, to);
        to += p.length;
      }
      const inner = unheadered(data);
      const place = f.user ? `USER${f.user}/` : '';
      files.push(inner
        ? { name: place + f.name, data: inner.data, said: inner.said, problems: [...fileProblems, ...inner.problems] }
        : { name: place + f.name, data, said: `${format.name}: ${bytesOf(size)}`, problems: fileProblems });
    }
    return { kind: 'disk', said: `${format.name}, ${number(files.length)} ${files.length === 1 ? 'file' : 'files'}`, files, problems };
  }

  // Whatever BYTES are, by their content: a disk or tape image, or null.
  function open(b) {
    return dsk(b) || tzx(b) || tap(b);
  }

  return { open, unheadered, plus3dos, amsdos };
})();

