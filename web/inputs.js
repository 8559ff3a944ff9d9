// What an input is by its content: a plain file, a file with a header,
// a disk or tape image, or an archive; and the units that it is converted
// as, each with what the readers found, said as the rows say it.
import * as images from './images/index.js';
import * as names from './names.js';
import { sizeOf } from './convert-file.js';

// The largest file that is looked into as a disk or tape image or an
// archive, or for a header: each is read whole. A tape recording is
// larger (ten minutes of 44.1 kHz 16-bit stereo are 106 MB), and is read
// whole up to its own bound: an hour of that, or half an hour at 96 kHz.
const largestImage = 64 * 2 ** 20;
const largestRecording = 1024 * 2 ** 20;
// Archives inside archives are opened this deep.
const deepestArchive = 3;

// Whether the first bytes HEAD may begin an image, an archive or a headed
// file, so that the whole file is worth reading to tell.
const signed = (head) => /^(MV - CPCEMU|EXTENDED CPC DSK File|ZXTape!\x1A|PLUS3DOS\x1A|SINCLAIR|PK\x03\x04|PK\x05\x06|\x1F\x8B)/
  .test(String.fromCharCode(...head.subarray(0, 21))) || images.recordingHead(head);
function mayBeImage(head, size) {
  if (signed(head) || images.amsdos(head)) return true;
  // A tape: its first block within the file, and a header (flag 0) or a
  // data block (flag 0xFF), as tapes begin; only then is a large file
  // read whole to walk its chain.
  const first = head[0] | (head[1] << 8);
  return head.length >= 4 && first >= 2 && first + 2 <= size && (head[2] === 0x00 || head[2] === 0xff);
}

// The size up to which a file is read whole before it is converted.
export const smallFile = 1 << 20;

// Files are read this many ahead of their turn, so that the browser
// reads several at once, while one converts.
const readAhead = 16;

/**
 * The results of TASK(i) for i = 0, 1, ... in turn, each begun up to
 * readAhead turns before it is asked for where WORTH(i) says so (a task
 * whose result is small). Each result is asked for once.
 * @template T
 * @param {number} count
 * @param {(i: number) => Promise<T>} task
 * @param {(i: number) => boolean} worth
 * @returns {(i: number) => Promise<T>}
 */
export function readingAhead(count, task, worth) {
  const begun = new Map();
  const begin = (i) => {
    if (begun.has(i)) return;
    const p = task(i);
    // Its failure is handled when it is asked for, not before.
    p.catch(() => {});
    begun.set(i, p);
  };
  return (i) => {
    for (let j = i + 1; j < count && j <= i + readAhead; ++j) if (worth(j)) begin(j);
    begin(i);
    const p = begun.get(i);
    begun.delete(i);
    return p;
  };
}

// Whether BYTES are looked into off the page's thread, by C: a large
// file, or an archive of any size, which may take long to inflate.
const lookedIntoAside = (bytes) => bytes.length > smallFile || /^(PK|\x1F\x8B)/.test(String.fromCharCode(...bytes.subarray(0, 2)));

// What SOURCE (a File, or bytes out of an archive) is by its content:
// { image } for a disk or tape image or an archive, { headed } for a
// file with a +3DOS or AMSDOS header, or neither, with { bytes } where
// it was read whole, or { pastBound } (what is said of it) for one too
// large to look into. A read that fails throws { read }.
/** @param {import('./conversion.js').Converting} c */
export async function openedAs(source, c) {
  const size = sizeOf(source);
  if (size < 4) return {};
  const read = async (blob) => {
    if (blob instanceof Uint8Array) return blob;
    const bytes = await blob.arrayBuffer().then((b) => new Uint8Array(b), (error) => { throw { read: error }; });
    if (bytes.length !== blob.size) throw { read: new Error(`${bytes.length} of ${blob.size} bytes`) };
    return bytes;
  };
  // A small file is read whole at once, a file on disk being slow to
  // open twice; of a larger one only the first bytes, unless they tell.
  const small = size <= smallFile;
  const head = await read(small ? source : source.slice(0, 128));
  // One that says what it is by its first bytes, too large to look into.
  const recording = images.recordingHead(head);
  if (size > (recording ? largestRecording : largestImage))
    return signed(head) ? { pastBound: recording ? pastRecordingNote : pastBoundNote } : {};
  if (!small && !mayBeImage(head, size)) return {};
  // A large recording is looked into as it is read, its slices taken as
  // they come.
  if (!small && recording && source instanceof Blob) {
    const { found, bytes } = await c.lookIntoFile(source);
    if (found.image || found.headed) return found;
    return { bytes: bytes ?? await read(source) };
  }
  let whole = small ? head : await read(source);
  let found;
  if (lookedIntoAside(whole)) ({ found, bytes: whole } = await c.lookInto(whole));
  else found = images.lookInto(whole, c.choices());
  // The bytes given back, as those given may have gone to the worker.
  return found.image || found.headed ? found : { bytes: whole };
}

const past = (what, bound) => `Begins as ${what} does, but is larger than the ${bound / 2 ** 20} MiB that the page ` +
  'looks into: converted as it is, byte by byte.';
const pastBoundNote = past('a disk or tape image or an archive', largestImage);
const pastRecordingNote = past('a tape recording', largestRecording);

// The sentences that facts make, as pieces for a row's notes.
const words = images.words;
const sentences = (facts) => words.clauses(facts).map((c) => words.sentence(c));
// A fact and what is wrong with it, as one sentence.
export const factSentence = (fact, problems) => words.sentence(words.say(fact), ...words.clauses(problems));

// What a unit is, and what is wrong with it: what is wrong keeps its row
// (NOTES); what it is alone (ABOUT) is shown only on a row shown in full,
// so that the rows of an image's files are bounded as files' rows are.
export const told = (fact, problems) => (problems.length ? { notes: [factSentence(fact, problems)] }
  : { notes: [], about: words.sentence(words.say(fact)) });

// What an image or archive holds, said on its row: what it is and how
// many files, and then what was passed over and what is wrong.
export function imageNotes(image, here = '') {
  const count = image.kind === 'archive' ? '' : `, ${words.counted(image.files.length, 'file')}`;
  return [words.sentence([...words.say(image.what), `${count}${here}`]),
          ...(image.passed || []).map((p) => {
            // Named once: by what is said of it, or before it.
            const said = words.say(p.what);
            const name = words.named(p.name);
            const lead = said.some((piece) => typeof piece !== 'string') ? said
              : [...(typeof name === 'string' ? ['a file ', name] : [name]), ' (', ...said, ')'];
            return words.sentence([...lead, ': passed over'], ...words.clauses(p.problems));
          }),
          ...sentences(image.problems)];
}

// The output name of a file out of an image: its own name with a "/" or
// "\\" a character, made safe; one with no name named by its block.
function nameOfFile(f) {
  if (/^ *$/.test(f.name)) return f.number !== undefined ? `BLOCK${f.number}` : 'NONAME';
  return names.safePart(f.name.replaceAll('/', '_')).safe;
}

/**
 * Pieces of a row's line: strings, and names as the rows show names.
 * @typedef {Array<string | { name: string }>} Pieces
 *
 * What a file is converted as.
 * @typedef {object} Unit
 * @property {string} shown the name its row shows
 * @property {string} [name] the name its output is formed from
 * @property {string} [folder] the folder its output goes in
 * @property {File | Uint8Array} [file] its bytes
 * @property {Pieces[]} [notes] what is said of it, which keeps its row
 * @property {Pieces} [about] what it is, said on a row shown in full
 * @property {Pieces[]} [lost] why it cannot be had
 * @property {(name: string) => string} [numbered] its output's path, numbered past an earlier one of its image
 * @property {Pieces} [renamedNote] what the numbering says
 */

// What ITEM is to be converted as (OPENED, what openedAs says of its
// file, where that was asked for ahead): itself, the data of a file with a
// +3DOS or AMSDOS header, each file of a disk or tape image under a row
// of the image's own, or each entry of an archive as if given alone,
// under DEPTH archives. Each unit: the name its row shows, the name its
// output is formed from and the folder it goes in, the file of its
// bytes, and what is said of it; or, for an entry that cannot be had,
// what was lost. A read that fails throws { read }.
/** @returns {Promise<Unit[]>} */
/** @param {import('./conversion.js').Converting} c */
export async function unitsOf(c, item, rows, depth = 0, opened = openedAs(item.file, c)) {
  const shown = item.shown ?? item.path;
  const plain = { shown, name: names.baseName(item.path),
                  folder: names.folderOf(item.path), file: item.file, notes: [] };
  const { image, headed, bytes, pastBound } = await opened;
  if (bytes) return [{ ...plain, file: bytes }];
  if (pastBound) return [{ ...plain, notes: [[pastBound]] }];
  if (headed) return [{ ...plain, file: headed.data, ...told({ is: 'headed', ...headed }, headed.problems) }];
  if (!image) return [plain];
  const row = rows.row(shown);
  // Its files go in a folder named after it, as GAMES.DSK gives GAMES/.
  const base = names.baseName(item.path);
  const dot = base.indexOf('.');
  const folder = `${names.folderOf(item.path)}${dot > 0 ? base.slice(0, dot) : `${base}_`}/`;
  if (image.kind === 'archive') {
    if (depth >= deepestArchive) {
      row.note(...words.sentence([...words.say(image.what), `: not opened, being inside ${depth} archives`]));
      row.settle();
      return [];
    }
    for (const n of imageNotes(image)) row.note(...n);
    row.settle();
    const units = [];
    for (const entry of image.entries) {
      // A gzip's one file, when it gives no name, is the archive's own
      // name without its last extension.
      const inner = entry.path ?? (dot > 0 ? base.slice(0, base.lastIndexOf('.')) : base);
      const path = `${folder}${names.parts(inner).join('/')}`;
      if (!entry.data) {
        units.push({ shown: `${shown} › ${inner}`, lost: sentences(entry.problems) });
        continue;
      }
      const within = await unitsOf(c, { path, shown: `${shown} › ${inner}`, file: entry.data }, rows, depth + 1);
      for (const u of within) if (entry.problems.length) u.notes.push(...sentences(entry.problems));
      units.push(...within);
    }
    return units;
  }
  for (const n of imageNotes(image)) row.note(...n);
  row.settle();
  const taken = new Map();
  return image.files.map((f) => {
    const parts = [...f.folder, nameOfFile(f)];
    /** @type {Unit} */
    const unit = { shown: `${shown} › ${[...f.folder, /^ *$/.test(f.name) ? parts.at(-1) : f.name].join('/')}`,
                   name: parts.at(-1),
                   folder: folder + f.folder.map((p) => `${names.safePart(p).safe}/`).join(''),
                   file: f.data,
                   ...told(f.what, f.problems) };
    // Two files of one image with one output name: both kept, the later
    // numbered.
    unit.numbered = (name) => {
      const path = unit.folder + name;
      const n = (taken.get(path) || 0) + 1;
      taken.set(path, n);
      if (n === 1) return path;
      const renamed = names.numbered(path, n);
      unit.renamedNote = ['Named ', { name: renamed }, ' beside an earlier file of the image with the same output name.'];
      return renamed;
    };
    return unit;
  });
}
