// The headers that files copied off a +3 or CPC disk keep: +3DOS and
// AMSDOS. Each is told by its checksum, and gives the length of the file's
// data after its 128 bytes.
import { holds, le16, le24, le32 } from './bytes.js';

// A +3DOS header: "PLUS3DOS", 0x1A, issue and version, the length of the
// whole file with its header, and at byte 127 the sum of bytes 0 to 126.
export function plus3dos(b) {
  if (b.length < 128 || !holds(b, 0, 'PLUS3DOS\x1a')) return null;
  let sum = 0;
  for (let i = 0; i < 127; ++i) sum += b[i];
  if ((sum & 0xff) !== b[127]) return null;
  const whole = le32(b, 11);
  if (whole < 128) return null;
  return { header: '+3DOS', length: whole - 128 };
}

// An AMSDOS header: the 16-bit sum of bytes 0 to 66 at 67 and 68, the
// length at 64 to 66 (24 bits: a file may pass 64 KiB); and, against a
// chance match, a user number, a name of printable characters, a file
// type that AMSDOS defines (version 0 or 1; BASIC, binary, screen or
// ASCII, protected or not), and not all zeros.
export function amsdos(b) {
  if (b.length < 128 || b[0] > 15) return null;
  let sum = 0;
  for (let i = 0; i < 67; ++i) sum += b[i];
  if (sum === 0 || (sum & 0xffff) !== le16(b, 67)) return null;
  for (let i = 1; i < 12; ++i) if ((b[i] & 0x7f) < 0x20 || (b[i] & 0x7f) > 0x7e) return null;
  if (b[18] >> 4 > 1 || ((b[18] >> 1) & 7) > 3) return null;
  return { header: 'AMSDOS', length: le24(b, 64) };
}

// The data of a file with either header: from byte 128, for the length
// that its header gives, the padding after it left out; or null.
//   { data, header: '+3DOS' | 'AMSDOS', length, problems: [fact] }
export function unheadered(b) {
  const h = plus3dos(b) || amsdos(b);
  if (!h) return null;
  const problems = [];
  let end = 128 + h.length;
  if (end > b.length) {
    problems.push({ is: 'header-claims-more', claimed: h.length, held: b.length - 128 });
    end = b.length;
  }
  return { data: b.subarray(128, end), header: h.header, length: end - 128, problems };
}
