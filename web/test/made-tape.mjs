// Tape blocks made from their public layouts, for the tests of the tape
// readers (tape.mjs): TZX blocks of each kind, CPC records and files as
// the CPC's firmware writes them, and CSW recordings of a tape's pulses.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import zlib from 'node:zlib';

const u16 = (n) => { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b; };
const u24 = (n) => { const b = Buffer.alloc(3); b.writeUIntLE(n, 0, 3); return b; };
const u32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32LE(n); return b; };

// A TZX image of BLOCKS, version 1.20.
export const tzx = (...blocks) => Buffer.concat([Buffer.from('ZXTape!\x1a\x01\x14', 'latin1'), ...blocks]);

const id = (n, ...pieces) => Buffer.concat([Buffer.from([n]), ...pieces]);

// The TZX blocks that carry a data block DATA (flag, bytes, checksum).
export const standard = (data) => id(0x10, u16(1000), u16(data.length), data);
export const turbo = (data) =>
  id(0x11, u16(2000), u16(1000), u16(1000), u16(1000), u16(2000), u16(4096), Buffer.from([8]), u16(1000), u24(data.length), data);
export const pure = (data) => id(0x14, u16(855), u16(1710), Buffer.from([8]), u16(1000), u24(data.length), data);

// A generalized data block (ID 0x19) of DATA as a standard speed block
// would play it: a pilot tone and two sync pulses, then a symbol a bit,
// each of two pulses, most significant bit first; SYMBOLS (the data
// symbols' count) and SWAP (symbol 0 the longer) make ones not read.
export function generalized(data, { symbols = 2, swap = false } = {}) {
  const pilot = [[0, 2168, 0], [0, 667, 735]];
  const bits = swap ? [[0, 1710, 1710], [0, 855, 855]] : [[0, 855, 855], [0, 1710, 1710]];
  while (bits.length < symbols) bits.push([0, 3000, 3000]);
  const defs = (list) => Buffer.concat(list.map(([flags, ...pulses]) => Buffer.concat([Buffer.from([flags]), ...pulses.map(u16)])));
  const prle = Buffer.concat([Buffer.from([0]), u16(data[0] < 128 ? 8063 : 3223), Buffer.from([1]), u16(1)]);
  const nb = Math.ceil(Math.log2(symbols));
  const stream = nb === 1 ? data : Buffer.concat([data, Buffer.alloc(Math.ceil((data.length * 8 * nb) / 8) - data.length)]);
  const body = Buffer.concat([
    u16(1000), u32(2), Buffer.from([2, 2]), u32(data.length * 8), Buffer.from([2, symbols & 0xff]),
    defs(pilot), prle, defs(bits), stream,
  ]);
  return id(0x19, u32(body.length), body);
}

// Blocks that hold a tape some other way: a direct recording, a CSW
// recording, and a snapshot (ID 0x40) of BYTES.
export const direct = (samples) => id(0x15, u16(79), u16(1000), Buffer.from([8]), u24(samples.length), samples);
export function csw(pulses) {
  const body = Buffer.concat([u16(1000), u24(44100), Buffer.from([1]), u32(pulses.length), pulses]);
  return id(0x18, u32(body.length), body);
}
export const snapshot = (bytes) => id(0x40, Buffer.from([0]), u24(bytes.length), bytes);
export const text = (words) => id(0x30, Buffer.from([words.length]), Buffer.from(words, 'latin1'));
export const pause = (ms) => id(0x20, u16(ms));

// CPC records ---------------------------------------------------------------

// The CRC that the CPC's firmware writes after each 256-byte segment.
export function crc(segment) {
  let c = 0xffff;
  for (const v of segment) {
    c ^= v << 8;
    for (let k = 0; k < 8; ++k) c = c & 0x8000 ? ((c << 1) ^ 0x1021) & 0xffff : (c << 1) & 0xffff;
  }
  return c ^ 0xffff;
}

// A CPC record: its sync byte, DATA in 256-byte segments (the last padded
// with zeros), each with its CRC high byte first, and a trailer of four
// 0xFF. SPOIL: the segment (from 1) whose CRC is made to fail.
export function record(sync, data, spoil = 0) {
  const pieces = [Buffer.from([sync])];
  const count = Math.max(1, Math.ceil(data.length / 256));
  for (let s = 0; s < count; ++s) {
    const segment = Buffer.alloc(256);
    data.copy(segment, 0, s * 256, Math.min(data.length, (s + 1) * 256));
    const c = Buffer.alloc(2);
    c.writeUInt16BE(crc(segment) ^ (spoil === s + 1 ? 1 : 0));
    pieces.push(segment, c);
  }
  pieces.push(Buffer.alloc(4, 0xff));
  return Buffer.concat(pieces);
}

// A header record's 64 bytes: name (16, padded with zeros), block number,
// last block flag, file type, this block's length, its load address, first
// block flag, the file's length and its execution address.
export function cpcHeader({ name, number, last, type, length, load, first, total, exec = 0 }) {
  const h = Buffer.alloc(64);
  h.write(name, 0, 'latin1');
  h[16] = number;
  h[17] = last ? 0xff : 0;
  h[18] = type;
  h.writeUInt16LE(length, 19);
  h.writeUInt16LE(load, 21);
  h[23] = first ? 0xff : 0;
  h.writeUInt16LE(total & 0xffff, 24);
  h.writeUInt16LE(exec, 26);
  return h;
}

// The records of a file NAME of DATA and TYPE (2 binary) as the firmware
// saves it: for each 2 KiB block, a header record and a data record.
// Each record goes through CHANGE (block number, 'header' | 'data',
// record bytes) -> bytes or null to leave it out.
export function cpcFile(name, data, { type = 2, load = 0x4000, change = (n, kind, r) => r } = {}) {
  const out = [];
  const count = Math.max(1, Math.ceil(data.length / 2048));
  for (let n = 1; n <= count; ++n) {
    const piece = data.subarray((n - 1) * 2048, Math.min(data.length, n * 2048));
    const header = cpcHeader({ name, number: n, last: n === count, type, length: piece.length,
                               load: load + (n - 1) * 2048, first: n === 1, total: data.length });
    out.push(change(n, 'header', record(0x2c, header)), change(n, 'data', record(0x16, piece)));
  }
  return out.filter(Boolean);
}

// CSW recordings ------------------------------------------------------------

// PULSES (T-states) as RLE at RATE: each a byte, or 0 and four bytes.
function rle(pulses, rate) {
  const out = [];
  let count = 0;
  let t = 0;
  let at = 0;
  for (const p of pulses) {
    t += p;
    const n = Math.round((t * rate) / 3500000) - at;
    at += n;
    if (n > 0 && n < 256) out.push(Buffer.from([n]));
    else if (n > 0) out.push(Buffer.from([0]), u32(n));
    if (n > 0) count += 1;
  }
  return Object.assign(Buffer.concat(out), { count });
}
const CSW = Buffer.from('Compressed Square Wave\x1a', 'latin1');
// A CSW of version 1 (RLE) of PULSES at RATE; of version 2, its
// COMPRESSION 'rle' or 'z-rle'.
export const cswV1 = (pulses, rate) => Buffer.concat([CSW, Buffer.from([1, 1]), u16(rate), Buffer.from([1, 0, 0, 0, 0]), rle(pulses, rate)]);
export function cswV2(pulses, rate, compression) {
  const body = rle(pulses, rate);
  const z = compression === 'z-rle';
  return Buffer.concat([CSW, Buffer.from([2, 0]), u32(rate), u32(body.count), Buffer.from([z ? 2 : 1, 0, 0]),
                        Buffer.from('decrush test    ', 'latin1'), z ? zlib.deflateSync(body) : body]);
}

// The pulses (T-states) of the tape image TAPE, as fuse-emulator-utils'
// tape2pulses plays it, through the file PULSES.
export function pulsesOf(tape, pulses) {
  execFileSync('tape2pulses', [tape, pulses]);
  return fs.readFileSync(pulses, 'latin1').trim().split('\n').map((l) => Number(l.split(':')[0]));
}
