// Headed files and tape blocks made from their public layouts, for the
// tests of the page's reading of them (images.mjs, browser.mjs).

// A +3DOS header for DATA: the whole file's length, and the sum at 127.
export function plus3dos(data) {
  const h = Buffer.alloc(128);
  h.write('PLUS3DOS', 0, 'latin1');
  h[8] = 0x1a;
  h[9] = 1;
  h.writeUInt32LE(data.length + 128, 11);
  h[15] = 3; // code
  h.writeUInt16LE(data.length, 16);
  let sum = 0;
  for (let i = 0; i < 127; ++i) sum += h[i];
  h[127] = sum & 0xff;
  return Buffer.concat([h, data]);
}

// An AMSDOS header for DATA, named NAME (8 and 3 characters).
export function amsdos(data, name = 'PROG    GEN') {
  const h = Buffer.alloc(128);
  h.write(name, 1, 'latin1');
  h[18] = 2; // binary
  h.writeUInt16LE(data.length & 0xffff, 24);
  h.writeUIntLE(data.length, 64, 3);
  let sum = 0;
  for (let i = 0; i < 67; ++i) sum += h[i];
  h.writeUInt16LE(sum & 0xffff, 67);
  return Buffer.concat([h, data]);
}

// Pads BYTES to a whole number of 128-byte records, as CP/M keeps them.
export const padded = (bytes, fill = 0x1a) =>
  Buffer.concat([bytes, Buffer.alloc((128 - (bytes.length % 128)) % 128, fill)]);

// A TAP block: its length, the flag, the data and their XOR (spoilt when
// CORRUPT); and a header block's 17 bytes.
export function block(flag, data, corrupt = false) {
  const body = Buffer.concat([Buffer.from([flag]), data]);
  let x = 0;
  for (const v of body) x ^= v;
  const whole = Buffer.concat([body, Buffer.from([corrupt ? x ^ 0xff : x])]);
  const length = Buffer.alloc(2);
  length.writeUInt16LE(whole.length);
  return Buffer.concat([length, whole]);
}
export function header(type, name, length) {
  const h = Buffer.alloc(17);
  h[0] = type;
  h.write(name.padEnd(10), 1, 'latin1');
  h.writeUInt16LE(length, 11);
  return h;
}
