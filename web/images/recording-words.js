// The words for the facts about tape recordings (recording.js): by kind, as words.js takes them.
import { clock, counted, hex, number } from './phrases.js';

// How a WAV's samples are: "44,100 Hz, 16-bit stereo (its left channel
// read)", or "(its right channel read, as chosen)".
function samples(f) {
  const channels = f.channels === 1 ? 'mono' : f.channels === 2 ? 'stereo' : counted(f.channels, 'channel');
  return `${number(f.rate)} Hz, ${f.bits}-bit ${channels}${f.channel ? ` (its ${f.channel} channel read${f.chosen ? ', as chosen' : ''})` : ''}`;
}

// What was found in it: "4 blocks found, at 97–101% of the ROM's speed".
function found(f) {
  if (!f.blocks) return '';
  const span = (s, unit) => (s.from === s.to ? `${number(s.from)}${unit}` : `${number(s.from)}–${number(s.to)}${unit}`);
  const speeds = [f.speed && `at ${span(f.speed, '%')} of the ROM's speed`, f.baud && `CPC blocks at ${span(f.baud, ' baud')}`]
    .filter(Boolean);
  return `, ${counted(f.blocks, 'block')} found${speeds.length ? `, ${speeds.join(', ')}` : ''}`;
}

const list = (x) => [].concat(x);
const stretch = (s) => `${clock(s.from)}–${clock(s.to)}`;

// What a WAV or CSW holds that is not read.
function unread(f) {
  if (f.format !== undefined) return `its samples are not PCM (format ${hex(f.format, 4)})`;
  if (f.bits !== undefined) return `its samples are of ${f.bits} bits, and 8, 16 or 24 are read`;
  if (f.channels !== undefined) return `it has ${counted(f.channels, 'channel')}, and mono or stereo is read`;
  if (f.rate !== undefined) return `its rate is ${number(f.rate)} Hz, and 11,025 to 96,000 Hz is read`;
  return `its data is compressed in a way not known (${hex(f.compression)})`;
}

export default {
  'recording.wav': { say: (f) => [`WAV recording${f.rate ? `, ${samples(f)}` : ''}${found(f)}`] },
  'recording.csw': {
    say: (f) => [`CSW recording ${f.major}.${String(f.minor).padStart(2, '0')}, ${number(f.rate)} Hz${
      f.compression ? (f.compression === 2 ? ', Z-RLE' : ', RLE') : ''}${found(f)}`],
  },
  'recording.no-blocks': { say: () => ['no tape blocks found'] },
  'recording.no-block': {
    run: 'stretch',
    say: (f) => [`signal that gave no block at ${list(f.stretch).map(stretch).join(', ')} (a turbo loader's, or too damaged to read)`],
  },
  'recording.dropout': {
    say: (f) => [`block ${number(f.block)} (at ${clock(f.time)}) ends early at ${clock(f.end)}, where the signal is lost or damaged, ` +
                 `after ${counted(f.length, 'byte')}`],
  },
  'recording.not-read': { say: (f) => [`not read: ${unread(f)}`] },
  'recording.no-format': { say: () => ['not read: it does not say how its samples are'] },
  'recording.no-data': { say: () => ['not read: it holds no samples'] },
  'recording.pulses': { say: (f) => [`it gives ${counted(f.total, 'pulse')}, and ${number(f.held)} are there`] },
  'recording.inflates-over': {
    say: (f) => [`its compressed data inflates to more than the ${number(f.bound / 2 ** 20)} MiB that the page reads, and is read to there`],
  },
  'recording.bad-deflate': { say: () => ['its compressed data is damaged, and is read as far as it inflates'] },
};
