// TAP, TZX and CDT tape images. A TAP is a chain of data blocks; a TZX
// (and a CDT, which is a TZX of CPC blocks) is a chain of blocks of many
// kinds, some of which carry data blocks. A Spectrum data block is a flag,
// data and the XOR of both: a header (flag 0) names the block after it. A
// CPC data block is a sync byte, 256-byte segments each with a CRC, and a
// trailer: a header record names the data record after it, and a file is
// the data of its 2 KiB blocks, one after another.
//
// Blocks are numbered from 1 as the tape holds them (a TZX's blocks of
// every kind), and a file's NUMBER is that of the block its data came
// from, for the page to name a file with no name by. A block read out of
// a recording (recording.js) has its TIME too, the second of the
// recording where it begins, which the facts of a block that fails its
// checksum or CRC give.
import { be16, holds, latin1, le16, le24, le32 } from './bytes.js';

// Spectrum data blocks ----------------------------------------------------

// The fields that a fact about BLOCK gives of where it lies beyond its
// number: its time in a recording, where it has one.
const placed = (block) => (block.time === undefined ? {} : { time: block.time });

const xor = (b) => {
  let x = 0;
  for (let i = 0; i < b.length; ++i) x ^= b[i];
  return x;
};

// The kinds of file that a Spectrum header gives, by its type byte.
const spectrumKinds = ['tape.program', 'tape.number-array', 'tape.character-array', 'tape.code'];

// A Spectrum header block (flag 0, 17 bytes, its checksum) as a file's
// facts; or null.
function spectrumHeader(bytes) {
  if (bytes.length !== 19 || bytes[0] !== 0x00 || xor(bytes) !== 0) return null;
  return { type: bytes[1], name: latin1(bytes, 2, 12).replace(/ +$/, ''), length: le16(bytes, 12) };
}

// What a header says a file is.
const spectrumWhat = (h) =>
  h.type < spectrumKinds.length
    ? { is: spectrumKinds[h.type], name: h.name, length: h.length }
    : { is: 'tape.typed', type: h.type, name: h.name, length: h.length };

// The files of Spectrum data BLOCKS ({ number, bytes } in tape order), into
// FILES, PASSED and PROBLEMS. A header whose checksum fails names nothing;
// a header names the next block only when that is a data block (flag
// 0xFF) and nothing that may hold data lies between (GAPS: the block
// numbers of such blocks, not read). Programs and arrays are passed over.
function spectrum(blocks, gaps, files, passed, problems) {
  let header = null;
  const alone = () => {
    passed.push({ name: header.h.name, number: header.number, what: spectrumWhat(header.h),
                  problems: [{ is: 'tape.no-data' }] });
    header = null;
  };
  for (const b of blocks) {
    const { number, bytes } = b;
    if (header && gaps.some((g) => g > header.number && g < number)) alone();
    const h = spectrumHeader(bytes);
    if (h) {
      if (header) alone();
      header = { h, number };
      continue;
    }
    if (bytes.length === 19 && bytes[0] === 0x00) {
      problems.push({ is: 'tape.bad-header', block: number, ...placed(b) });
      if (header) alone();
      continue;
    }
    if (bytes.length < 2) {
      // Too short for a flag and a checksum: no data block.
      problems.push({ is: 'tape.short-block', block: number, length: bytes.length });
      if (header) alone();
      continue;
    }
    const own = [];
    if (xor(bytes) !== 0) own.push({ is: 'tape.checksum', block: number, ...placed(b) });
    const data = bytes.subarray(1, bytes.length - 1);
    if (header && bytes[0] === 0xff) {
      const { h } = header;
      if (h.length !== data.length) own.push({ is: 'tape.length', header: h.length, length: data.length });
      const what = { ...spectrumWhat(h), length: data.length };
      if (h.type < 3) passed.push({ name: h.name, number, what, problems: own });
      else files.push({ folder: [], name: h.name, number, data, what, problems: own });
      header = null;
      continue;
    }
    if (header) alone();
    files.push({ folder: [], name: `BLOCK${number}`, number, data,
                 what: { is: 'tape.headerless', flag: bytes[0], length: data.length }, problems: own });
  }
  if (header) alone();
}

// CPC data blocks ---------------------------------------------------------

const SEGMENT = 256;
const HEADER_SYNC = 0x2c;
const DATA_SYNC = 0x16;

// The CRC of 256 bytes as the CPC's firmware writes it: CCITT, from
// 0xFFFF, inverted.
function crc(b, at) {
  let c = 0xffff;
  for (let i = at; i < at + SEGMENT; ++i) {
    c ^= b[i] << 8;
    for (let k = 0; k < 8; ++k) c = c & 0x8000 ? ((c << 1) ^ 0x1021) & 0xffff : (c << 1) & 0xffff;
  }
  return c ^ 0xffff;
}

// The whole segments of a CPC record, up to WANTED of them: their bytes
// and the segments (from 1) whose CRC fails.
function segments(bytes, wanted) {
  const held = Math.min(wanted, Math.floor((bytes.length - 1) / (SEGMENT + 2)));
  const pieces = [];
  const failing = [];
  for (let s = 0; s < held; ++s) {
    const at = 1 + s * (SEGMENT + 2);
    pieces.push(bytes.subarray(at, at + SEGMENT));
    if (crc(bytes, at) !== be16(bytes, at + SEGMENT)) failing.push(s + 1);
  }
  return { pieces, failing };
}

// Whether BYTES look like a CPC record: its sync byte and at least one
// whole segment.
const cpcShaped = (bytes) => (bytes[0] === HEADER_SYNC || bytes[0] === DATA_SYNC) && bytes.length >= 1 + SEGMENT + 2;

// Whether a tape of these BLOCKS is a CPC tape: one of its records at
// least has a first segment whose CRC holds.
const cpcTape = (blocks) => blocks.some(({ bytes }) => cpcShaped(bytes) && !segments(bytes, 1).failing.length);

// Copies PIECES, one after another, into one array of LENGTH bytes.
function joined(pieces, length) {
  const out = new Uint8Array(length);
  let at = 0;
  for (const p of pieces) {
    const n = Math.min(p.length, length - at);
    out.set(p.subarray(0, n), at);
    at += n;
  }
  return out;
}

// The CPC file type byte as the kind of file: BASIC (0) is passed over.
const isBasic = (type) => ((type >> 1) & 7) === 0;

// The files of CPC records BLOCKS, into FILES, PASSED and PROBLEMS. Each
// header record names the data record after it; the blocks of one file
// share its name and count up from 1 to the one marked last. A file is
// offered as far as its blocks are whole and in order from block 1, and
// what is missing is said; one whose block 1 is missing is passed over.
function cpc(blocks, files, passed, problems) {
  let file = null;
  const finish = () => {
    if (!file) return;
    const f = file;
    file = null;
    const own = [];
    let whole = 0;
    while (whole < f.pieces.length && f.pieces[whole].number === whole + 1 && f.pieces[whole].data) ++whole;
    const numbers = f.pieces.map((p) => p.number);
    const top = Math.max(...numbers);
    for (let n = 1; n < Math.max(top, 2); ++n) if (!numbers.includes(n)) own.push({ is: 'tape.cpc-missing', block: n });
    for (const p of f.pieces) own.push(...p.problems);
    if (!f.last) own.push({ is: 'tape.cpc-no-last', block: top });
    const first = f.pieces[0].header;
    const data = joined(f.pieces.slice(0, whole).map((p) => p.data), f.pieces.slice(0, whole).reduce((n, p) => n + p.data.length, 0));
    const complete = whole === f.pieces.length && f.last && !own.some((p) => p.is === 'tape.cpc-missing');
    if (complete && first.first && first.total && first.total !== data.length)
      own.push({ is: 'tape.cpc-length', header: first.total, length: data.length });
    if (!complete && whole) own.push({ is: 'tape.cpc-incomplete', blocks: whole, length: data.length });
    const what = { is: 'tape.cpc-file', name: f.name, type: first.type, length: data.length, blocks: whole };
    const number = f.pieces[0].dataNumber ?? f.pieces[0].headerNumber;
    if (isBasic(first.type) || !whole) passed.push({ name: f.name, number, what, problems: own });
    else files.push({ folder: [], name: f.name, number, data, what, problems: own });
  };

  for (let i = 0; i < blocks.length; ++i) {
    const { number, bytes } = blocks[i];
    if (!cpcShaped(bytes)) {
      problems.push({ is: 'tape.cpc-not-read', block: number, sync: bytes.length ? bytes[0] : null });
      continue;
    }
    if (bytes[0] === DATA_SYNC) {
      problems.push({ is: 'tape.cpc-loose-data', block: number });
      continue;
    }
    const head = segments(bytes, 1);
    if (head.failing.length) {
      // Nothing in a header whose CRC fails is to be trusted, not even
      // the name of the file it would belong to: its data record is then
      // data with no header.
      problems.push({ is: 'tape.cpc-bad-header', block: number, ...placed(blocks[i]) });
      continue;
    }
    const s = head.pieces[0];
    const header = {
      name: latin1(s, 0, 16).replace(/[\0 ]+$/, ''),
      number: s[16],
      last: s[17] !== 0,
      type: s[18],
      length: le16(s, 19),
      first: s[23] !== 0,
      total: le16(s, 24),
    };
    const piece = { number: header.number, header, headerNumber: number, data: null, problems: [] };
    const next = blocks[i + 1];
    if (next && cpcShaped(next.bytes) && next.bytes[0] === DATA_SYNC) {
      ++i;
      piece.dataNumber = next.number;
      const wanted = Math.ceil(header.length / SEGMENT);
      const { pieces, failing } = segments(next.bytes, wanted);
      for (const segment of failing) piece.problems.push({ is: 'tape.cpc-crc', block: header.number, segment, ...placed(next) });
      if (pieces.length < wanted)
        piece.problems.push({ is: 'tape.cpc-short', block: header.number, length: header.length, held: pieces.length * SEGMENT,
                              ...placed(next) });
      else piece.data = joined(pieces, header.length);
    } else {
      piece.problems.push({ is: 'tape.cpc-no-data', block: header.number });
    }
    // A block goes on with the file before it when it has its name and a
    // higher number; anything else begins a file.
    if (file && (file.name !== header.name || header.number <= file.pieces.at(-1).number)) finish();
    if (!file) file = { name: header.name, pieces: [], last: false };
    file.pieces.push(piece);
    if (header.last) {
      file.last = true;
      finish();
    }
  }
  finish();
}

// The files of data BLOCKS ({ number, bytes, time? } in tape order),
// Spectrum or CPC as the tape is, with GAPS (the numbers of what lies
// between them that may hold data, not read) and PROBLEMS (the tape's,
// added to): for the TZX and TAP readers here, and for recordings.
export function read(blocks, gaps, problems) {
  const files = [];
  const passed = [];
  const isCpc = cpcTape(blocks);
  if (isCpc) cpc(blocks, files, passed, problems);
  else spectrum(blocks, gaps, files, passed, problems);
  return { isCpc, files, passed };
}

// TAP ---------------------------------------------------------------------

// A TAP image: data blocks, each after its 2-byte length, from the first
// byte to the last. A tape whose last block is cut off, or is too short to
// be a data block, is read to there and its tail said. It has no
// signature: it must begin with a whole block of at least 2 bytes, and
// either its chain of blocks ends at the file's end or its first block
// checks (its XOR holds, or it has a header's shape), so that a plain
// file is not taken for a tape.
export function tap(b) {
  const blocks = [];
  const problems = [];
  let at = 0;
  while (at < b.length) {
    const number = blocks.length + 1;
    if (at + 2 > b.length) {
      problems.push({ is: 'tape.stray-byte', block: number, at });
      break;
    }
    const length = le16(b, at);
    if (at + 2 + length > b.length) {
      problems.push({ is: 'tape.cut-off', block: number, at, length, held: b.length - at - 2 });
      break;
    }
    if (length < 2) {
      if (at + 2 + length !== b.length) return null;
      problems.push({ is: 'tape.short-block', block: number, at, length });
      break;
    }
    blocks.push({ number, bytes: b.subarray(at + 2, at + 2 + length) });
    at += 2 + length;
  }
  if (!blocks.length) return null;
  const first = blocks[0].bytes;
  const ends = !problems.some((p) => p.is === 'tape.cut-off' || p.is === 'tape.stray-byte');
  if (!ends && !(first.length === 19 && first[0] === 0x00) && xor(first) !== 0) return null;
  const { files, passed } = read(blocks, [], problems);
  return { kind: 'tape', what: { is: 'tape.tap' }, files, passed, problems };
}

// TZX ---------------------------------------------------------------------

// The length of each TZX block after its ID, from the bytes after the ID
// at AT: a fixed length, or one from a field; -1 for an unknown ID.
const fixed = { 0x12: 4, 0x20: 2, 0x22: 0, 0x23: 2, 0x24: 2, 0x25: 0, 0x27: 0, 0x34: 8, 0x5a: 9 };
function blockLength(b, at, id) {
  if (id in fixed) return fixed[id];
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
  case 0x40: return 4 + le24(b, at + 1);
  default: return -1;
  }
}

// The header bytes before the data of the blocks that carry a data block
// whole: standard speed, turbo speed and pure data.
const dataAt = { 0x10: 4, 0x11: 0x12, 0x14: 0x0a };

// Blocks that may hold data and are not read: direct and CSW recordings,
// and the C64's blocks.
const recordings = new Set([0x15, 0x16, 0x17, 0x18]);

// The data block of a generalized data block (ID 0x19) whose BODY (after
// its ID) is LENGTH bytes, when its data is a bit to a symbol, symbol 0
// the shorter (a 0 to a loader), and a whole number of bytes; or null.
function generalized(b, at, length) {
  const end = at + length;
  const totp = le32(b, at + 6);
  const npp = b[at + 10];
  const asp = b[at + 11] || 256;
  const totd = le32(b, at + 12);
  const npd = b[at + 16];
  const asd = b[at + 17] || 256;
  let p = at + 18;
  if (totp > 0) p += asp * (1 + 2 * npp) + 3 * totp;
  if (asd !== 2 || totd === 0 || totd % 8 !== 0 || npd === 0) return null;
  const symbols = p;
  p += 2 * (1 + 2 * npd);
  if (p + totd / 8 !== end || p > end) return null;
  const lasting = (s) => {
    let sum = 0;
    for (let k = 0; k < npd; ++k) {
      const pulse = le16(b, symbols + s * (1 + 2 * npd) + 1 + 2 * k);
      if (pulse === 0) break;
      sum += pulse;
    }
    return sum;
  };
  if (lasting(0) >= lasting(1)) return null;
  return b.subarray(p, end);
}

// A TZX image: "ZXTape!", 0x1A, its version, and blocks. Those that carry
// data blocks are read; those that may hold data some other way are said
// as not read. An unknown block, or one cut off, ends the listing, and
// what came before it is kept.
export function tzx(b) {
  if (b.length < 10 || !holds(b, 0, 'ZXTape!\x1a')) return null;
  const blocks = [];
  const gaps = [];
  const problems = [];
  let number = 0;
  for (let at = 10; at < b.length;) {
    number += 1;
    const id = b[at];
    const length = blockLength(b, at + 1, id);
    if (length < 0) {
      problems.push({ is: 'tape.unknown-block', block: number, at, id });
      break;
    }
    // A block's fields are read before its length is known to fit, so an
    // image that ends within them reads zeros or undefined: either way
    // the block is then past the end.
    if (!(at + 1 + length <= b.length)) {
      problems.push({ is: 'tape.block-cut-off', block: number, at, id });
      break;
    }
    if (id in dataAt) {
      blocks.push({ number, bytes: b.subarray(at + 1 + dataAt[id], at + 1 + length) });
    } else if (id === 0x19) {
      const bytes = length >= 18 ? generalized(b, at + 1, length) : null;
      if (bytes) blocks.push({ number, bytes });
      else {
        problems.push({ is: 'tape.not-read', block: number, id });
        gaps.push(number);
      }
    } else if (recordings.has(id)) {
      problems.push({ is: 'tape.not-read', block: number, id });
      gaps.push(number);
    }
    at += 1 + length;
  }
  const { isCpc, files, passed } = read(blocks, gaps, problems);
  return { kind: 'tape', what: { is: isCpc ? 'tape.cdt' : 'tape.tzx', major: b[8], minor: b[9] }, files, passed, problems };
}
