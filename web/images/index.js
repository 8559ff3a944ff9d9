// The containers that sources come in: tape images (TAP, TZX and CDT),
// tape recordings (WAV and CSW, read into a tape's blocks),
// disk images (DSK of the +3, PCW and CPC; TR-DOS TRD and SCL), archives
// (zip and gzip), and files with a +3DOS or AMSDOS header. Each is told by
// its content, never by its name, by one reader of its own; open() goes
// through the list of readers, and the first that knows the bytes reads
// them. Readers are plain functions over bytes, tested under node; they
// give facts, and words.js says them.
//
// A reader takes the bytes of a whole file (a Uint8Array) and gives null
// when they are not its container, or an image:
//   { kind: 'tape' | 'disk',
//     what: fact,               the container, said on its row
//     files: [{ folder: [part], name, data, what: fact, problems: [fact] }],
//     passed: [{ folder, name, what: fact, problems: [fact] }],
//     problems: [fact] }
// or an archive, whose entries are each opened as if given alone:
//   { kind: 'archive', what: fact,
//     entries: [{ path, data, problems: [fact] }],   data null when lost
//     problems: [fact] }
// FILES are offered, each holding its file's bytes and nothing else;
// PASSED are listed and passed over (a BASIC program, a header with no
// data after it). A name is the image's own characters, a byte each
// (Latin-1), a "/" in it a character, never a folder; FOLDER holds the
// folders that the container itself gives (a CP/M user area).
import { zip, gzip } from './archive.js';
import { dsk } from './dsk.js';
import { recording } from './recording.js';
import { tap, tzx } from './tape.js';
import { scl, trd } from './trdos.js';

import { unheadered } from './headers.js';

export { plus3dos, amsdos, unheadered } from './headers.js';
export { recordingHead, wavStream } from './recording.js';
export * as words from './words.js';

// The readers, most certain signature first: a TRD and a TAP have none,
// and are tried last. Each takes the bytes, and the user's choices where
// it has any to make.
/** @type {((bytes: Uint8Array, choices: Choices) => any)[]} */
export const readers = [(b) => zip(b), (b) => gzip(b), dsk, tzx, recording, scl, trd, tap];

/**
 * What the user chose of how files are read: the channel of a stereo
 * recording that is read ('louder' unless chosen).
 * @typedef {{ channel?: 'louder' | 'left' | 'right' }} Choices
 */

// What BYTES are, as the page takes them, read as CHOICES say: { image }
// for a disk or tape image or an archive, { headed } for a file with a
// +3DOS or AMSDOS header, or neither.
/** @param {Uint8Array} bytes @param {Choices} [choices] */
export function lookInto(bytes, choices = {}) {
  const image = open(bytes, choices);
  if (image) return { image };
  const headed = unheadered(bytes);
  return headed ? { headed } : {};
}

// What BYTES are: an image, an archive, or null.
/** @param {Uint8Array} bytes @param {Choices} [choices] */
export function open(bytes, choices = {}) {
  for (const read of readers) {
    const found = read(bytes, choices);
    if (found) return found;
  }
  return null;
}
