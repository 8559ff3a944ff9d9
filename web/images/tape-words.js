// The words for the facts about tape images (tape.js): by kind, as words.js takes them.
import { bytes, clock, counted, hex, named, number, ranges } from './phrases.js';

const version = (f) => `${f.major}.${String(f.minor).padStart(2, '0')}`;

// "block 7", with what more the fact gives: "block 7 (ID 0x10, at byte
// 1,234)".
function block(f) {
  const more = [f.id === undefined ? '' : `ID ${hex(f.id)}`, f.at === undefined ? '' : `at byte ${number(f.at)}`].filter(Boolean);
  return `block ${number(f.block)}${more.length ? ` (${more.join(', ')})` : ''}`;
}

// Where a block read out of a recording lies: " (at 1:05 in the
// recording)", or nothing for a block of an image.
const when = (f) => (f.time === undefined ? '' : ` (at ${clock(f.time)} in the recording)`);

// Blocks of the tape, said once for many: a list, or one number when the
// fact is said alone.
const list = (x) => [].concat(x);
const blocks = (x) => `${list(x).length === 1 ? 'block' : 'blocks'} ${ranges(list(x))}`;
const are = (x) => (list(x).length === 1 ? 'is' : 'are');

// A file that a Spectrum header names: its kind, its name, its length.
const headed = (kind) => ({ say: (f) => [`${kind} `, named(f.name), `, ${bytes(f.length)}`] });

// The kinds of TZX block not read, by ID.
const recordings = { 0x15: 'direct recording', 0x16: 'C64 data', 0x17: 'C64 turbo data', 0x18: 'CSW recording', 0x19: 'generalized data' };

// A CPC file type: bits 1 to 3 its kind, bit 0 protection.
function cpcType(type) {
  const kind = ['BASIC program', 'binary file', 'screen image', 'ASCII file'][(type >> 1) & 7] ?? `file of type ${hex(type)}`;
  return type & 1 ? `protected ${kind}` : kind;
}

export default {
  'tape.tap': { say: () => ['TAP tape image'] },
  'tape.tzx': { say: (f) => [`TZX tape image ${version(f)}`] },
  'tape.cdt': { say: (f) => [`CPC tape image (CDT), TZX ${version(f)}`] },

  'tape.program': headed('BASIC program'),
  'tape.number-array': headed('number array'),
  'tape.character-array': headed('character array'),
  'tape.code': headed('code block'),
  'tape.typed': { say: (f) => [`block of header type ${f.type} `, named(f.name), `, ${bytes(f.length)}`] },
  'tape.headerless': { say: (f) => [`block without a header, flag ${hex(f.flag)}, ${bytes(f.length)}`] },
  'tape.cpc-file': {
    say: (f) => [`${cpcType(f.type)} `, named(f.name), `, ${bytes(f.length)} in ${counted(f.blocks, 'block')}`],
  },

  'tape.checksum': { say: (f) => [`the checksum of ${block(f)} fails${when(f)}`] },
  'tape.length': { say: (f) => [`its header gives ${bytes(f.header)}, its data block holds ${bytes(f.length)}`] },
  'tape.no-data': { say: () => ['no data block follows its header'] },
  'tape.bad-header': {
    run: 'block',
    say: (f) => [`the header in ${blocks(f.block)}${when(f)} fails its checksum, so the block after it is read as one without a header`],
  },
  'tape.stray-byte': { say: (f) => [`a stray byte at its end (byte ${number(f.at)}), passed over`] },
  'tape.cut-off': {
    say: (f) => [`${block(f)} is cut off: it gives ${bytes(f.length)}, ${number(f.held)} are there, and it is passed over`],
  },
  'tape.short-block': { say: (f) => [`${block(f)} is ${bytes(f.length)} long, too short for a data block, and is passed over`] },
  'tape.unknown-block': { say: (f) => [`${block(f)} is of a kind not known, which ends the listing`] },
  'tape.block-cut-off': { say: (f) => [`${block(f)} is cut off by the end of the image, which ends the listing`] },
  'tape.not-read': {
    run: 'block',
    say: (f) => [`${blocks(f.block)} (ID ${hex(f.id)}, ${recordings[f.id] ?? 'data'}) ${are(f.block)} not read, and may hold data`],
  },

  'tape.cpc-crc': {
    run: 'segment',
    say: (f) => [`the CRC of block ${number(f.block)} fails in ${list(f.segment).length === 1 ? 'segment' : 'segments'} ${ranges(list(f.segment))}${when(f)}`],
  },
  'tape.cpc-missing': { run: 'block', say: (f) => [`${blocks(f.block)} ${are(f.block)} missing`] },
  'tape.cpc-no-last': { say: (f) => [`its last block is not on the tape: it stops at block ${number(f.block)}`] },
  'tape.cpc-no-data': { say: (f) => [`no data record follows the header of block ${number(f.block)}`] },
  'tape.cpc-short': {
    say: (f) => [`block ${number(f.block)}${when(f)} is cut off: its header gives ${bytes(f.length)}, the whole segments hold ${number(f.held)}`],
  },
  'tape.cpc-length': { say: (f) => [`its header gives ${bytes(f.header)}, its blocks hold ${bytes(f.length)}`] },
  'tape.cpc-incomplete': {
    say: (f) => [`converted as far as it is whole, its first ${counted(f.blocks, 'block')}, ${bytes(f.length)}`],
  },
  'tape.cpc-not-read': {
    run: 'block',
    say: (f) => [`${blocks(f.block)} ${are(f.block)} `,
                 f.sync === null ? 'empty' : f.sync === 0x2c || f.sync === 0x16 ? 'too short for a CPC record'
                   : `no CPC record (sync byte ${hex(f.sync)})`, ', and not read'],
  },
  'tape.cpc-loose-data': {
    run: 'block',
    say: (f) => [`${blocks(f.block)} ${list(f.block).length === 1 ? 'is a CPC data record' : 'are CPC data records'} with no header before ${list(f.block).length === 1 ? 'it' : 'them'}, passed over`],
  },
  'tape.cpc-bad-header': {
    run: 'block',
    say: (f) => [`the CPC header in ${blocks(f.block)}${when(f)} fails its CRC, so its data record is passed over`],
  },
};
