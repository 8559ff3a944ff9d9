// The words for the facts about archives (archive.js): by kind, as words.js takes them.
import { bytes, counted, hex, number } from './phrases.js';

// A bound, in MiB or GiB where it is a whole number of them.
const bound = (n) => (n % 2 ** 30 === 0 ? `${number(n / 2 ** 30)} GiB` : n % 2 ** 20 === 0 ? `${number(n / 2 ** 20)} MiB` : bytes(n));

// The zip compression methods met with that this page does not inflate.
const methods = { 1: 'shrinking', 6: 'imploding', 9: 'Deflate64', 12: 'bzip2', 14: 'LZMA', 93: 'Zstandard', 95: 'xz', 98: 'PPMd' };

export default {
  'archive.zip': { say: (f) => [`zip archive, ${counted(f.entries, 'entry', 'entries')}`] },
  'archive.gzip': { say: () => ['gzip file'] },
  'archive.no-central-directory': { say: () => ['its central directory is missing: its entries are read from their own headers'] },
  'archive.central-directory-damaged': {
    say: () => ['its central directory cannot be read: its entries are read from their own headers'],
  },
  'archive.cut-off': { say: (f) => [`it is cut off within the entry at byte ${number(f.at)}`] },
  'archive.unreadable-from': { say: (f) => [`from byte ${number(f.at)} it holds no entry that can be read`] },
  'archive.trailing': { say: (f) => [`${bytes(f.bytes)} after its end, from byte ${number(f.at)}, passed over`] },
  'archive.encrypted': { say: () => ['encrypted: not opened'] },
  'archive.method': {
    say: (f) => {
      const method = methods[f.method] ? `${methods[f.method]} (method ${f.method})` : `method ${f.method}`;
      return [`compressed by ${method}, which this page does not open`];
    },
  },
  'archive.no-local-header': { say: (f) => [`its local header, at byte ${number(f.at)}, is missing`] },
  'archive.entry-cut-off': {
    say: (f) => [f.length === null
      ? 'cut off: the archive ends within it'
      : `cut off: ${bytes(Math.max(0, f.held))} of its ${bytes(f.length)} are there`],
  },
  'archive.too-large': {
    say: (f) => [f.length === null
      ? `it inflates to more than ${bound(f.bound)}: too large to open here`
      : `${bytes(f.length)}: too large to open here (more than ${bound(f.bound)})`],
  },
  'archive.over-total': { say: (f) => [`the archive's entries come to more than ${bound(f.bound)}: not opened here`] },
  'archive.cannot-inflate': { say: () => ['its compressed data is damaged, and cannot be inflated'] },
  'archive.size': { say: (f) => [`damaged: it comes to ${bytes(f.found)}, where its header gives ${bytes(f.length)}`] },
  'archive.crc': { say: (f) => [`damaged: its CRC is ${hex(f.found, 8)}, where its header gives ${hex(f.crc, 8)}`] },
};
