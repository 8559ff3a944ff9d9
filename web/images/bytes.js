// Reading numbers and text out of the bytes of an image.

export const le16 = (b, at) => b[at] | (b[at + 1] << 8);
export const be16 = (b, at) => (b[at] << 8) | b[at + 1];
export const le24 = (b, at) => le16(b, at) | (b[at + 2] << 16);
export const le32 = (b, at) => (le24(b, at) | (b[at + 3] << 24)) >>> 0;

// Bytes FROM to TO as characters, one a byte (Latin-1), so that every byte
// of a name on a tape or disk is kept and shown, none lost to decoding.
export const latin1 = (b, from, to) => String.fromCharCode(...b.subarray(from, to));

// Whether B holds TEXT at AT, byte by byte: it is asked of every file, at
// many places of each.
export function holds(b, at, text) {
  if (at < 0 || b.length < at + text.length) return false;
  for (let i = 0; i < text.length; ++i) if (b[at + i] !== text.charCodeAt(i)) return false;
  return true;
}
