// The page's reading of tape recordings (images/recording.js), under node:
// Spectrum and CPC tapes of several files made here, played into WAV
// recordings by fuse-emulator-utils' tape2wav at 44.1 and 22.05 kHz, made
// worse by sox (faster and slower, white noise 20 dB below the signal,
// polarity inverted, 8 and 24 bits, 11,025 and 96,000 Hz, stereo with
// the tape on one channel and noise on the other), each file of each read
// byte for byte; the same recordings read by fuse-emulator-utils' audio2tape into
// a TZX, which the page's TZX reader reads, file for file with this
// reader; a recording damaged in one block, whose row says so and whose
// other files are whole; silence and music, which give no block; CSW
// recordings (RLE and Z-RLE) written here from tape2pulses' pulses; WAVs
// of kinds not read; mutated recordings, none throwing; and a recording
// of ten minutes, read whole.
//
//   node test/recording.mjs        (from web/)
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { open } from '../images/index.js';
import { bounds, recording, wavStream } from '../images/recording.js';
import { tzx } from '../images/tape.js';
import { clauses, kinds, say } from '../images/words.js';
import { block, header } from './made.mjs';
import * as made from './made-tape.mjs';
import { cswV1, cswV2, pulsesOf } from './made-tape.mjs';
import { check, factsOf, finish, mutated, same, scratchFolder, seeded, skip } from './checks.mjs';
import { onPath } from './engines.mjs';

const scratch = scratchFolder('recording');
const u8 = (b) => new Uint8Array(b);
const u16 = (n) => { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b; };
const u32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32LE(n); return b; };
const json = (x) => JSON.stringify(x);
const has = (list, fact) => list.some((p) => Object.entries(fact).every(([k, v]) => json(p[k]) === json(v)));
const text = (pieces) => pieces.map((p) => (typeof p === 'string' ? p : `<${p.name}>`)).join('');
const file = (name) => path.join(scratch, name);

// Every fact given, for the words to be held to.
const facts = [];
const gather = (image) => {
  if (image) facts.push(...factsOf(image));
  return image;
};
const read = (bytes) => gather(recording(u8(bytes)));

// Bytes like a Laser Genius source, and others of every value.
const source = (n, from = 0) =>
  Buffer.from(Array.from({ length: n }, (_, i) => [0x4c, 0xc4, 0x45, 0x0d, 0x41, 0xce, 0x10, i & 0xff][(i + from) % 8]));
const basic = Buffer.from([0x00, 0x0a, 0x05, 0x00, 0xef, 0x22, 0x22, 0xaf, 0x0d]);
const headed = (type, name, data) => [block(0, header(type, name, data.length)), block(0xff, data)];

// The Spectrum tape: a BASIC loader, two code files, a block without a
// header, and a last block that audio2tape does not give (it gives a
// block when the next begins).
const spectrumFiles = [['FIRST', source(2000)], ['SECOND', source(700, 3)], ['BLOCK7', source(300, 5)]];
const spectrumTap = Buffer.concat([
  ...headed(0, 'loader', basic), ...headed(3, 'FIRST', spectrumFiles[0][1]), ...headed(3, 'SECOND', spectrumFiles[1][1]),
  block(0xff, spectrumFiles[2][1]), block(0xff, source(4)),
]);
// The CPC tape, as a CDT: two files, one of two 2 KiB blocks, and a last
// file for audio2tape to drop.
const cpcFiles = [['FIRST.GEN', source(3000, 1)], ['SECOND.GEN', source(500, 2)]];
const cpcCdt = made.tzx(...[...cpcFiles, ['LAST', source(10)]].flatMap(([name, data]) => made.cpcFile(name, data)).map(made.turbo));

// Whether IMAGE offers FILES ([name, data]) byte for byte, and nothing is
// wrong with them.
function offers(image, files, what) {
  const got = image ? image.files.filter((f) => files.some(([name]) => name === f.name)) : [];
  check(image && image.kind === 'tape' && json(got.map((f) => f.name)) === json(files.map(([name]) => name)),
        `${what}: its files (${image && json(image.files.map((f) => f.name))}; ${image && json(image.problems)})`);
  for (const [name, data] of files) {
    const f = got.find((g) => g.name === name);
    check(f && same(f.data, data) && !f.problems.length, `${what}: ${name} byte for byte (${f && json(f.problems)})`);
  }
}

const sox = (...args) => execFileSync('sox', ['-V1', ...args]);
const seconds = (name) => Number(execFileSync('soxi', ['-D', file(name)], { encoding: 'latin1' }));
// The RMS amplitude of NAME, as sox's stat gives it (of 1).
const rms = (name) => Number(/RMS\s+amplitude:\s+([\d.]+)/.exec(spawnSync('sox', [file(name), '-n', 'stat'], { encoding: 'latin1' }).stderr)[1]);

// NAME.wav, the tape TAPE (its file TAPEFILE) as tape2wav plays it at
// RATE, 16-bit at half of full scale (sox's changes then stay within
// it), after a second of silence (as audio2tape wants one before the
// first block).
function played(tapeFile, rate, name) {
  execFileSync('tape2wav', ['-r', String(rate), file(tapeFile), file(`${name}-8.wav`)]);
  sox(file(`${name}-8.wav`), '-b', '16', file(`${name}.wav`), 'vol', '0.5', 'pad', '1', '0');
  return `${name}.wav`;
}

// White noise 20 dB below the signal of NAME, at RATE, of its length.
function noise(name, rate, out) {
  sox('-n', '-r', String(rate), '-b', '16', file('unit-noise.wav'), 'synth', String(seconds(name)), 'whitenoise');
  sox(file('unit-noise.wav'), file(out), 'vol', String((0.1 * rms(name)) / rms('unit-noise.wav')));
  return out;
}

// The recording NAME at RATE made worse, each way: what it is, the
// recording it makes and the sox arguments that make it from NAME.
const worse = (name, rate) => [
  ['5% faster', `fast-${name}`, (out) => [file(name), out, 'speed', '1.05', 'rate', String(rate)]],
  ['5% slower', `slow-${name}`, (out) => [file(name), out, 'speed', '0.95', 'rate', String(rate)]],
  ['noise 20 dB below', `noisy-${name}`, (out) => ['-m', '-v', '1', file(name), '-v', '1', file(noise(name, rate, `noise-${name}`)), out]],
  ['polarity inverted', `inverted-${name}`, (out) => [file(name), out, 'vol', '-1']],
  ['8-bit', `eight-${name}`, (out) => [file(name), '-b', '8', out]],
  ['24-bit', `deep-${name}`, (out) => [file(name), '-b', '24', out]],
  ['at 11,025 Hz', `low-${name}`, (out) => [file(name), out, 'rate', '11025']],
  ['at 96,000 Hz', `high-${name}`, (out) => [file(name), out, 'rate', '96000']],
  // The noise made before, on the left.
  ['stereo, on its right channel, with noise on its left', `stereo-${name}`, (out) => ['-M', file(`noise-${name}`), file(name), out]],
];

// Each recording of TAPE (its files FILES), made and made worse, read.
function recordings(tapeFile, files, what) {
  const made = [];
  for (const rate of [44100, 22050]) {
    const name = played(tapeFile, rate, `${what}-${rate}`);
    const plain = read(fs.readFileSync(file(name)));
    offers(plain, files, `${what} at ${rate} Hz`);
    check(plain && plain.what.is === 'recording.wav' && plain.what.rate === rate && plain.what.bits === 16 && plain.what.channels === 1 &&
          !plain.problems.length, `${what} at ${rate} Hz: the recording (${plain && json(plain.what)}, ${plain && json(plain.problems)})`);
    made.push(name);
    for (const [how, out, args] of worse(name, rate)) {
      sox(...args(file(out)));
      const worn = read(fs.readFileSync(file(out)));
      offers(worn, files, `${what} at ${rate} Hz, ${how}`);
      check(worn && !worn.problems.length, `${what} at ${rate} Hz, ${how}: nothing said of the recording (${worn && json(worn.problems)})`);
    }
  }
  // Stereo with the tape on the right and louder noise on the left: the
  // louder channel gives no block; the right, chosen, gives every file.
  const loud = `loud-noise-${what}`;
  sox(file(`noise-${made[0]}`), file(`${loud}.wav`), 'vol', '20');
  sox('-M', file(`${loud}.wav`), file(made[0]), file(`stereo-${loud}.wav`));
  const both = u8(fs.readFileSync(file(`stereo-${loud}.wav`)));
  const louder = recording(both);
  check(louder && louder.what.channel === 'left' && !louder.files.length && has(louder.problems, { is: 'recording.no-blocks' }),
        `${what}, tape on the right under louder noise: the louder channel read, and no block found (${louder && json(louder.what)})`);
  const chosen = recording(both, { channel: 'right' });
  offers(chosen, files, `${what}, tape on the right under louder noise, the right chosen`);
  check(chosen && chosen.what.channel === 'right' && chosen.what.chosen, `${what}, the right channel chosen: said (${chosen && json(chosen.what)})`);
  return made;
}

// audio2tape's TZX of recording NAME, read by the page's TZX reader.
function second(name) {
  execFileSync('audio2tape', [file(name), file(`${name}.tzx`)], { stdio: 'ignore' });
  return tzx(u8(fs.readFileSync(file(`${name}.tzx`))));
}

const tools = ['tape2wav', 'sox', 'soxi'].filter((t) => !onPath(t));
if (!tools.length) {
  fs.writeFileSync(file('spectrum.tap'), spectrumTap);
  fs.writeFileSync(file('cpc.cdt'), cpcCdt);
  const spectrum = recordings('spectrum.tap', spectrumFiles, 'spectrum');
  const cpc = recordings('cpc.cdt', cpcFiles, 'cpc');
  const s = read(fs.readFileSync(file(spectrum[0])));
  check(s && s.what.blocks === 8 && s.what.speed && s.what.speed.from >= 97 && s.what.speed.to <= 103 && !s.what.baud,
        `the Spectrum recording: its blocks and speed (${s && json(s.what)})`);
  check(s && s.passed.length === 1 && s.passed[0].name === 'loader' && s.passed[0].what.is === 'tape.program',
        'the Spectrum recording: its BASIC loader passed over');
  const fast = read(fs.readFileSync(file(`fast-${spectrum[0]}`)));
  check(fast && fast.what.speed.from >= 103 && fast.what.speed.to <= 107, `5% faster, said (${fast && json(fast.what.speed)})`);
  const c = read(fs.readFileSync(file(cpc[0])));
  // The CDT's pilot pulses are of 2,000 T-states: a 1 bit of 4,000 and a
  // 0 of 2,000, 1,167 baud.
  check(c && c.what.blocks === 8 && c.what.baud && Math.abs(c.what.baud.from - 1167) < 40 && !c.what.speed,
        `the CPC recording: its blocks and baud (${c && json(c.what)})`);
  check(c && c.files.every((f) => f.what.is === 'tape.cpc-file'), 'the CPC recording: CPC files');

  // Read as its bytes come, in pieces of any length, a WAV gives what it
  // gives read whole: mono and stereo, 8, 16 and 24 bits, each channel.
  for (const [name, choices] of [[spectrum[0], {}], [`stereo-${spectrum[0]}`, {}], [`stereo-${spectrum[0]}`, { channel: 'left' }],
                                 [`eight-${spectrum[0]}`, {}], [`deep-${cpc[0]}`, {}], [cpc[0], {}]]) {
    const bytes = u8(fs.readFileSync(file(name)));
    const whole = recording(bytes, choices);
    for (const piece of [4 << 20, 65536, 1001, 3]) {
      const stream = wavStream(bytes.subarray(0, 4096), bytes.length, choices);
      for (let at = stream.from; at < bytes.length; at += piece) stream.feed(bytes.slice(at, at + piece));
      const got = stream.end();
      check(json(got.what) === json(whole.what) && got.files.length === whole.files.length &&
            got.files.every((f, i) => f.name === whole.files[i].name && same(f.data, whole.files[i].data)) &&
            json(got.problems.map((p) => p.is)) === json(whole.problems.map((p) => p.is)),
            `${name} ${json(choices)} in pieces of ${piece} bytes: as read whole (${json(got.what)}; ${json(got.problems)})`);
    }
  }
  check(wavStream(u8(fs.readFileSync(file(spectrum[0]))).subarray(0, 20), 1e6) === null,
        'a WAV whose first bytes do not reach its samples is read whole');

  // A second reader, block for block: audio2tape's TZX of the same
  // recording, read by the page's TZX reader, gives the same files.
  if (onPath('audio2tape')) {
    for (const name of [...spectrum, ...cpc]) {
      const theirs = second(name);
      const ours = read(fs.readFileSync(file(name)));
      // Each file but the last, which audio2tape does not give; one
      // without a header by its data, its number being of its TZX.
      const last = (f) => f.name === 'LAST' || f.data?.length === 4;
      const files = (t) => (t ? t.files.filter((f) => !last(f))
        .map((f) => [f.what.is === 'tape.headerless' ? 'headerless' : f.name, Buffer.from(f.data).toString('hex')]) : []);
      const passed = (t) => (t ? t.passed.filter((p) => p.name !== 'LAST').map((p) => p.name) : []);
      check(theirs && files(theirs).length >= 2 && json(files(theirs)) === json(files(ours)),
            `${name}: audio2tape's blocks, read by the TZX reader, are ours (${json(files(theirs).map((f) => f[0]))})`);
      check(theirs && json(passed(theirs)) === json(passed(ours)), `${name}: audio2tape's blocks pass over what ours do`);
    }
  } else {
    skip("audio2tape's reading of the same recordings", 'audio2tape not found (on Debian: apt-get install fuse-emulator-utils)');
  }

  // One block damaged, found by the pulses that tape2pulses gives: its
  // blocks end at pauses of a second (3,500,000 T-states).
  if (onPath('tape2pulses')) {
    const pulses = pulsesOf(file('spectrum.tap'), file('spectrum.pulses'));
    const starts = [0];
    let t = 0;
    for (const p of pulses) {
      t += p;
      if (p >= 3500000) starts.push(t);
    }
    // The data block of FIRST, the fourth: where it begins and ends, in
    // seconds of the recording (after its second of silence).
    const from = 1 + starts[3] / 3500000;
    const to = 1 + (starts[4] - 3500000) / 3500000;
    const name = played('spectrum.tap', 44100, 'damaged');
    const wav = fs.readFileSync(file(name));
    const data = wav.indexOf('data') + 8;
    const at = (s) => data + 2 * Math.round(s * 44100);
    const middle = (from + to) / 2;
    const clock = (x) => `${Math.floor(x / 60)}:${String(Math.floor(x % 60)).padStart(2, '0')}`;

    // A dropout of a tenth of a second in its middle.
    const dropped = Buffer.from(wav);
    dropped.fill(0, at(middle), at(middle + 0.1));
    const d = read(dropped);
    const first = d && d.files.find((f) => f.name === 'FIRST');
    const cut = d && d.problems.find((p) => p.is === 'recording.dropout');
    check(cut && cut.block === 4 && Math.abs(cut.time - from) < 0.2 && cut.length > 500 && cut.length < 1500,
          `a dropout: said with the bytes read before it (${d && json(d.problems)})`);
    check(first && has(first.problems, { is: 'tape.checksum', block: 4 }) && first.data.length === cut?.length - 2 &&
          has(first.problems, { is: 'tape.length', header: 2000 }), `a dropout: the file cut off, offered and said (${first && json(first.problems)})`);
    check(d && has(d.problems, { is: 'recording.no-block' }), 'a dropout: the rest of its block is signal that gave no block');
    offers(d, spectrumFiles.slice(1), 'a dropout: the other files');
    const words = d ? clauses(d.problems).map(text).join('; ') : '';
    check(words.includes(`block 4 (at ${clock(from)}) ends early at ${clock(cut?.end)}, where the signal is lost or damaged, after `) &&
          Math.abs(cut.end - middle) < 0.05,
          `a dropout, in words (${words})`);

    // A click in its middle: a few samples of the other polarity, which
    // spoil its bits or end it as a dropout does.
    const clicked = Buffer.from(wav);
    for (let i = at(middle); i < at(middle) + 16; i += 2) clicked.writeInt16LE(-clicked.readInt16LE(i), i);
    const k = read(clicked);
    const bad = k && k.files.find((f) => f.name === 'FIRST');
    const fails = bad && bad.problems.find((p) => p.is === 'tape.checksum');
    check(fails && fails.block === 4 && Math.abs(fails.time - from) < 0.2,
          `a click: the checksum fails, said with where the block lies (${bad && json(bad.problems)})`);
    check(fails && text(say(fails)) === `the checksum of block 4 fails (at ${clock(from)} in the recording)`,
          `a click, in words (${fails && text(say(fails))})`);
    offers(k, spectrumFiles.slice(1), 'a click: the other files');
    check(k && k.problems.every((p) => p.block === 4 || p.is === 'recording.no-block'), `a click: nothing else said (${k && json(k.problems)})`);

    // A block saved with a checksum that fails: offered, said with where
    // it lies, and nothing else.
    fs.writeFileSync(file('spoilt.tap'), Buffer.concat([...headed(3, 'ONE', source(100)), block(0, header(3, 'TWO', 200)),
                                                        block(0xff, source(200), true)]));
    const spoilt = read(fs.readFileSync(file(played('spoilt.tap', 22050, 'spoilt'))));
    const two = spoilt && spoilt.files.find((f) => f.name === 'TWO');
    check(two && same(two.data, source(200)) && two.problems.length === 1 && two.problems[0].is === 'tape.checksum' &&
          two.problems[0].block === 4 && two.problems[0].time > 5 && !spoilt.problems.length && !spoilt.files[0].problems.length,
          `a block whose checksum fails (${two && json(two.problems)})`);
  } else {
    skip('a recording damaged in one block', 'tape2pulses not found (on Debian: apt-get install fuse-emulator-utils)');
  }

  // A CPC record whose CRC fails: a click in the first data record.
  {
    const wav = Buffer.from(fs.readFileSync(file(cpc[0])));
    const data = wav.indexOf('data') + 8;
    // The first data record lasts from about 6 s to 23 s (its pilot 2.3
    // s of it): a click 12 s in.
    const at = data + 2 * Math.round(12 * 44100);
    for (let i = at; i < at + 20; i += 2) wav.writeInt16LE(-wav.readInt16LE(i), i);
    const k = read(wav);
    // Its first block cut off, FIRST.GEN is passed over, with its notes.
    const f = k && [...k.files, ...k.passed].find((x) => x.name === 'FIRST.GEN');
    const crc = f && f.problems.find((p) => p.is === 'tape.cpc-crc' || p.is === 'tape.cpc-short');
    check(crc && crc.block === 1 && crc.time > 4 && crc.time < 8, `a CPC record whose CRC fails, with its time (${f && json(f.problems)})`);
    offers(k, cpcFiles.slice(1), 'a CPC record whose CRC fails: the other file');
  }

  // A turbo loader's block, of timing of its own, between ROM blocks:
  // signal that gave no block, said with its times; the header before it
  // names nothing across it, and the ROM block after it is read.
  {
    const u16 = (n) => { const x = Buffer.alloc(2); x.writeUInt16LE(n); return x; };
    const data = bare(0xff, source(1500));
    const turbo = Buffer.concat([Buffer.from([0x11]), u16(1400), u16(420), u16(420), u16(520), u16(1040), u16(3000), Buffer.from([8]),
                                 u16(1000), Buffer.from([data.length & 0xff, data.length >> 8, 0]), data]);
    fs.writeFileSync(file('turbo.tzx'), made.tzx(made.standard(bare(0, header(3, 'TURBO', 1500))), turbo,
                                                 made.standard(bare(0xff, source(60)))));
    const t = read(fs.readFileSync(file(played('turbo.tzx', 44100, 'turbo'))));
    const stretch = t && t.problems.find((p) => p.is === 'recording.no-block');
    check(t && t.what.blocks === 2 && t.passed[0]?.name === 'TURBO' && has(t.passed[0].problems, { is: 'tape.no-data' }) &&
          t.files.length === 1 && t.files[0].name === 'BLOCK2' && same(t.files[0].data, source(60)) &&
          stretch && stretch.stretch.from > 6 && stretch.stretch.from < 8 && stretch.stretch.to - stretch.stretch.from > 3,
          `a turbo loader's block: signal that gave no block (${t && json({ files: t.files.map((f) => f.name), problems: t.problems })})`);
  }

  // Silence, and music: no block.
  sox('-n', '-r', '44100', '-b', '16', file('silence.wav'), 'trim', '0', '5');
  sox('-n', '-r', '44100', '-b', '16', file('music.wav'), 'synth', '6', 'pluck', 'C4', 'pluck', 'E4', 'pluck', 'G4', 'sine', '880',
      'remix', '-', 'vol', '0.8');
  sox('-n', '-r', '22050', '-b', '16', '-c', '2', file('sweep.wav'), 'synth', '6', 'square', '200-2000', 'sine', '300');
  for (const name of ['silence.wav', 'music.wav', 'sweep.wav']) {
    const r = read(fs.readFileSync(file(name)));
    check(r && r.kind === 'tape' && !r.files.length && !r.passed.length && r.what.blocks === 0 && has(r.problems, { is: 'recording.no-blocks' }),
          `${name}: no tape blocks found (${r && json(r.problems)})`);
    check(r && (name === 'silence.wav') === !has(r.problems, { is: 'recording.no-block' }), `${name}: signal said where there is some`);
  }
  const m = read(fs.readFileSync(file('music.wav')));
  check(m && clauses(m.problems).map(text).join('; ') === "signal that gave no block at 0:00–0:05 (a turbo loader's, or too damaged to read); no tape blocks found",
        `music, in words (${m && clauses(m.problems).map(text)})`);

  // WAVs of kinds not read, and WAVs cut off.
  sox(file(spectrum[1]), '-e', 'floating-point', '-b', '32', file('float.wav'));
  sox('-n', '-r', '8000', '-b', '16', file('slow.wav'), 'trim', '0', '1');
  sox('-n', '-r', '44100', '-b', '16', '-c', '4', file('four.wav'), 'trim', '0', '1');
  for (const [name, fact] of [['float.wav', { is: 'recording.not-read', format: 0xfffe }], ['slow.wav', { is: 'recording.not-read', rate: 8000 }],
                              ['four.wav', { is: 'recording.not-read', channels: 4 }]]) {
    const r = read(fs.readFileSync(file(name)));
    check(r && !r.files.length && r.problems.length === 1 && (has(r.problems, fact) || (name === 'float.wav' && r.problems[0].format === 3)),
          `${name}: not read, and why (${r && json(r.problems)})`);
  }
  const whole = fs.readFileSync(file(spectrum[1]));
  const cutShort = read(whole.subarray(0, Math.floor(whole.length * 0.6)));
  check(cutShort && cutShort.files.some((f) => f.name === 'FIRST' && same(f.data, spectrumFiles[0][1])),
        'a WAV cut off: read as far as it goes');
} else {
  skip('recordings made by tape2wav and sox', `${tools.join(', ')} not found (on Debian: apt-get install fuse-emulator-utils sox)`);
}

// CSW recordings, of the pulses that tape2pulses gives: version 1 (RLE)
// at 44,100 Hz, version 2 (Z-RLE) at 3.5 MHz and RLE at 22,050 Hz.
if (onPath('tape2pulses')) {
  for (const [tape, bytes, files] of [['spectrum.tap', spectrumTap, spectrumFiles], ['cpc.cdt', cpcCdt, cpcFiles]]) {
    fs.writeFileSync(file(tape), bytes);
    const pulses = pulsesOf(file(tape), file(`${tape}.pulses`));
    for (const [what, b] of [['CSW 1, 44,100 Hz', cswV1(pulses, 44100)], ['CSW 2, Z-RLE, 3.5 MHz', cswV2(pulses, 3500000, 'z-rle')],
                             ['CSW 2, RLE, 22,050 Hz', cswV2(pulses, 22050, 'rle')]]) {
      const r = read(b);
      offers(r, files, `${tape} as ${what}`);
      check(r && r.what.is === 'recording.csw' && !r.problems.length, `${tape} as ${what}: the recording (${r && json(r.what)})`);
    }
    // A tape that drifts: from 8% slow to 8% fast over its length, and
    // back and forth by 4% each second (a stretched tape, a worn motor).
    const total = pulses.reduce((sum, p) => sum + p, 0);
    let t = 0;
    const drifting = pulses.map((p) => {
      t += p;
      return p / (0.92 + (0.16 * t) / total + 0.04 * Math.sin((2 * Math.PI * t) / 3500000));
    });
    offers(read(cswV1(drifting, 44100)), files, `${tape}, drifting from 8% slow to 8% fast`);
    // Z-RLE whose deflated data is damaged: said, read as far as it goes.
    const z = cswV2(pulses, 44100, 'z-rle');
    const count = z.readUInt32LE(0x1d);
    const broken = read(Buffer.concat([z.subarray(0, z.length >> 1), Buffer.alloc(64, 0xff)]));
    check(broken && (has(broken.problems, { is: 'recording.bad-deflate' }) || has(broken.problems, { is: 'recording.pulses', total: count })),
          `${tape} as damaged Z-RLE: said (${broken && json(broken.problems)})`);
  }
  // Z-RLE that inflates past its bound: read to there, and said.
  bounds.inflated = 100000;
  const huge = read(cswV2(new Array(300000).fill(2168), 44100, 'z-rle'));
  bounds.inflated = 2 ** 30;
  check(huge && has(huge.problems, { is: 'recording.inflates-over', bound: 100000 }), `Z-RLE past its bound (${huge && json(huge.problems)})`);
  const unknown = Buffer.from(cswV1([1000, 1000], 44100));
  unknown[0x1b] = 3;
  check(has(read(unknown)?.problems ?? [], { is: 'recording.not-read', compression: 3 }), 'a CSW compressed in a way not known');
} else {
  skip('CSW recordings of tape2pulses\' pulses', 'tape2pulses not found (on Debian: apt-get install fuse-emulator-utils)');
}

// Through the page's list of readers: a recording is one, its files to
// go under its name as a tape image's do; a tape image is still a tape
// image, and what is no recording is none.
{
  const pulses = [];
  for (const b of [bare(0, header(3, 'PAGE', 5)), bare(0xff, source(5))]) pulses.push(...romPulses(b), 3500000);
  const r = open(u8(cswV1(pulses, 44100)));
  check(r && r.kind === 'tape' && r.what.is === 'recording.csw' && r.files[0]?.name === 'PAGE' && same(r.files[0].data, source(5)) &&
        json(r.files[0].folder) === '[]', `the page's readers: a CSW (${r && json(r.what)})`);
  check(open(u8(made.tzx(made.standard(bare(0xff, source(5))))))?.what.is === 'tape.tzx', "the page's readers: a TZX is still one");
  for (const [what, b] of [['a RIFF of another kind', Buffer.concat([Buffer.from('RIFF\x10\0\0\0AVI LIST', 'latin1'), Buffer.alloc(64)])],
                           ['a signature cut off', Buffer.from('Compressed Square Wa', 'latin1')], ['nothing', Buffer.alloc(0)],
                           ['a plain source', source(5000)]])
    check(recording(u8(b)) === null, `no recording: ${what}`);
  const headerless = read(u8(Buffer.from('RIFF\x04\0\0\0WAVE', 'latin1')));
  check(headerless && has(headerless.problems, { is: 'recording.no-format' }) && !headerless.files.length, 'a WAV with no fmt chunk');
  const empty = Buffer.concat([Buffer.from('RIFF\x24\0\0\0WAVEfmt \x10\0\0\0', 'latin1'), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16)]);
  check(has(read(u8(empty))?.problems ?? [], { is: 'recording.no-data' }), 'a WAV with no data chunk');
}

// A data block BYTES as the ROM saves it: pilot, sync, and bits, in
// T-states.
function romPulses(bytes) {
  const out = new Array(bytes[0] < 128 ? 8063 : 3223).fill(2168);
  out.push(667, 735);
  for (const v of bytes) for (let k = 7; k >= 0; --k) out.push(...(v & (1 << k) ? [1710, 1710] : [855, 855]));
  return out;
}
function bare(flag, data) {
  return block(flag, data).subarray(2);
}

// Mutated recordings: no exception, within a few seconds.
{
  const random = seeded(3737);
  const pulses = [...romPulses(bare(0, header(3, 'M', 50))), 3500000, ...romPulses(bare(0xff, source(50))), 3500000];
  const rle1 = cswV1(pulses, 22050);
  const wav = (() => {
    const samples = [];
    let level = 1;
    for (const p of pulses.slice(0, 30000)) {
      for (let n = Math.round((p * 11025) / 3500000); n > 0; --n) samples.push(level * 90);
      level = -level;
    }
    const data = Buffer.from(samples.map((x) => x + 128));
    return Buffer.concat([Buffer.from('RIFF', 'latin1'), u32(36 + data.length), Buffer.from('WAVEfmt ', 'latin1'), u32(16), u16(1), u16(1),
                          u32(11025), u32(11025), u16(1), u16(8), Buffer.from('data', 'latin1'), u32(data.length), data]);
  })();
  const z = cswV2(pulses, 44100, 'z-rle');
  check(recording(u8(wav))?.files[0]?.name === 'M', 'an 8-bit WAV at 11,025 Hz written here');
  let thrown = 0;
  for (const b of mutated([rle1, wav, z], 600, random, 80)) {
    try {
      const r = recording(u8(b));
      if (!r) continue;
      for (const p of factsOf(r)) say(p);
    } catch (e) {
      thrown += 1;
      if (thrown === 1) console.log(e);
    }
  }
  check(!thrown, `mutated recordings: ${thrown} threw`);
}

// The words: every fact given has them, pieces that are strings or
// names, no full stop of their own; every kind of recording fact is
// given by some case here.
{
  const known = new Set(kinds());
  for (const fact of facts) {
    const pieces = known.has(fact.is) ? say(fact) : null;
    check(pieces && pieces.every((p) => typeof p === 'string' || typeof p?.name === 'string') && !/\.$/.test(pieces.at(-1)),
          `words for ${fact.is}`);
  }
  if (!tools.length && onPath('tape2pulses')) {
    const unseen = kinds().filter((k) => k.startsWith('recording.') && !facts.some((f) => f.is === k));
    check(!unseen.length, `every kind of recording fact is given by some case (${unseen})`);
  }
  const table = [
    [{ is: 'recording.wav', rate: 44100, bits: 16, channels: 2, channel: 'left', blocks: 4, speed: { from: 97, to: 101 } },
     "WAV recording, 44,100 Hz, 16-bit stereo (its left channel read), 4 blocks found, at 97–101% of the ROM's speed"],
    [{ is: 'recording.wav', rate: 22050, bits: 8, channels: 2, channel: 'right', chosen: true, blocks: 2, speed: { from: 100, to: 100 } },
     "WAV recording, 22,050 Hz, 8-bit stereo (its right channel read, as chosen), 2 blocks found, at 100% of the ROM's speed"],
    [{ is: 'recording.csw', major: 2, minor: 0, rate: 44100, compression: 2, blocks: 1, baud: { from: 1000, to: 1000 } },
     'CSW recording 2.00, 44,100 Hz, Z-RLE, 1 block found, CPC blocks at 1,000 baud'],
    [{ is: 'recording.no-block', stretch: { from: 62, to: 75.5 } }, "signal that gave no block at 1:02–1:15 (a turbo loader's, or too damaged to read)"],
    [{ is: 'tape.cpc-crc', block: 3, segment: 2, time: 3725 }, 'the CRC of block 3 fails in segment 2 (at 1:02:05 in the recording)'],
  ];
  for (const [fact, words] of table) check(text(say(fact)) === words, `words: ${text(say(fact))}`);
}

// A recording of ten minutes at 44.1 kHz, 16-bit stereo, read whole. Its
// speed is measured in bench/web.sh, against the page reading its bytes.
if (!tools.length) {
  const parts = [];
  for (let i = 0; i < 5; ++i) parts.push(...headed(3, `PART${i}`, Buffer.from(Array.from({ length: 20000 }, (_, k) => (k * 37 + i) & 0xff))));
  fs.writeFileSync(file('long.tap'), Buffer.concat(parts));
  execFileSync('tape2wav', [file('long.tap'), file('long-8.wav')]);
  sox(file('long-8.wav'), '-b', '16', '-c', '2', file('long.wav'), 'vol', '0.5');
  fs.rmSync(file('long-8.wav'));
  const r = recording(u8(fs.readFileSync(file('long.wav'))));
  const minutes = seconds('long.wav') / 60;
  check(minutes > 9 && r.files.length === 5 && r.files.every((f, i) => f.name === `PART${i}` && !f.problems.length),
        `the long recording: its files (${r.files.map((f) => f.name)})`);
  fs.rmSync(file('long.wav'));
}

finish();
