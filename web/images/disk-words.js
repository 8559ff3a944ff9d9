// The words for the facts about disk images and CP/M (dsk.js, cpm.js): by kind, as words.js takes them.
import { bytes, counted, hex, named, number, ranges } from './phrases.js';

const kib = (n) => (n % 1024 ? bytes(n) : `${number(n / 1024)} KiB`);
const blocksAre = (list) => `${list.length === 1 ? 'block' : 'blocks'} ${ranges(list)} ${list.length === 1 ? 'is' : 'are'}`;
const from = { 'boot sector': 'its boot sector', default: 'the +3 default', 'sector IDs': 'its sector IDs' };
const why = {
  'past-end': 'past the end of the image',
  'no-sector': 'a sector is not on the image',
  short: 'a sector holds too few bytes',
  error: 'a sector was read with an error',
};
const fields = { sectors: ['sectors a track', number], sectorSize: ['bytes a sector', number], sides: ['sides', number] };
const geometryBytes = ['format', 'sidedness', 'tracks', 'sectors a track', 'sector size', 'reserved tracks',
                            'block size', 'directory blocks'];
const place = (folder, name) => {
  const said = named(name);
  if (typeof said === 'string') return [`a file ${folder.length ? `in ${folder.join('/')} ` : ''}${said}`];
  return folder.length ? [`${folder.join('/')}/`, said] : [said];
};

export default {
  'disk.cpm': {
    say: (f) => [`${f.format} disk (${f.container}, ${counted(f.sides, 'side')}, ${counted(f.tracks, 'track')}, ` +
                 `${counted(f.sectors, 'sector')} of ${bytes(f.sectorSize)}, ${kib(f.blockSize)} blocks, ` +
                 `${counted(f.entries, 'directory entry', 'directory entries')})`],
  },
  'disk.image': {
    say: (f) => [`disk image (${f.container}${f.tracks === undefined ? '' : `, ${counted(f.sides, 'side')}, ${counted(f.tracks, 'track')}`})`],
  },
  'disk.file': { say: (f) => [`CP/M file: ${bytes(f.length)}`] },

  'disk.header-cut': { say: (f) => [`cut off within its header, after ${bytes(f.held)}`] },
  'disk.empty': { say: (f) => [`its header gives ${counted(f.tracks, 'track')} and ${counted(f.sides, 'side')}: nothing to read`] },
  'disk.sides-many': { say: (f) => [`its header gives ${number(f.sides)} sides, which no disk has`] },
  'disk.track-bad': {
    run: 'cylinder',
    say: (f) => [`${f.cylinder.length === 1 ? 'track' : 'tracks'} ${ranges(f.cylinder)} of side ${f.head} ` +
                 `${f.cylinder.length === 1 ? 'has' : 'have'} no Track-Info block that can be read`],
  },
  'disk.image-cut': { say: (f) => [`the image is cut off: its tracks need ${bytes(f.needs)}, it holds ${bytes(f.held)}`] },
  'disk.first-track-unreadable': { say: () => ['its first track holds no sectors, so its format cannot be told: nothing is read'] },
  'disk.sector-ids-unknown': {
    say: (f) => [`its first track's sector IDs begin at ${hex(f.first)}, which is no +3, PCW or CPC format: nothing is read`],
  },
  'disk.sides-untold': {
    say: (f) => [`it has ${number(f.sides)} sides and no geometry in its boot sector to tell how they are used: nothing is read`],
  },
  'disk.geometry-short': {
    say: (f) => [`its first sector holds ${bytes(f.held)}, too few for the geometry of a boot sector: nothing is read`],
  },
  'disk.geometry-bad': {
    say: (f) => [`its boot sector gives ${geometryBytes[f.at] ?? `byte ${f.at}`} as ${number(f.value)} ` +
                 `(byte ${f.at}), which no disk has: nothing is read`],
  },
  'disk.geometry-contradicts': {
    say: (f) => [`${from[f.from]} ${f.from === 'sector IDs' ? 'give' : 'gives'} ${fields[f.field][1](f.given)} ${fields[f.field][0]}, ` +
                 `the image ${fields[f.field][1](f.found)}: nothing is read`],
  },
  'disk.directory-unreadable': {
    run: 'block',
    say: (f) => [`directory ${blocksAre(f.block)} unreadable (${why[f.why]}): no file is read`],
  },
  'disk.entry-unknown': {
    run: 'entry',
    say: (f) => [`directory ${f.entry.length === 1 ? 'entry' : 'entries'} ${ranges(f.entry)} of kind ${hex(f.user)} ` +
                 `${f.entry.length === 1 ? 'is' : 'are'} no file, label or date stamp: passed over`],
  },

  'disk.extent-missing': {
    say: (f) => [`${f.extent === f.last ? `extent ${number(f.extent)} is` : `extents ${ranges([f.extent, f.last])} are`} ` +
                 `missing from the directory (bytes ${number(f.from)}–${number(f.to)})`],
  },
  'disk.extent-repeated': {
    say: (f) => [`extent ${number(f.extent)} is in the directory ${number(f.count)} times, and which is the file's cannot be told`],
  },
  'disk.extent-short': {
    say: (f) => [`extent ${number(f.extent)} holds ${counted(f.records, 'record')}, where one before the last holds ${number(f.full)}`],
  },
  'disk.records-too-many': {
    say: (f) => [`extent ${number(f.extent)} gives ${counted(f.records, 'record')} in its last logical extent, which holds 128`],
  },
  'disk.records-past': {
    say: (f) => [`extent ${number(f.extent)} gives ${counted(f.records, 'record')}, its blocks hold ${number(f.held)}`],
  },
  'disk.blocks-directory': { run: 'block', say: (f) => [`${blocksAre(f.block)} the directory's`] },
  'disk.blocks-outside': {
    run: 'block',
    say: (f) => [`${blocksAre(f.block)} outside the disk, which has ${counted(f.blocks, 'block')}`],
  },
  'disk.blocks-repeated': { run: 'block', say: (f) => [`${blocksAre(f.block)} used more than once in this file`] },
  'disk.blocks-shared': { run: 'block', say: (f) => [`${blocksAre(f.block)} also used by `, ...place(f.folder, f.name)] },
  'disk.blocks-unreadable': {
    run: 'block',
    say: (f) => [`${f.block.length === 1 ? 'block' : 'blocks'} ${ranges(f.block)} cannot be read (${why[f.why]})`],
  },
  'disk.whole-to': { say: (f) => [`only its first ${bytes(f.length)} of ${number(f.of)} are whole: those are offered`] },
};
