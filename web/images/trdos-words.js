// The words for the facts about TR-DOS disks (trdos.js): by kind, as words.js takes them.
import { bytes, counted, hex, named } from './phrases.js';

// A file's type as TR-DOS names it, or its letter.
const type = (letter) =>
  ({ C: ['code'], D: ['data array'], '#': ['sequential file'] })[letter] ?? ['file of type ', { name: letter }];

export default {
  'trdos.trd': {
    say: (f) => {
      const label = named(f.label);
      return ['TR-DOS disk image ', ...(typeof label === 'string' ? [label] : ['labelled ', label]),
              `, ${f.tracks} tracks, ${counted(f.sides, 'side')}`];
    },
  },
  'trdos.scl': { say: () => ['TR-DOS SCL image'] },
  'trdos.file': { say: (f) => [...type(f.type), `, ${bytes(f.length)}`] },
  'trdos.basic': { say: (f) => [`BASIC program, ${bytes(f.length)}`] },
  'trdos.deleted': { say: (f) => ['deleted ', ...type(f.type), `, ${bytes(f.length)}`] },
  'trdos.length-past-sectors': {
    say: (f) => [`its length, ${bytes(f.length)}, is more than its ${counted(f.sectors, 'sector')} hold: read to their end`],
  },
  'trdos.cut-off': {
    say: (f) => [f.held
      ? `the image ends within it: ${bytes(f.held)} of its ${bytes(f.length)} are there, and converted`
      : `the image ends before it: none of its ${bytes(f.length)} are there`],
  },
  'trdos.past-disk': { say: (f) => [`its ${counted(f.sectors, 'sector')} run past the end of the disk`] },
  'trdos.shared': { say: (f) => ['some of its sectors are also those of ', { name: f.name }] },
  'trdos.catalogue-cut-off': {
    say: (f) => [`its catalogue lists ${counted(f.count, 'file')}, and the image ends after ${counted(f.held, 'entry', 'entries')}`],
  },
  'trdos.image-cut-off': { say: (f) => [`the image is cut off: its files need ${bytes(f.length)}, it holds ${bytes(f.held)}`] },
  'trdos.checksum': { say: (f) => [`its checksum fails: it holds ${hex(f.found, 8)}, its bytes sum to ${hex(f.sum, 8)}`] },
  'trdos.trailing': { say: (f) => [`${bytes(f.bytes)} after its checksum, passed over`] },
};
