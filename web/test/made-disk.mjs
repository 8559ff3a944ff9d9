// DSK images made and remade from the public layout of the format, for
// the tests of the disk reader (disk.mjs): blank disks of geometries that
// dskform does not make, with their geometry in their first sector,
// and images taken apart into tracks and sectors and put back together
// changed.

const STANDARD = 'MV - CPCEMU Disk-File\r\nDisk-Info\r\n';
const EXTENDED = 'EXTENDED CPC DSK File\r\nDisk-Info\r\n';

// An image's tracks: { extended, cylinders, sides, tracks: [{ cylinder,
// head, size code, gap, filler, sectors: [{ c, h, r, n, st1, st2, data }] }
// or null for an unformatted one] }, in the image's order.
export function parse(bytes) {
  const b = Buffer.from(bytes);
  const extended = b.toString('latin1', 0, 8) === 'EXTENDED';
  const cylinders = b[0x30];
  const sides = b[0x31];
  const tracks = [];
  let at = 0x100;
  for (let i = 0; i < cylinders * sides; ++i) {
    const size = extended ? b[0x34 + i] * 256 : b.readUInt16LE(0x32);
    if (size === 0) {
      tracks.push(null);
      continue;
    }
    const t = { cylinder: b[at + 0x10], head: b[at + 0x11], n: b[at + 0x14], gap: b[at + 0x16], filler: b[at + 0x17], sectors: [] };
    let from = at + 0x100;
    for (let s = 0; s < b[at + 0x15]; ++s) {
      const info = at + 0x18 + 8 * s;
      const length = extended ? b.readUInt16LE(info + 6) : 128 << t.n;
      t.sectors.push({ c: b[info], h: b[info + 1], r: b[info + 2], n: b[info + 3], st1: b[info + 4], st2: b[info + 5],
                       data: Buffer.from(b.subarray(from, from + length)) });
      from += length;
    }
    tracks.push(t);
    at += size;
  }
  return { extended, cylinders, sides, tracks };
}

// The bytes of an image of TRACKS (as parse gives them).
export function build({ extended, cylinders, sides, tracks }) {
  const blocks = tracks.map((t) => {
    if (!t) return Buffer.alloc(0);
    const head = Buffer.alloc(0x100);
    head.write('Track-Info\r\n', 0, 'latin1');
    head[0x10] = t.cylinder;
    head[0x11] = t.head;
    head[0x14] = t.n;
    head[0x15] = t.sectors.length;
    head[0x16] = t.gap;
    head[0x17] = t.filler;
    t.sectors.forEach((s, i) => {
      const info = 0x18 + 8 * i;
      head.set([s.c, s.h, s.r, s.n, s.st1, s.st2], info);
      if (extended) head.writeUInt16LE(s.data.length, info + 6);
    });
    const body = Buffer.concat([head, ...t.sectors.map((s) => s.data)]);
    return Buffer.concat([body, Buffer.alloc((256 - (body.length % 256)) % 256)]);
  });
  // A standard image's tracks are all of one size, the largest.
  const common = Math.max(0, ...blocks.map((t) => t.length));
  if (!extended) blocks.forEach((t, i) => { if (t.length) blocks[i] = Buffer.concat([t, Buffer.alloc(common - t.length)]); });
  const disk = Buffer.alloc(0x100);
  disk.write(extended ? EXTENDED : STANDARD, 0, 'latin1');
  disk.write('made-disk', 0x22, 'latin1');
  disk[0x30] = cylinders;
  disk[0x31] = sides;
  if (extended) blocks.forEach((t, i) => { disk[0x34 + i] = t.length / 256; });
  else disk.writeUInt16LE(common, 0x32);
  return Buffer.concat([disk, ...blocks]);
}

// A blank formatted disk: CYLINDERS by SIDES tracks of SECTORS sectors of
// 512 bytes, IDs from FIRST, every byte 0xE5; BOOT, if given, the first
// bytes of its first sector.
export function blank({ extended = false, cylinders, sides = 1, sectors = 9, first = 1, boot = null }) {
  const tracks = [];
  for (let c = 0; c < cylinders; ++c) {
    for (let h = 0; h < sides; ++h) {
      tracks.push({ cylinder: c, head: h, n: 2, gap: 0x52, filler: 0xe5,
                    sectors: Array.from({ length: sectors }, (_, i) => ({ c, h, r: first + i, n: 2, st1: 0, st2: 0, data: Buffer.alloc(512, 0xe5) })) });
    }
  }
  if (boot) tracks[0].sectors[0].data.set(boot);
  return build({ extended, cylinders, sides, tracks });
}

// The geometry that a +3 or PCW disk gives in its first sector: format, sidedness, tracks a side,
// sectors a track, sector size (as log2(size) - 7), reserved tracks,
// block size (the same), directory blocks, and the gaps.
export const geometry = ({ format = 0, sidedness = 0, tracks, sectors = 9, reserved = 1, blockShift, dirBlocks }) =>
  Buffer.from([format, sidedness, tracks, sectors, 2, reserved, blockShift, dirBlocks, 0x2a, 0x52]);

// The 32-byte directory entries of IMAGE at cylinder C, head H, sector
// IDs IDS (in order): each as { at, bytes }, AT its place in the image.
export function entriesAt(image, c, h, ids) {
  const b = Buffer.from(image);
  const extended = b.toString('latin1', 0, 8) === 'EXTENDED';
  const sides = b[0x31];
  let at = 0x100;
  for (let i = 0; i < c * sides + h; ++i) at += extended ? b[0x34 + i] * 256 : b.readUInt16LE(0x32);
  const out = [];
  for (const id of ids) {
    let from = at + 0x100;
    for (let s = 0; s < b[at + 0x15]; ++s) {
      const info = at + 0x18 + 8 * s;
      const length = extended ? b.readUInt16LE(info + 6) : 128 << b[at + 0x14];
      if (b[info + 2] === id) for (let e = 0; e < length / 32; ++e) out.push(from + 32 * e);
      from += length;
    }
  }
  return out;
}

// A directory entry: USER, an 8.3 NAME, extent EXTENT (EX and S2), RC
// records, and 8-bit block numbers BLOCKS.
export function entry(user, name, extent, rc, blocks) {
  const e = Buffer.alloc(32);
  e[0] = user;
  const [base, type = ''] = name.split('.');
  e.write(base.padEnd(8) + type.padEnd(3), 1, 'latin1');
  e[12] = extent & 0x1f;
  e[14] = extent >> 5;
  e[15] = rc;
  e.set(blocks.slice(0, 16), 16);
  return e;
}
