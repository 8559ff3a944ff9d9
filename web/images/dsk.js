// DSK disk images, standard ("MV - CPCEMU") and extended ("EXTENDED CPC
// DSK File"), of the ZX Spectrum +3, the Amstrad PCW and the CPC: their
// tracks and sectors, and the geometry of the CP/M file system on them,
// which cpm.js then reads.
//
// The geometry is told as the +3 and the CPC tell it: sector IDs 0xC1 on
// the first track are a CPC data disk, 0x41 a CPC system disk; IDs from 1
// are a +3 or PCW disk, whose first sector gives its geometry or, all
// 0xE5, is a +3 disk of the default geometry. A disk whose geometry
// cannot be told so is said to be one, and nothing is read from it.
import { holds, le16 } from './bytes.js';
import { cpm } from './cpm.js';

// The formats told by sector IDs: 40 tracks, one side, 9 sectors of 512
// bytes, 1 KiB blocks, 2 directory blocks.
const fixed = {
  0xc1: { format: 'CPC data', reserved: 0 },
  0x41: { format: 'CPC system', reserved: 2 },
};
const plus3Default = { format: '+3', sides: 1, tracks: 40, sectors: 9, shift: 2, reserved: 1, blockShift: 3, dirBlocks: 2, alternate: true };
const formatNames = ['+3', 'CPC system', 'CPC data', 'PCW'];

// Each track of the image, by cylinder and head: its sectors (ID, size
// code, status, where their bytes are and how many the image holds), or
// why it has none.
function readTracks(b, extended) {
  const tracks = b[0x30];
  const sides = b[0x31];
  const byPlace = new Map();
  const problems = [];
  let at = 0x100;
  for (let t = 0; t < tracks; ++t) {
    for (let s = 0; s < sides; ++s) {
      const place = t * sides + s;
      // The extended table has room for 204 tracks.
      const size = extended ? (0x34 + place < 0x100 ? b[0x34 + place] * 256 : 0) : le16(b, 0x32);
      const start = at;
      at += size;
      if (size === 0) continue; // unformatted
      if (start + 0x100 > b.length) {
        byPlace.set(place, { why: 'past-end' });
        continue;
      }
      if (!holds(b, start, 'Track-Info')) {
        problems.push({ is: 'disk.track-bad', cylinder: t, head: s });
        continue;
      }
      const count = b[start + 0x15];
      if (count > 29) {
        // More sector entries than a Track-Info block holds: where their
        // bytes start is not told.
        problems.push({ is: 'disk.track-bad', cylinder: t, head: s });
        continue;
      }
      const end = start + size;
      const sectors = [];
      let from = start + 0x100;
      for (let i = 0; i < count; ++i) {
        const info = start + 0x18 + 8 * i;
        const n = b[info + 3];
        const length = extended ? le16(b, info + 6) : 128 << Math.min(b[start + 0x14], 6);
        sectors.push({ id: b[info + 2], n, st1: b[info + 4], st2: b[info + 5], at: from,
                       // Within its own track, so that no two sectors share a byte.
                       held: Math.max(0, Math.min(from + length, end, b.length) - from),
                       cut: from + length > b.length });
        from += length;
      }
      byPlace.set(place, { sectors });
    }
  }
  if (at > b.length) problems.push({ is: 'disk.image-cut', held: b.length, needs: at });
  return { tracks, sides, byPlace, problems };
}

// The geometry of the file system: the format, the place of each logical
// track on the disk, and the sizes; or the problem that keeps it untold.
function geometry(b, image) {
  const side0 = image.byPlace.get(0);
  if (!side0?.sectors?.length) return { problem: { is: 'disk.first-track-unreadable' } };
  const ids = side0.sectors.map((s) => s.id);
  const sideOneUsed = () => {
    for (let t = 0; t < image.tracks; ++t) if (image.byPlace.get(t * image.sides + 1)?.sectors?.length) return true;
    return false;
  };
  let g;
  const known = Object.keys(fixed).map(Number).find((id) => ids.includes(id));
  if (known !== undefined) {
    g = { ...plus3Default, ...fixed[known], first: known, from: 'sector IDs' };
  } else if (ids.includes(1)) {
    const boot = side0.sectors.find((s) => s.id === 1);
    const given = b.subarray(boot.at, boot.at + boot.held);
    if (given.every((v) => v === 0xe5)) g = { ...plus3Default, first: 1, from: 'default' };
    else {
      const bad = (at) => ({ problem: { is: 'disk.geometry-bad', at, value: given[at] } });
      if (given.length < 10) return { problem: { is: 'disk.geometry-short', held: given.length } };
      if (given[0] > 3) return bad(0);
      if ((given[1] & 0x7f) > 2) return bad(1);
      if (given[2] === 0) return bad(2);
      if (given[3] === 0) return bad(3);
      if (given[4] > 6) return bad(4);
      if (given[6] < 3 || given[6] > 7) return bad(6);
      if (given[7] === 0 || given[7] > 16) return bad(7);
      const sides = (given[1] & 3) === 0 ? 1 : 2;
      if (given[5] >= given[2] * sides) return bad(5);
      g = { format: formatNames[given[0]], sides, alternate: (given[1] & 3) === 1, tracks: given[2], sectors: given[3],
            shift: given[4], reserved: given[5], blockShift: given[6], dirBlocks: given[7], first: 1, from: 'boot sector' };
      if (sides > image.sides) {
        return { problem: { is: 'disk.geometry-contradicts', from: 'boot sector', field: 'sides', given: sides, found: image.sides } };
      }
    }
  } else return { problem: { is: 'disk.sector-ids-unknown', first: Math.min(...ids) } };

  if (g.sides === 1 && g.from !== 'boot sector' && image.sides > 1 && sideOneUsed()) {
    return { problem: { is: 'disk.sides-untold', sides: image.sides } };
  }
  // The first track must be of the sectors that the geometry gives.
  const sectorSize = 128 << g.shift;
  const stray = side0.sectors.find((s) => s.id < g.first || s.id >= g.first + g.sectors);
  if (stray) return { problem: { is: 'disk.geometry-contradicts', from: g.from, field: 'sectors', given: g.sectors, found: side0.sectors.length } };
  const sizes = side0.sectors.find((s) => s.n !== g.shift);
  if (sizes) return { problem: { is: 'disk.geometry-contradicts', from: g.from, field: 'sectorSize', given: sectorSize, found: 128 << Math.min(sizes.n, 8) } };

  const blockSize = 128 << g.blockShift;
  const trackBytes = g.sectors * sectorSize;
  const blocks = Math.floor(((g.tracks * g.sides - g.reserved) * trackBytes) / blockSize);
  // 16-bit block numbers, which a disk of more than 256 blocks has, need
  // blocks of 2 KiB or more: each entry maps at least one logical extent.
  if (blocks > 256 && blockSize < 2048) return { problem: { is: 'disk.geometry-bad', at: 6, value: g.blockShift } };
  if (g.dirBlocks >= blocks) return { problem: { is: 'disk.geometry-bad', at: 7, value: g.dirBlocks } };
  return { ...g, sectorSize, blockSize, trackBytes, blocks };
}

// Sector ID of the track at cylinder C, head H, as SIZE bytes; or why not.
function sectorOf(b, image, c, h, id, size) {
  if (c >= image.tracks || h >= image.sides) return { why: 'no-sector' };
  const track = image.byPlace.get(c * image.sides + h);
  if (!track) return { why: 'no-sector' };
  if (track.why) return { why: track.why };
  const s = track.sectors.find((x) => x.id === id);
  if (!s) return { why: 'no-sector' };
  // A data error (CRC), or no data or address mark, as the controller gave it.
  if (s.st1 & 0x25 || s.st2 & 0x21) return { why: 'error' };
  if (s.held < size) return { why: s.cut ? 'past-end' : 'short' };
  return { data: b.subarray(s.at, s.at + size) };
}

export function dsk(b) {
  const extended = holds(b, 0, 'EXTENDED CPC DSK File');
  if (!extended && !holds(b, 0, 'MV - CPCEMU')) return null;
  const container = extended ? 'extended DSK' : 'DSK';
  const fail = (what, problems) => ({ kind: 'disk', what, files: [], passed: [], problems });
  if (b.length < 0x100) return fail({ is: 'disk.image', container }, [{ is: 'disk.header-cut', held: b.length }]);
  const image = readTracks(b, extended);
  const bare = { is: 'disk.image', container, sides: image.sides, tracks: image.tracks };
  if (image.tracks === 0 || image.sides === 0) return fail(bare, [{ is: 'disk.empty', tracks: image.tracks, sides: image.sides }]);
  if (image.sides > 2) return fail(bare, [{ is: 'disk.sides-many', sides: image.sides }]);
  const g = geometry(b, image);
  if (g.problem) return fail(bare, [...image.problems, g.problem]);

  // Logical track T of the file system on the disk: both sides of each
  // cylinder in turn (alternate), or side 0 out and side 1 back
  // (successive), as libdsk and the +3 place them.
  const place = (t) => {
    if (g.sides === 1) return [t, 0];
    if (g.alternate) return [t >> 1, t & 1];
    return t < g.tracks ? [t, 0] : [2 * g.tracks - 1 - t, 1];
  };
  const cache = new Map();
  const block = (n) => {
    if (cache.has(n)) return cache.get(n);
    const data = new Uint8Array(g.blockSize);
    /** @type {{ data?: Uint8Array, why?: string }} */
    let got = { data };
    for (let at = 0; at < g.blockSize; at += g.sectorSize) {
      const offset = g.reserved * g.trackBytes + n * g.blockSize + at;
      const [c, h] = place(Math.floor(offset / g.trackBytes));
      const sector = sectorOf(b, image, c, h, g.first + Math.floor((offset % g.trackBytes) / g.sectorSize), g.sectorSize);
      if (sector.why) {
        got = { why: sector.why };
        break;
      }
      data.set(sector.data, at);
    }
    cache.set(n, got);
    return got;
  };
  const fs = cpm({ blocks: g.blocks, blockSize: g.blockSize, dirBlocks: g.dirBlocks, block });
  const what = { is: 'disk.cpm', container, format: g.format, sides: g.sides, tracks: g.tracks, sectors: g.sectors,
                 sectorSize: g.sectorSize, blockSize: g.blockSize, entries: (g.dirBlocks * g.blockSize) / 32, from: g.from };
  return { kind: 'disk', what, files: fs.files, passed: fs.passed, problems: [...image.problems, ...fs.problems] };
}
