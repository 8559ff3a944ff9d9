// TR-DOS disk images: TRD, the disk's sectors in order, and SCL, its files
// alone behind a catalogue. A file lies in whole sectors of 256 bytes, one
// after another; its catalogue entry gives its name, type, length and
// where it starts. A BASIC program is passed over, as on tapes; every other
// file is offered as its length says.
import { holds, latin1, le16, le32 } from './bytes.js';

const SECTOR = 256;
const PER_TRACK = 16;

// The disk types that the disk info gives: [tracks a side, sides].
const geometry = { 0x16: [80, 2], 0x17: [40, 2], 0x18: [80, 1], 0x19: [40, 1] };

// The catalogue entry at AT, its first 14 bytes (all that an SCL keeps).
function entry(b, at) {
  const type = b[at + 8];
  const letter = String.fromCharCode(type);
  return {
    deleted: b[at] === 0x01,
    // The type letter goes into the name, so that PROG as code and PROG as
    // data, which TR-DOS keeps apart, stay apart here.
    name: `${latin1(b, at, at + 8).replace(/ +$/, '')}.${letter}`,
    type: letter,
    start: le16(b, at + 9),
    length: le16(b, at + 11),
    sectors: b[at + 13],
  };
}

// The file of entry E, whose sectors as far as the image holds them are
// HELD, into FILES or PASSED. A file cut off is offered as far as its
// whole sectors go, and said; one with none of its bytes is passed.
function place(e, held, problems, files, passed) {
  if (e.deleted) {
    passed.push({ name: e.name, what: { is: 'trdos.deleted', type: e.type, length: e.length }, problems });
    return;
  }
  if (e.type === 'B') {
    // A BASIC program's start field is its length with its variables.
    passed.push({ name: e.name, what: { is: 'trdos.basic', length: e.start }, problems });
    return;
  }
  let { length } = e;
  if (length > e.sectors * SECTOR) {
    problems.push({ is: 'trdos.length-past-sectors', length, sectors: e.sectors });
    length = e.sectors * SECTOR;
  }
  if (held.length < length) problems.push({ is: 'trdos.cut-off', length, held: held.length });
  const data = held.subarray(0, length);
  const what = { is: 'trdos.file', type: e.type, length: e.length };
  if (!data.length && length) passed.push({ name: e.name, what, problems });
  else files.push({ folder: [], name: e.name, data, what, problems });
}

// The whole sectors of B from sector FIRST (counted from the image's
// start), COUNT of them or as many as it holds.
function sectors(b, first, count) {
  const from = first * SECTOR;
  const whole = Math.max(0, Math.min(count, Math.floor((b.length - from) / SECTOR)));
  return b.subarray(Math.min(from, b.length), Math.min(from, b.length) + whole * SECTOR);
}

// A TRD image. It has no signature: it is told by its disk info (the
// TR-DOS ID and a disk type TR-DOS knows) and a catalogue that agrees with
// it (as many entries as the disk info counts, each starting on the disk),
// so that a plain file is not taken for one.
export function trd(b) {
  if (b.length < 9 * SECTOR || b[0x8e7] !== 0x10 || !geometry[b[0x8e3]]) return null;
  const [tracks, sides] = geometry[b[0x8e3]];
  const logical = tracks * sides;
  const count = b[0x8e4];
  if (count > 128 || b[0x8e1] >= PER_TRACK) return null;
  const entries = [];
  for (let i = 0; i < 128 && b[i * 16] !== 0x00; ++i) {
    const at = i * 16;
    if (b[at + 14] >= PER_TRACK || b[at + 15] >= logical || b[at + 15] === 0) return null;
    entries.push({ ...entry(b, at), first: b[at + 15] * PER_TRACK + b[at + 14] });
  }
  if (entries.length !== count) return null;

  const files = [];
  const passed = [];
  const owner = new Map();
  for (const e of entries) {
    const problems = [];
    if (e.first + e.sectors > logical * PER_TRACK) problems.push({ is: 'trdos.past-disk', sectors: e.sectors });
    if (!e.deleted) {
      // A sector that two files claim: said on the second, whose bytes may
      // be the first's.
      const shared = new Set();
      for (let s = e.first; s < e.first + e.sectors; ++s) {
        if (owner.has(s)) shared.add(owner.get(s));
        else owner.set(s, e.name);
      }
      for (const name of shared) problems.push({ is: 'trdos.shared', name });
    }
    place(e, sectors(b, e.first, e.sectors), problems, files, passed);
  }
  const label = latin1(b, 0x8f5, 0x8fd).replace(/ +$/, '');
  return { kind: 'disk', what: { is: 'trdos.trd', label, tracks, sides }, files, passed, problems: [] };
}

// An SCL image: "SINCLAIR", the number of files, their entries of 14
// bytes, their sectors in that order, and the sum of every byte before it
// in 4 bytes. A failing sum is said, and the files are offered all the
// same, each as far as its sectors are there.
export function scl(b) {
  if (b.length < 9 || !holds(b, 0, 'SINCLAIR')) return null;
  const count = b[8];
  const problems = [];
  const listed = Math.min(count, Math.floor((b.length - 9) / 14));
  if (listed < count) problems.push({ is: 'trdos.catalogue-cut-off', count, held: listed });
  const entries = [];
  for (let i = 0; i < listed; ++i) entries.push(entry(b, 9 + 14 * i));
  let at = 9 + 14 * count;
  const files = [];
  const passed = [];
  for (const e of entries) {
    const from = Math.min(at, b.length);
    const whole = Math.max(0, Math.min(e.sectors, Math.floor((b.length - from) / SECTOR)));
    place(e, b.subarray(from, from + whole * SECTOR), [], files, passed);
    at += e.sectors * SECTOR;
  }
  const length = at + 4;
  if (listed === count && b.length < length) problems.push({ is: 'trdos.image-cut-off', length, held: b.length });
  if (b.length >= length) {
    let sum = 0;
    for (let i = 0; i < at; ++i) sum += b[i];
    sum >>>= 0;
    const found = le32(b, at);
    if (found !== sum) problems.push({ is: 'trdos.checksum', found, sum });
    if (b.length > length) problems.push({ is: 'trdos.trailing', bytes: b.length - length });
  }
  return { kind: 'disk', what: { is: 'trdos.scl' }, files, passed, problems };
}
