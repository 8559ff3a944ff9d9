// Zip and gzip archives. Each entry is given as its bytes, for the page to
// open as if given alone; an entry that cannot be read whole is said on
// its own and lost alone. Inflating is bounded, an entry and the whole
// archive, whatever sizes the archive declares: a small archive may
// inflate to gigabytes.
import { Inflate } from 'fflate';

import { holds, latin1, le16, le32 } from './bytes.js';
import { crc32 } from '../crc32.js';

// The most that one entry, and all of an archive's entries, may come to;
// a reader may be given others (the tests give small ones).
export const bounds = { entry: 256 * 2 ** 20, total: 2 ** 30 };

// The compressed bytes given to the inflater at a time: deflate expands
// at most about 1,032 times, so that one step passes a bound by at most
// 17 MB before it is stopped.
const STEP = 16384;

const le64 = (b, at) => le32(b, at) + le32(b, at + 4) * 2 ** 32;

// A deflate stream at the start of B, inflated to at most LIMIT bytes:
//   { data, used }   its bytes, and how many of B it took
//   { over: true }   it inflates to more than LIMIT
//   { cut: true }    B ends within it
//   { bad: true }    it is no deflate stream
// USED comes from the inflater's own state (fflate 0.8, as its streaming
// gunzip finds where a member ends): its unread input and bit position.
function inflate(b, limit) {
  const parts = [];
  let size = 0;
  // Its state (s) and input (p) are fflate's own, read as its streaming
  // gunzip reads them: where the deflated data ended.
  /** @type {any} */
  const inflater = new Inflate((chunk) => {
    size += chunk.length;
    if (size <= limit) parts.push(chunk);
  });
  const done = () => inflater.s.f && !inflater.s.l;
  let pushed = 0;
  try {
    while (!done() && size <= limit) {
      if (pushed >= b.length) return { cut: true };
      const chunk = b.subarray(pushed, pushed + STEP);
      pushed += chunk.length;
      inflater.push(chunk, pushed >= b.length);
    }
  } catch (e) {
    return e && e.code === 0 ? { cut: true } : { bad: true };
  }
  if (size > limit) return { over: true };
  const data = new Uint8Array(size);
  let to = 0;
  for (const part of parts) {
    data.set(part, to);
    to += part.length;
  }
  const s = inflater.s.p;
  return { data, used: pushed - inflater.p.length + (s >> 3) + (s & 7 ? 1 : 0) };
}

// Code page 437 from 0x80, as names in a zip without the UTF-8 flag are
// written (by MS-DOS, and by most tools since); below it, ASCII.
const cp437High =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
const cp437 = (b) => Array.from(b, (c) => (c < 0x80 ? String.fromCharCode(c) : cp437High[c - 0x80])).join('');
const utf8 = new TextDecoder('utf-8');

// The Zip64 sizes and offset in the extra field EXTRA (ID 1), each there
// only where its 32-bit field is all ones; NEEDED lists which, in order.
function zip64(extra, needed) {
  const found = {};
  for (let at = 0; at + 4 <= extra.length; at += 4 + le16(extra, at + 2)) {
    if (le16(extra, at) !== 1) continue;
    let from = at + 4;
    const end = Math.min(extra.length, from + le16(extra, at + 2));
    for (const field of needed) {
      if (from + 8 > end) break;
      found[field] = le64(extra, from);
      from += 8;
    }
    break;
  }
  return found;
}

// The end of central directory record: where it is, its comment running
// to the end of B ({ at, exact: true }); or, where TRAILING, the last one
// within its reach, bytes after it; or null.
function findEnd(b, trailing) {
  const last = Math.max(0, b.length - 22 - 0xffff);
  let loose = null;
  // Each "P" found by the engine's own search, many times quicker than a
  // loop here over every byte of every file.
  for (let at = b.length - 22; at >= last; --at) {
    at = at >= 0 ? b.lastIndexOf(0x50, at) : -1;
    if (at < last) break;
    if (!holds(b, at, 'PK\x05\x06')) continue;
    if (at + 22 + le16(b, at + 20) === b.length) return { at, exact: true };
    if (!loose) loose = { at, exact: false };
  }
  return trailing ? loose : null;
}

// The entries that the central directory lists, each with where its local
// header is; or null where the directory cannot be read. Where the archive
// begins with a local header (HEADED), nothing is before it.
function central(b, endAt, headed) {
  let count = le16(b, endAt + 10);
  let size = le32(b, endAt + 12);
  let offset = le32(b, endAt + 16);
  let at = endAt;
  if (endAt >= 20 && holds(b, endAt - 20, 'PK\x06\x07')) {
    // Zip64: the real numbers are in a record of their own. Its offset is
    // from the archive's start, which is not the file's when something is
    // put before it (a self-extractor): tried both ways.
    const given = le64(b, endAt - 12);
    const found = [given, endAt - 20 - 56].find((z) => z >= 0 && z + 56 <= endAt - 20 && holds(b, z, 'PK\x06\x06'));
    if (found === undefined) return null;
    count = le64(b, found + 32);
    size = le64(b, found + 40);
    offset = le64(b, found + 48);
    at = found;
  }
  // Bytes before the archive (a self-extractor's program) move every
  // offset in it on.
  // In an archive cut off, the last end record may be a zip's within it,
  // whose offsets are from its own start: not this one's.
  const before = at - size - offset;
  if (before < 0 || (headed && before !== 0)) return null;
  const entries = [];
  let from = before + offset;
  for (let n = 0; n < count; ++n) {
    if (from + 46 > at || !holds(b, from, 'PK\x01\x02')) return null;
    const nameLength = le16(b, from + 28);
    const extraLength = le16(b, from + 30);
    const next = from + 46 + nameLength + extraLength + le16(b, from + 32);
    if (next > at) return null;
    const e = {
      flags: le16(b, from + 8),
      method: le16(b, from + 10),
      crc: le32(b, from + 16),
      packed: le32(b, from + 20),
      size: le32(b, from + 24),
      name: b.subarray(from + 46, from + 46 + nameLength),
      local: le32(b, from + 42),
    };
    const needed = ['size', 'packed', 'local'].filter((f) => e[f] === 0xffffffff);
    Object.assign(e, zip64(b.subarray(from + 46 + nameLength, from + 46 + nameLength + extraLength), needed));
    e.local += before;
    entries.push(e);
    from = next;
  }
  return entries;
}

// Where an entry's data starts, after its local header; or -1.
function dataStart(b, at) {
  if (at + 30 > b.length || !holds(b, at, 'PK\x03\x04')) return -1;
  const start = at + 30 + le16(b, at + 26) + le16(b, at + 28);
  return start <= b.length ? start : -1;
}

// The end of the data of a local entry whose sizes follow its data (flag
// bit 3), found by its data descriptor: a signature, the CRC, and sizes
// of 4 bytes (or 8, Zip64), the compressed one its distance from START.
function descriptor(b, start) {
  for (let at = start; at + 16 <= b.length; ++at) {
    if (b[at] !== 0x50 || !holds(b, at, 'PK\x07\x08')) continue;
    if (le32(b, at + 8) === at - start) return { packed: at - start, crc: le32(b, at + 4), size: le32(b, at + 12), next: at + 16 };
    if (at + 24 <= b.length && le64(b, at + 8) === at - start)
      return { packed: at - start, crc: le32(b, at + 4), size: le64(b, at + 16), next: at + 24 };
  }
  return null;
}

// The entries found by walking the local headers from the start, for an
// archive whose central directory is lost; and why the walk stopped.
function walk(b) {
  const entries = [];
  let at = 0;
  while (holds(b, at, 'PK\x03\x04')) {
    const start = dataStart(b, at);
    if (start < 0) return { entries, stop: { is: 'archive.cut-off', at } };
    const nameLength = le16(b, at + 26);
    const e = {
      flags: le16(b, at + 6),
      method: le16(b, at + 8),
      crc: le32(b, at + 14),
      packed: le32(b, at + 18),
      size: le32(b, at + 22),
      name: b.subarray(at + 30, at + 30 + nameLength),
      local: at,
    };
    const needed = ['size', 'packed'].filter((f) => e[f] === 0xffffffff);
    Object.assign(e, zip64(b.subarray(at + 30 + nameLength, start), needed));
    if (e.flags & 8) {
      const d = descriptor(b, start);
      if (!d) {
        entries.push({ ...e, cut: true });
        return { entries, stop: null };
      }
      Object.assign(e, d);
      at = d.next;
    } else {
      at = start + e.packed;
    }
    entries.push(e);
  }
  if (at < b.length && !holds(b, at, 'PK\x01\x02') && !holds(b, at, 'PK\x05\x06'))
    return { entries, stop: { is: 'archive.unreadable-from', at } };
  return { entries, stop: null };
}

// The bytes of entry E, within LIMITS and BUDGET (what the archive may
// still come to): { data, problems }, data null when lost.
function entryData(b, e, limits, budget) {
  const lost = (problem) => ({ data: null, problems: [problem] });
  if (e.flags & 1) return lost({ is: 'archive.encrypted' });
  if (e.method !== 0 && e.method !== 8) return lost({ is: 'archive.method', method: e.method });
  const start = dataStart(b, e.local);
  if (start < 0) return lost({ is: 'archive.no-local-header', at: e.local });
  if (e.cut || start + e.packed > b.length)
    return lost({ is: 'archive.entry-cut-off', length: e.cut ? null : e.packed, held: b.length - start });
  if (e.size > limits.entry) return lost({ is: 'archive.too-large', length: e.size, bound: limits.entry });
  if (e.size > budget.left) return lost({ is: 'archive.over-total', bound: limits.total });
  const packed = b.subarray(start, start + e.packed);
  let data = packed;
  if (e.method === 8) {
    const limit = Math.min(limits.entry, budget.left);
    const out = inflate(packed, limit);
    if (out.over) return lost(limit < limits.entry ? { is: 'archive.over-total', bound: limits.total }
                                                   : { is: 'archive.too-large', length: null, bound: limits.entry });
    if (!out.data) return lost({ is: 'archive.cannot-inflate' });
    data = out.data;
  }
  if (data.length !== e.size) return lost({ is: 'archive.size', length: e.size, found: data.length });
  const crc = crc32(data);
  if (crc !== e.crc) return lost({ is: 'archive.crc', crc: e.crc, found: crc });
  budget.left -= data.length;
  return { data, problems: [] };
}

// A zip archive: told by a local header at its start, or by the record
// that ends its central directory running to its end (an empty zip, or
// one behind a self-extractor). Entries are read as the central directory
// lists them; without one, by walking the local headers.
export function zip(b, limits = bounds) {
  const headed = holds(b, 0, 'PK\x03\x04');
  const end = findEnd(b, headed);
  if (!headed && !end) return null;
  const problems = [];
  let listed = end ? central(b, end.at, headed) : null;
  if (!listed) {
    problems.push({ is: end?.exact ? 'archive.central-directory-damaged' : 'archive.no-central-directory' });
    const walked = walk(b);
    listed = walked.entries;
    if (walked.stop) problems.push(walked.stop);
  }
  const budget = { left: limits.total };
  const entries = [];
  for (const e of listed) {
    const path = e.flags & 0x800 ? utf8.decode(e.name) : cp437(e.name);
    if (path.endsWith('/')) continue;
    entries.push({ path, ...entryData(b, e, limits, budget) });
  }
  return { kind: 'archive', what: { is: 'archive.zip', entries: entries.length }, entries, problems };
}

// A gzip file: one or more members, each a header, a deflate stream, and
// its CRC-32 and length; members one after another are one file, as gzip
// itself gives them. Its name is the first member's, where it keeps one
// (Latin-1), or null: then the page names it.
export function gzip(b, limits = bounds) {
  if (b.length < 3 || b[0] !== 0x1f || b[1] !== 0x8b || b[2] !== 8) return null;
  const problems = [];
  let path = null;
  const lost = (problem) => ({ kind: 'archive', what: { is: 'archive.gzip' },
                               entries: [{ path, data: null, problems: [problem] }], problems });
  const bound = Math.min(limits.entry, limits.total);
  const parts = [];
  let size = 0;
  let at = 0;
  for (let member = 0; at < b.length; ++member) {
    if (member && !(b[at] === 0x1f && b[at + 1] === 0x8b && b[at + 2] === 8)) {
      // What follows the last member (padding, often zeros) is no part of
      // the file, as gzip passes it over.
      problems.push({ is: 'archive.trailing', at, bytes: b.length - at });
      break;
    }
    const flags = b[at + 3];
    let p = at + 10;
    if (flags & 4) p += 2 + le16(b, p);
    for (const field of [8, 16]) {
      if (!(flags & field) || p >= b.length) continue;
      const zero = b.indexOf(0, p);
      if (zero < 0) return lost({ is: 'archive.entry-cut-off', length: null, held: b.length - at });
      if (field === 8 && member === 0) path = latin1(b, p, zero);
      p = zero + 1;
    }
    if (flags & 2) p += 2;
    if (p > b.length) return lost({ is: 'archive.entry-cut-off', length: null, held: b.length - at });
    const out = inflate(b.subarray(p), bound - size);
    if (out.over) return lost({ is: 'archive.too-large', length: null, bound });
    if (out.cut) return lost({ is: 'archive.entry-cut-off', length: null, held: b.length - at });
    if (!out.data) return lost({ is: 'archive.cannot-inflate' });
    const end = p + out.used;
    if (end + 8 > b.length) return lost({ is: 'archive.entry-cut-off', length: null, held: b.length - at });
    const crc = crc32(out.data);
    if (crc !== le32(b, end)) return lost({ is: 'archive.crc', crc: le32(b, end), found: crc });
    // The length is kept modulo 2^32.
    if (out.data.length >>> 0 !== le32(b, end + 4))
      return lost({ is: 'archive.size', length: le32(b, end + 4), found: out.data.length });
    parts.push(out.data);
    size += out.data.length;
    at = end + 8;
  }
  let data = parts[0] ?? new Uint8Array(0);
  if (parts.length > 1) {
    data = new Uint8Array(size);
    let to = 0;
    for (const part of parts) {
      data.set(part, to);
      to += part.length;
    }
  }
  return { kind: 'archive', what: { is: 'archive.gzip' }, entries: [{ path, data, problems: [] }], problems };
}
