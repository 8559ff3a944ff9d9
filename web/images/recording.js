// Tape recordings: a WAV (RIFF PCM, 8, 16 or 24 bits, mono or stereo,
// 11,025 to 96,000 Hz) or a CSW (version 1, RLE, or 2, RLE or Z-RLE) of a
// Spectrum or CPC tape, read as the machines' own loaders read a tape:
// the signal's edges into pulses, the pulses into data blocks, and the
// blocks through the tape readers (tape.js) as a TZX's are.
//
// Edges: a threshold that follows the signal, with hysteresis against
// noise, so that either polarity reads. The threshold sits between the
// peaks of the last half-waves, each followed at once, and the
// hysteresis is a fifth of the span between them; after a while with no
// edge both shrink, so that a quieter block after a pause is read.
//
// Blocks: a pilot tone (a run of pulses of one length), a sync, and bits,
// each two pulses, a 1 twice as long as a 0, most significant first.
//   Spectrum ROM: pilot 2,168 T-states, sync 667 and 735, bits 855 and
//     1,710, at 3.5 MHz; the tape's speed is taken from the pilot, within
//     15% of the ROM's, and followed through the block.
//   CPC firmware: the pilot is of 1 bits and the sync a 0 bit, and the
//     bit length is measured from the pilot, as the firmware measures it,
//     so that any baud rate reads.
// A block ends at a pulse too short or too long for its bits.
//
// One pass over the samples, with a few numbers of state: memory is the
// file's and the blocks' bytes, whatever the recording's length.
import { Unzlib } from 'fflate';

import { holds, le16, le32 } from './bytes.js';
import { read } from './tape.js';

// T-states a second of the Spectrum, in which pulses are measured.
const CLOCK = 3500000;

// The Spectrum ROM's timing.
const PILOT = 2168;
const SYNC1 = 667;
const SYNC2 = 735;
const ZERO = 855;
// The speeds of tape, against the ROM's, that a pilot is taken at.
const SLOWEST = 0.85;
const FASTEST = 1.15;
// The lengths that a CPC pilot's pulse (half a 1 bit) may have: from
// about 4,700 baud down to 400.
const CPC_SHORTEST = 500;
const CPC_LONGEST = 6000;
// The pulses of one length that make a pilot: the ROM asks for 256; the
// firmware writes 4,096, and more are asked for, as a CPC pilot is of
// pulses that a run of bytes may also make.
const SPECTRUM_RUN = 256;
const CPC_RUN = 1024;

// Pulses of sound louder than this (the span between peaks, of 65,536)
// are signal, until a block has set the level; after that, those of at
// least this part of its loudness (noise 20 dB below a block spans a
// quarter of its span).
const LOUD = 2000;
const LEVEL = 0.5;
// The least hysteresis, against the last bit of noise of a quiet line.
const FLOOR = 300;
// A stretch of signal that gave no block is said when it lasts this many
// seconds; a pause this long ends one.
const STRETCH = 0.2;
const PAUSE = 0.5;

// The bytes of blocks, grown as they are read.
class Bytes {
  constructor() {
    this.b = new Uint8Array(4096);
    this.n = 0;
  }

  push(v) {
    if (this.n === this.b.length) {
      const grown = new Uint8Array(this.b.length * 2);
      grown.set(this.b);
      this.b = grown;
    }
    this.b[this.n++] = v;
  }

  take() {
    const out = this.b.slice(0, this.n);
    this.n = 0;
    return out;
  }
}

// Pulses into blocks. Each pulse is given with its length in T-states
// and the loudness of the signal it came from.
class Blocks {
  constructor() {
    this.now = 0; // T-states from the start
    this.blocks = [];
    this.stretches = [];
    this.open = null; // the stretch of signal being followed
    this.seek(0, 0);
    this.gate = LOUD;
    this.after = null; // a block just ended, watched for a dropout
    this.bytes = new Bytes();
    this.loudness = 0;
  }

  // Looks for a pilot, its run begun by a pulse of D at START.
  seek(d, start) {
    this.state = 0;
    this.runMean = d;
    this.runCount = d >= CPC_SHORTEST && d <= CPC_LONGEST ? 1 : 0;
    this.runStart = start;
    // What the stretch of signal being followed held before the run: two
    // numbers, not an object, as this comes at most pulses of noise.
    this.beforeLoudness = this.open ? this.open.loudness : 0;
    this.beforePulses = this.open ? this.open.pulses : 0;
  }

  pulse(d, loudness) {
    const start = this.now;
    this.now += d;
    if (this.state === 2) {
      if (this.bit(d)) return;
      this.end(start);
      this.seek(d, start);
    } else if (this.state === 1) {
      this.sync(d, start);
    } else if (this.runCount && Math.abs(d - this.runMean) <= 0.2 * this.runMean) {
      this.runCount += 1;
      this.runMean += (d - this.runMean) / Math.min(this.runCount, 32);
    } else if (this.runCount >= SPECTRUM_RUN && d < 0.8 * this.runMean && d > 0.1 * this.runMean) {
      this.state = 1;
      this.first = d;
    } else {
      this.seek(d, start);
    }
    if (this.state !== 2) this.loose(start, d, loudness);
  }

  // The second pulse D of a sync after a pilot: a Spectrum block, a CPC
  // block, or neither, and the pilot goes on or a run begins.
  sync(d, start) {
    const p = this.runMean;
    const q = this.first;
    const spectrum = p >= PILOT / FASTEST && p <= PILOT / SLOWEST && q >= 0.2 * p && q <= 0.42 * p && d >= 0.2 * p && d <= 0.45 * p;
    const cpc = !spectrum && this.runCount >= CPC_RUN && p >= CPC_SHORTEST && p <= CPC_LONGEST &&
                q >= 0.38 * p && q <= 0.7 * p && d >= 0.38 * p && d <= 0.7 * p;
    if (spectrum || cpc) {
      this.block = { cpc, time: this.runStart / CLOCK, pilot: p, loudness: this.loudness,
                     // the length of a 0 bit's pulse, followed
                     zero: cpc ? p / 2 : (p * ZERO) / PILOT, bits: 0, byte: 0, half: 0, odd: 0 };
      this.state = 2;
      this.gate = LEVEL * this.loudness;
      this.claim(this.runStart);
      this.after = null;
      return;
    }
    this.state = 0;
    if (Math.abs(d - p) <= 0.2 * p) this.runCount += 1;
    else this.seek(d, start);
  }

  // A pulse D of a block's bits: whether it is one.
  bit(d) {
    const b = this.block;
    const zero = b.zero;
    if (d < 0.4 * zero || d > 2.8 * zero) return false;
    if (!b.half) {
      b.half = d;
      return true;
    }
    const sum = b.half + d;
    const one = sum > 3 * zero;
    // A bit's two pulses are of one length.
    if (Math.abs(b.half - d) > (one ? zero : zero / 2)) b.odd += 1;
    b.half = 0;
    b.zero += ((one ? sum / 4 : sum / 2) - zero) / 32;
    this.push(one);
    return true;
  }

  push(one) {
    const b = this.block;
    b.byte = (b.byte << 1) | (one ? 1 : 0);
    if (++b.bits % 8 === 0) {
      this.bytes.push(b.byte);
      b.byte = 0;
    }
  }

  // The block being read ends, at AT: kept if it holds a flag and a
  // checksum at least (a CPC record holds more) and reads as bits do,
  // not as a tone or music.
  end(at) {
    const b = this.block;
    // Its last pulse alone, when the edge after it is lost.
    if (b.half) this.push(b.half > 1.5 * b.zero);
    const bytes = this.bytes.take();
    this.state = 0;
    const tone = bytes.every((v) => v === bytes[0]) && (bytes[0] === 0 || bytes[0] === 0xff);
    if (bytes.length < 2 || tone || b.odd * 4 > b.bits) return;
    const found = { bytes, time: b.time, end: at / CLOCK, cpc: b.cpc, pilot: b.pilot, loudness: b.loudness, dropout: false };
    this.blocks.push(found);
    this.after = { block: found, end: at, zero: b.zero, short: 0, long: 0 };
  }

  // A pulse of D at START that is in no block (yet): signal or not, and
  // whether it tells of a dropout that ended the block before it.
  loose(start, d, loudness) {
    this.loudness = loudness;
    const signal = loudness >= this.gate && d < 0.1 * CLOCK;
    const a = this.after;
    if (a) {
      if (start - a.end > 0.5 * CLOCK) this.after = null;
      else if (signal && d >= 0.6 * a.zero && d <= 1.4 * a.zero) a.short += 1;
      else if (signal && d > 1.4 * a.zero && d <= 2.6 * a.zero) a.long += 1;
      if (a.short >= 16 && a.long >= 16) {
        a.block.dropout = true;
        this.after = null;
      }
    }
    if (!signal) return;
    if (this.open && start - this.open.to > PAUSE * CLOCK) this.close();
    if (!this.open) this.open = { from: start, to: start, loudness: 0, pulses: 0 };
    this.open.to = start + d;
    this.open.loudness += loudness;
    this.open.pulses += 1;
  }

  // The stretch of signal followed, ended at AT at the latest (where a
  // block's pilot began), without the pilot's pulses.
  claim(at) {
    if (this.open) {
      this.open.to = Math.min(this.open.to, at);
      this.open.loudness = this.beforeLoudness;
      this.open.pulses = this.beforePulses;
    }
    this.close();
  }

  close() {
    const o = this.open;
    this.open = null;
    if (o && o.pulses && o.to - o.from >= STRETCH * CLOCK)
      this.stretches.push({ from: o.from / CLOCK, to: o.to / CLOCK, after: this.blocks.length, loudness: o.loudness / o.pulses });
  }

  // The blocks found, and the stretches of signal that gave none: those
  // as loud as the blocks are, near enough (the noise of a line before
  // the first block is not).
  finish() {
    if (this.state === 2) this.end(this.now);
    this.close();
    const loudest = Math.max(0, ...this.blocks.map((b) => b.loudness));
    const gate = this.blocks.length ? LEVEL * loudest : LOUD;
    this.stretches = this.stretches.filter((s) => s.loudness >= gate);
  }
}

// Edges into pulses: the samples of a recording (16-bit, in chunks, every
// STEP-th of an array), each chunk given with the sample before it at
// FROM - STEP.
class Edges {
  constructor(rate, blocks) {
    this.scale = CLOCK / rate;
    this.rate = rate;
    this.blocks = blocks;
    this.high = false;
    this.hi = 0;
    this.lo = 0;
    this.ext = 0;
    this.up = FLOOR;
    this.down = -FLOOR;
    this.last = 0; // the sample of the last edge, in fractions
    // The sample before the first of a run, which may lie in the array
    // given before: a recording comes in pieces.
    this.from = 0;
    this.previous = 0;
  }

  // An edge at A[I], sample number SAMPLE, where the signal crossed
  // THRESHOLD from the sample before it, after a half-wave whose peak was
  // PEAK: the pulse before it given, its end in fractions of a sample,
  // and the threshold set anew from the peaks.
  turn(a, i, step, sample, peak, threshold) {
    if (this.high) this.hi += (peak - this.hi) / 4;
    else this.lo += (peak - this.lo) / 4;
    this.high = !this.high;
    const x0 = i - step >= this.from ? a[i - step] : this.previous;
    const x1 = a[i];
    this.ext = x1;
    const f = x1 === x0 ? 1 : (threshold - x0) / (x1 - x0);
    const at = sample - 1 + (f < 0 ? 0 : f > 1 ? 1 : f);
    this.blocks.pulse((at - this.last) * this.scale, this.hi - this.lo);
    this.last = at;
    this.thresholds();
  }

  thresholds() {
    const mid = (this.hi + this.lo) / 2;
    const hysteresis = Math.max(FLOOR, (this.hi - this.lo) / 5);
    this.up = mid + hysteresis;
    this.down = mid - hysteresis;
  }

  // Samples A[FROM], A[FROM + STEP] and on before A[TO], the first of
  // them sample number FIRST of the recording.
  run(a, from, to, step, first) {
    if (to <= from) return;
    this.from = from;
    let i = from;
    while (i < to) {
      let e = this.ext;
      if (this.high) {
        const down = this.down;
        for (; i < to; i += step) {
          const x = a[i];
          if (x < down) break;
          if (x > e) e = x;
        }
        if (i >= to) {
          this.ext = e;
          break;
        }
        this.turn(a, i, step, first + (i - from) / step, e, down);
      } else {
        const up = this.up;
        for (; i < to; i += step) {
          const x = a[i];
          if (x > up) break;
          if (x < e) e = x;
        }
        if (i >= to) {
          this.ext = e;
          break;
        }
        this.turn(a, i, step, first + (i - from) / step, e, up);
      }
      i += step;
    }
    this.previous = a[to - 1 - ((to - 1 - from) % step)];
    // A while with no edge: the peaks drawn in, halving in a tenth of a
    // second, so that a quieter signal after a pause is found.
    const count = Math.ceil((to - from) / step);
    if (first + count - this.last > this.rate / 50) {
      const keep = 0.5 ** (count / (this.rate / 10));
      const mid = (this.hi + this.lo) / 2;
      this.hi = mid + (this.hi - mid) * keep;
      this.lo = mid + (this.lo - mid) * keep;
      this.thresholds();
    }
  }

  finish(at) {
    this.blocks.pulse((at - this.last) * this.scale, 0);
  }
}

// The most that a CSW's Z-RLE data is inflated to, a byte a pulse or so:
// two hours of tape and more. A reader may be given another (the tests
// give a small one).
export const bounds = { inflated: 2 ** 30 };

// Samples are read in chunks of this many (a tenth of a second or so),
// each after the one before it, and deflated data inflated in pieces of
// PIECE bytes.
const CHUNK = 4096;
const PIECE = 65536;

// Samples into CHUNK from 1 to N from bytes B, every STEP-th from AT:
// 8-bit (unsigned), or the top two bytes of each (signed, little-endian),
// the top byte of the first at AT.
function bytes8(chunk, n, b, at, step) {
  for (let j = 1; j <= n; ++j, at += step) chunk[j] = (b[at] - 128) << 8;
}
function bytesTop(chunk, n, b, at, step) {
  for (let j = 1; j <= n; ++j, at += step) chunk[j] = (b[at] << 8) | b[at - 1];
}

// The formats of WAV data read: PCM, plain or in WAVE_FORMAT_EXTENSIBLE.
const PCM = 1;
const EXTENSIBLE = 0xfffe;

// The header of a WAV whose first bytes are B, of TOTAL bytes in all: its
// facts, and where its samples begin (DATA) and how many bytes of them
// there are (SIZE); or what of it is not read (UNREAD); or null when B is
// no WAV, or (INCOMPLETE) does not reach its samples.
function wavHeader(b, total) {
  if (b.length < 12 || !holds(b, 0, 'RIFF') || !holds(b, 8, 'WAVE')) return null;
  let fmt = -1;
  let data = -1;
  let size = 0;
  for (let at = 12; at + 8 <= b.length;) {
    const length = le32(b, at + 4);
    if (holds(b, at, 'fmt ') && length >= 16) fmt = at + 8;
    if (holds(b, at, 'data')) {
      data = at + 8;
      // A recording still being written, or cut off, is read to the end.
      size = Math.min(length, total - data);
      break;
    }
    at += 8 + length + (length & 1);
  }
  if (b.length < total && (data < 0 || fmt < 0 || fmt + 26 > b.length)) return { incomplete: true };
  if (fmt < 0 || fmt + 16 > b.length) return { what: { is: 'recording.wav' }, problems: [{ is: 'recording.no-format' }], unread: true };
  const tag = le16(b, fmt);
  const channels = le16(b, fmt + 2);
  const rate = le32(b, fmt + 4);
  const bits = le16(b, fmt + 14);
  const what = { is: 'recording.wav', rate, bits, channels };
  const pcm = tag === PCM || (tag === EXTENSIBLE && fmt + 26 <= b.length && le16(b, fmt + 24) === PCM);
  const not = (field) => ({ what, problems: [{ is: 'recording.not-read', [field]: field === 'format' ? tag : what[field] }], unread: true });
  if (!pcm) return not('format');
  if (bits !== 8 && bits !== 16 && bits !== 24) return not('bits');
  if (channels < 1 || channels > 2) return not('channels');
  if (rate < 11025 || rate > 96000) return not('rate');
  if (data < 0) return { what, problems: [{ is: 'recording.no-data' }], unread: true };
  return { what, data, size, bits, channels, rate };
}

// One channel of a WAV's samples into pulses, and its loudness (the
// variance of every 256th frame).
class Channel {
  constructor(rate, c) {
    this.c = c;
    this.blocks = new Blocks();
    this.edges = new Edges(rate, this.blocks);
    this.sum = 0;
    this.squares = 0;
    this.n = 0;
  }

  loudness() {
    return this.n ? this.squares / this.n - (this.sum / this.n) ** 2 : 0;
  }
}

// The samples of a WAV of HEADER, given in pieces as they come (feed),
// into the pulses of its CHANNEL ('left', 'right', or 'louder': then both
// are read, and the louder kept at the end).
class WavSamples {
  constructor(header, channel) {
    const { what, bits, channels, rate } = header;
    this.what = what;
    this.bits = bits;
    this.channels = channels;
    this.width = bits / 8;
    this.frame = this.width * channels;
    this.left = Math.floor(header.size / this.frame);
    this.frames = 0;
    this.carry = new Uint8Array(0);
    this.chunk = new Int16Array(CHUNK + 1);
    const chosen = channels === 2 && (channel === 'left' || channel === 'right');
    if (chosen) what.chosen = true;
    this.read = chosen ? [new Channel(rate, channel === 'right' ? 1 : 0)]
      : channels === 2 ? [new Channel(rate, 0), new Channel(rate, 1)] : [new Channel(rate, 0)];
  }

  // The next bytes of the samples, any length.
  feed(piece) {
    let b = piece;
    if (this.carry.length) {
      b = new Uint8Array(this.carry.length + piece.length);
      b.set(this.carry);
      b.set(piece, this.carry.length);
    }
    const frames = Math.min(this.left, Math.floor(b.length / this.frame));
    this.carry = b.slice(frames * this.frame);
    if (!frames) return;
    this.left -= frames;
    const { channels, width, frame } = this;
    const first = this.frames;
    this.frames += frames;
    for (const ch of this.read) {
      if (channels === 2) {
        const top = width - 1 + ch.c * width;
        for (let f = (256 - (first % 256)) % 256; f < frames; f += 256, ++ch.n) {
          const v = this.bits === 8 ? b[top + f * frame] - 128 : (b[top + f * frame] << 24) >> 24;
          ch.sum += v;
          ch.squares += v * v;
        }
      }
      // The recording's first sample has none before it to cross from.
      const skip = first === 0 ? 1 : 0;
      // 16-bit samples at an even byte are read where they are, without a
      // copy.
      if (this.bits === 16 && b.byteOffset % 2 === 0) {
        const a = new Int16Array(b.buffer, b.byteOffset, frames * channels);
        for (let f = skip; f < frames; f += CHUNK)
          ch.edges.run(a, f * channels + ch.c, Math.min(frames, f + CHUNK) * channels, channels, first + f);
        continue;
      }
      const chunk = this.chunk;
      const take = this.bits === 8 ? bytes8 : bytesTop;
      for (let f = 0; f < frames; f += CHUNK) {
        const n = Math.min(CHUNK, frames - f);
        take(chunk, n, b, f * frame + ch.c * width + width - 1, frame);
        ch.edges.run(chunk, f === 0 ? 1 + skip : 1, n + 1, 1, first + f + (f === 0 ? skip : 0));
      }
    }
  }

  // The facts, and the blocks of the channel read.
  end() {
    for (const ch of this.read) ch.edges.finish(this.frames);
    const ch = this.read.length === 2 && this.read[1].loudness() > this.read[0].loudness() ? this.read[1] : this.read[0];
    if (this.channels === 2) this.what.channel = ch.c ? 'right' : 'left';
    return { what: this.what, problems: [], blocks: ch.blocks };
  }
}

// The bytes of a WAV read whole: its facts and blocks; or null when B is
// no WAV.
function wav(b, channel) {
  const header = wavHeader(b, b.length);
  if (!header || header.unread) return header;
  const read = new WavSamples(header, channel);
  read.feed(b.subarray(header.data, header.data + header.size));
  return read.end();
}

// CSW ---------------------------------------------------------------------

const CSW = 'Compressed Square Wave\x1a';

// The pulses of RLE bytes into BLOCKS, at RATE samples a second: a byte a
// pulse, or 0 and its length in the four bytes after it. Given in pieces,
// a length may lie across two.
class Runs {
  constructor(rate, blocks) {
    this.scale = CLOCK / rate;
    this.blocks = blocks;
    this.long = -1; // bytes of a long pulse still to come, or -1
    this.length = 0;
    this.count = 0;
  }

  push(piece) {
    const { scale, blocks } = this;
    for (let i = 0; i < piece.length; ++i) {
      const v = piece[i];
      if (this.long >= 0) {
        this.length += v * 2 ** (8 * (4 - this.long));
        if (--this.long === 0) {
          this.long = -1;
          this.count += 1;
          blocks.pulse(this.length * scale, 65535);
        }
      } else if (v) {
        this.count += 1;
        blocks.pulse(v * scale, 65535);
      } else {
        this.long = 4;
        this.length = 0;
      }
    }
  }
}

// A CSW: its facts and its pulses into BLOCKS; or null when B is no CSW.
function csw(b, blocks) {
  if (b.length < 32 || !holds(b, 0, CSW)) return null;
  const major = b[0x17];
  const minor = b[0x18];
  const v2 = major === 2;
  const rate = v2 ? le32(b, 0x19) : le16(b, 0x19);
  const compression = b[v2 ? 0x21 : 0x1b];
  const data = v2 ? 0x34 + b[0x23] : 0x20;
  const what = { is: 'recording.csw', major, minor, rate };
  if ((major !== 1 && major !== 2) || data > b.length || !rate) return { what, problems: [{ is: 'recording.no-format' }], unread: true };
  if (compression !== 1 && !(v2 && compression === 2))
    return { what, problems: [{ is: 'recording.not-read', compression }], unread: true };
  what.compression = compression;
  const runs = new Runs(rate, blocks);
  const problems = [];
  if (compression === 1) {
    runs.push(b.subarray(data));
  } else {
    // Inflated a piece at a time, each piece's pulses read as it comes,
    // to a bound: a small file may inflate to gigabytes.
    let inflated = 0;
    const inflater = new Unzlib((piece) => {
      inflated += piece.length;
      runs.push(piece);
    });
    try {
      for (let at = data; at < b.length && inflated <= bounds.inflated; at += PIECE)
        inflater.push(b.subarray(at, at + PIECE), at + PIECE >= b.length);
    } catch {
      problems.push({ is: 'recording.bad-deflate' });
    }
    if (inflated > bounds.inflated) problems.push({ is: 'recording.inflates-over', bound: bounds.inflated });
  }
  // Version 2 gives its count of pulses, which a stream cut short, or
  // damaged where it inflates all the same, falls short of.
  const total = v2 ? le32(b, 0x1d) : 0;
  if (total && runs.count !== total && !problems.length) problems.push({ is: 'recording.pulses', total, held: runs.count });
  blocks.pulse(0.01 * CLOCK, 0);
  return { what, problems };
}

// Whether the first bytes HEAD of a file begin a recording, so that a
// large file is read whole to tell.
export const recordingHead = (head) => (holds(head, 0, 'RIFF') && holds(head, 8, 'WAVE')) || holds(head, 0, CSW);

// A WAV or CSW recording of a tape: its blocks read as a tape's, or null
// when B is no recording. Of a stereo WAV, the CHANNEL chosen is read, or
// else the louder.
export function recording(b, { channel = 'louder' } = {}) {
  /** @type {any} */
  let found = wav(b, channel);
  if (!found) {
    const blocks = new Blocks();
    found = csw(b, blocks);
    if (found) found.blocks = blocks;
  }
  return found ? imageOf(found) : null;
}

// A WAV read as its bytes come. HEAD is the first bytes of a file of
// TOTAL bytes; the answer is { from, feed, end }: its samples begin at
// byte FROM, feed() takes the file's bytes from there on, in order, in
// pieces of any length, and end() gives the image, as recording() gives
// it of the whole file. Null where HEAD does not begin a WAV whose
// samples are read: the file is then read whole.
export function wavStream(head, total, { channel = 'louder' } = {}) {
  const header = wavHeader(head, total);
  if (!header || header.unread || header.incomplete) return null;
  const samples = new WavSamples(header, channel);
  return { from: header.data, feed: (piece) => samples.feed(piece), end: () => imageOf(samples.end()) };
}

// The image of a recording read: its facts, problems and blocks.
function imageOf(found) {
  const { blocks } = found;
  if (blocks) blocks.finish();
  const { what, unread } = found;
  /** @type {object[]} */
  const problems = found.problems;
  if (unread) return { kind: 'tape', what, files: [], passed: [], problems };
  // Numbered from 1; a stretch that gave no block lies between two, and
  // is a gap between their numbers.
  const list = blocks.blocks.map((x, i) => ({ number: i + 1, bytes: x.bytes, time: x.time }));
  const gaps = blocks.stretches.map((s) => s.after + 0.5);
  const { files, passed } = read(list, gaps, problems);
  for (const [i, x] of blocks.blocks.entries())
    if (x.dropout) problems.push({ is: 'recording.dropout', block: i + 1, time: x.time, end: x.end, length: x.bytes.length });
  for (const s of blocks.stretches) problems.push({ is: 'recording.no-block', stretch: { from: s.from, to: s.to } });
  if (!list.length) problems.push({ is: 'recording.no-blocks' });
  // How fast the tape ran: a Spectrum block against the ROM's speed, a
  // CPC block in baud (a bit's mean length, a 0 and a 1).
  const spread = (values) => (values.length ? { from: Math.min(...values), to: Math.max(...values) } : undefined);
  const speed = spread(blocks.blocks.filter((x) => !x.cpc).map((x) => Math.round((100 * PILOT) / x.pilot)));
  const baud = spread(blocks.blocks.filter((x) => x.cpc).map((x) => Math.round(CLOCK / (1.5 * x.pilot) / 10) * 10));
  return { kind: 'tape', what: { ...what, blocks: list.length, ...(speed && { speed }), ...(baud && { baud }) }, files, passed, problems };
}
