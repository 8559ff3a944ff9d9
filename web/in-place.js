// The in-place route: each output written beside its input in a folder
// that the user picked, with the program's protections.
import { begin, converting, counted, end, failedItem, progress, replaced, rowsOf, stopWasAsked, stopped, summary }
  from './batch.js';
import { convertUnit, sizeOf } from './convert-file.js';
import * as folders from './folders.js';
import { imageNotes, openedAs, readingAhead, smallFile, told } from './inputs.js';
import * as names from './names.js';

// The later inputs of a run in place, by folder and by name folded as
// Windows and macOS fold letter case: the same entry under any case there.
function laterInputs(files) {
  const folders = new Map();
  files.forEach((f, turn) => {
    if (f.error) return;
    if (!folders.has(f.folder)) folders.set(f.folder, new Map());
    folders.get(f.folder).set(names.folded(f.handle.name), turn);
  });
  // The last turn of a name in a folder: an output over it is refused
  // until then.
  return (folder, name) => folders.get(folder)?.get(names.folded(name)) ?? -1;
}

// Converts every file in the folder DIR (a FileSystemDirectoryHandle)
// into its NAME.ASM beside it, with the program's protections: no output
// over its own input or over a later input of the run, in any letter
// case (where the folder tells case apart, two outputs that differ only
// in case are refused all the same: the fold only refuses). C converts
// (convert.js).
/** @param {import('./conversion.js').Converting} c */
export async function inPlace(c, dir) {
  const files = await folders.filesIn(dir);
  const batch = begin(files.length);
  const rows = rowsOf('their outputs are written beside them');
  const lastTurn = laterInputs(files);
  // The output written so far of each output name, by folder.
  const written = new Map();
  let failed = 0;
  let passedOver = 0;
  let turn = 0;
  // Each file had, and a small one read, ahead of its turn: outputs go
  // over no later input, so what was read ahead is what is there.
  /**
   * @typedef {object} Had
   * @property {File} [file]
   * @property {Awaited<ReturnType<typeof openedAs>>} [opened]
   * @property {'input' | 'read'} [error]
   */
  const had = readingAhead(files.length, /** @returns {Promise<Had>} */ async (i) => {
    let file;
    try {
      file = await files[i].handle.getFile();
    } catch {
      return { error: 'input' };
    }
    if (file.size > smallFile) return { file };
    return openedAs(file, c).then((opened) => ({ file, opened }), () => ({ file, error: 'read' }));
  }, (i) => !files[i].error);
  for (; turn < files.length && !stopWasAsked(); ++turn) {
    const f = files[turn];
    converting(f.path);
    if (f.error) {
      failedItem(rows, c, f);
      ++failed;
      continue;
    }
    const row = rows.row(f.path);
    /** @param {import('./convert.js').MessageKind} kind */
    const fail = (kind, name) => {
      row.failed(c.message(kind), name);
      row.settle();
      ++failed;
    };
    const got = await had(turn);
    if (got.error) {
      fail(got.error, f.path);
      continue;
    }
    let file = got.file;
    // An image is passed over in place: its files are had by dropping
    // or choosing it. A file with a header is converted from its data.
    let opened = got.opened;
    if (!opened) {
      try {
        opened = await openedAs(file, c);
      } catch {
        fail('read', f.path);
        continue;
      }
    }
    if (opened.image) {
      const [first, ...rest] = imageNotes(opened.image, ': passed over here; drop it on the page or ' +
                                                        'choose it to convert the files inside');
      row.note(...first);
      for (const n of rest) row.note(...n);
      row.settle();
      ++passedOver;
      continue;
    }
    if (opened.pastBound) row.note(opened.pastBound);
    if (opened.headed) {
      row.tell(told({ is: 'headed', ...opened.headed }, opened.headed.problems));
      file = opened.headed.data;
    } else if (opened.bytes) {
      file = opened.bytes;
    }
    // What is written goes to a file of its own until the close, so a
    // failed conversion leaves an existing output as it was; a new one
    // is removed, since it was not there before.
    const open = async (path, name) => {
      if (lastTurn(f.folder, name) >= turn) return 'overwrite';
      let existing = null;
      try {
        existing = await f.folder.getFileHandle(name);
      } catch (e) {
        // A folder of that name, or one that cannot be looked at.
        if (e.name !== 'NotFoundError') return 'output';
      }
      let writable;
      try {
        const out = existing || await f.folder.getFileHandle(name, { create: true });
        writable = await out.createWritable();
      } catch {
        return 'output';
      }
      const written = (promise) => promise.catch((error) => { throw { write: error }; });
      return {
        // Once written, a part's buffer holds later output.
        write: async (part) => {
          await written(writable.write(part));
          c.recycle(part.buffer);
        },
        close: () => written(writable.close()),
        abort: async () => {
          await writable.abort().catch(() => {});
          if (!existing) await f.folder.removeEntry(name).catch(() => {});
        },
      };
    };
    const unit = { shown: f.path, name: f.handle.name, file };
    const done = await convertUnit(c, rows, row, unit, (name) => names.folderOf(f.path) + name,
                                   open, (n) => {
                                     progress.value = (turn + n / (sizeOf(file) || 1)) / batch.total;
                                   });
    if (!done) {
      ++failed;
      continue;
    }
    // A later output of the same name in the same folder replaces this
    // one, as on the command line.
    if (!written.has(f.folder)) written.set(f.folder, new Map());
    const here = { row, path: f.path };
    const earlier = written.get(f.folder).get(done.name);
    if (earlier) replaced(earlier, here);
    written.get(f.folder).set(done.name, here);
    row.settle();
  }
  let converted = 0;
  for (const outputs of written.values()) converted += outputs.size;
  end(batch, (turn < files.length ? `${stopped(turn, files.length, ' in place')} ` : '') +
             summary(converted, turn, failed, ' in place') +
             (passedOver ? ` ${counted(passedOver, 'image')} passed over.` : ''));
}
