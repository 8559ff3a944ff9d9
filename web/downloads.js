// The downloads route: each output a download of its own, where the
// browser can hand it over, and all of them in one zip.
import { begin, breather, converted, converting, counted, end, failedItem, links, progress, progressLabel, replaced, rowsOf, stopWasAsked,
         stopped, summary, zipBox, zipLink } from './batch.js';
import { convertUnit, sizeOf } from './convert-file.js';
import { openedAs, readingAhead, smallFile, unitsOf } from './inputs.js';
import * as names from './names.js';
import { packer } from './packer.js';
import { storedFrom, zipOf } from './zip.js';

// Chromium cancels a download whose name, with the ".crdownload" that it
// adds while downloading, would pass the file system's 255 bytes.
const longestDownloadName = 244;
// The largest output offered as one download, by engine: Chromium
// cancels a download of a Blob once its blob storage is full, Firefox
// hands large ones over whole, and WebKit is held to Chromium's bound
// (doc/PERFORMANCE.md has the measurements).
// ?largest-download=N sets another bound, for the tests.
const engineBound = /Firefox\//.test(navigator.userAgent) ? 2 ** 31 : 400 * 2 ** 20;
const largestDownload =
  Number(new URLSearchParams(location.search).get('largest-download')) || engineBound;
const utf8 = new TextEncoder();

// The zip's entries for OUTPUTS (path to { output, row, path }): each
// path made one that unpacks everywhere, and renamed where that, or the
// folders of the page's paths, would give two outputs one entry; each
// such row says so.
async function zipEntries(outputs) {
  const used = new Map();
  const entries = [];
  const pause = breather();
  for (const [path, o] of outputs) {
    await pause();
    const { entry, changed } = names.entryOf(path);
    let name = entry;
    for (let n = 2; used.has(names.folded(name)); ++n) name = names.numbered(entry, n);
    if (changed && name === entry)
      o.row.note('In the zip as ', { name }, ', since some systems refuse a character of its name.');
    if (name !== entry) {
      const other = used.get(names.folded(entry));
      o.row.note('In the zip as ', { name }, ', since the output of ', { name: other.path },
                 ' is there as ', { name: entry }, '.');
      other.row.note('In the zip as ', { name: entry }, '; the output of ', { name: o.path },
                     ', which would have the same entry, is there as ', { name }, '.');
    }
    used.set(names.folded(name), o);
    entries.push({ name, output: o.output });
  }
  return entries;
}

// Whether BLOB can be read to its end. Chromium makes a Blob past its
// blob storage (about 500 MiB here, held while the page holds it, and
// given back only once collected) as one that cannot be read, and
// cancels its download; such a zip is not offered.
const heldWhole = (blob) => blob.slice(blob.size - 1).arrayBuffer().then(() => true, () => false);

// The packers of outputs, started with the first batch and kept.
let packers = null;

// Converts ITEMS (folders.js gives them) into downloads and a zip, by C
// (convert.js). Each output is packed for the zip as it is converted, in
// the packer's workers; one that may be downloaded on its own is also
// made a Blob, part by part as its parts come, so that a click has only
// to hand it over.
/** @param {import('./conversion.js').Converting} c */
export async function toDownloads(c, items) {
  packers ??= packer();
  const batch = begin(items.reduce((sum, i) => sum + (i.file ? i.file.size : 0), 0));
  const rows = rowsOf('their outputs are in the zip');
  // As on the command line, a later file with the same output name
  // replaces an earlier one.
  const outputs = new Map();
  let failed = 0;
  let tooLarge = 0;
  let unsaved = false;
  let noZip = '';
  const files = items.filter((i) => i.path !== undefined);
  // The files to convert: those given, an image counting as the files
  // inside it.
  let total = 0;
  let taken = 0;
  const pause = breather();
  const opened = readingAhead(files.length, (i) => openedAs(files[i].file, c),
                              (i) => !files[i].error && files[i].file.size <= smallFile);
  for (const item of files) {
    if (stopWasAsked()) break;
    const turn = taken++;
    converting(item.path);
    if (item.error) {
      failedItem(rows, c, item);
      ++failed;
      ++total;
      continue;
    }
    let units;
    try {
      units = await unitsOf(c, item, rows, 0, opened(turn));
    } catch (e) {
      if (!e || !e.read) throw e;
      failedItem(rows, c, { error: 'read', path: item.path });
      ++failed;
      ++total;
      continue;
    }
    total += units.length;
    for (const unit of units) {
      // The files of an image, and small files, convert with no wait
      // between them: the page is let draw now and then.
      await pause();
      const row = rows.row(unit.shown);
      if (unit.lost) {
        row.lost(unit.lost);
        row.settle();
        ++failed;
        continue;
      }
      row.tell(unit);
      // A large output is stored in the zip, as its Blob; a row past the
      // bound that has nothing to tell offers no download of its own.
      const method = sizeOf(unit.file) >= storedFrom ? 'stored' : 'deflated';
      const own = method === 'stored' || row.kept || rows.roomForFull();
      /** @type {Blob[]} */
      const pieces = [];
      const job = packers.job(method, (buffer) => c.recycle(buffer));
      const output = { blob: null, packed: null };
      const place = unit.numbered || ((name) => unit.folder + name);
      const done = await convertUnit(c, rows, row, unit, place, () => {
        if (unit.renamedNote) row.note(...unit.renamedNote);
        return {
          write: (part) => {
            // The Blob holds a copy, made now, before the part goes to
            // the packer.
            if (own) pieces.push(new Blob([part]));
            job.add(part);
          },
          close: () => {
            output.blob = own ? new Blob(pieces, { type: 'text/plain' }) : null;
            output.packed = job.done();
            // Settled once the zip is made; a failure is told there.
            output.packed.catch(() => {});
          },
          abort: () => job.cancel(),
        };
      }, (n) => {
        progress.value = (batch.done + n) / batch.total;
      });
      batch.done += sizeOf(unit.file);
      if (!done) {
        ++failed;
        continue;
      }
      const { path, size } = done;
      const here = { output, row, path: unit.shown };
      const earlier = outputs.get(path);
      if (earlier) {
        replaced(earlier, here);
        outputs.delete(path);
      }
      const file = names.baseName(path);
      // A large output's Blob may be past the blob storage, which the
      // last batch's may still fill; a small one's past it leaves the zip
      // unheld, which is said.
      const unheld = output.blob && size >= storedFrom && !(await heldWhole(output.blob));
      if (unheld) {
        row.note('This browser could not hold this output as a download of its own, its blob storage being full: ' +
                 'convert its folder in place where the browser can, or use decrush on the command line.');
        unsaved = true;
      } else if (size > largestDownload) {
        row.note(`Too large for this browser to hand over as a download of its own (at most ` +
                 `${Math.floor(largestDownload / 2 ** 20)} MiB): it is in the zip; or convert its ` +
                 'folder in place where the browser can, or use decrush on the command line.');
        ++tooLarge;
        unsaved = true;
      } else if (utf8.encode(file).length > longestDownloadName) {
        row.note('This name is too long for the browser to download on its own (about ' +
                 `${longestDownloadName} bytes at most); it is in the zip.`);
        unsaved = true;
      } else if (!output.blob) {
        // Summarised: its output is in the zip.
        unsaved = true;
      } else {
        row.download(path, file, () => {
          const href = URL.createObjectURL(output.blob);
          links.push(href);
          return href;
        });
      }
      outputs.set(path, here);
      row.settle();
    }
  }
  converted(batch);
  if (outputs.size >= 2 || unsaved) {
    progressLabel.textContent = 'Making the zip';
    const entries = [];
    for (const { name, output } of await zipEntries(outputs))
      entries.push({ name, packed: await output.packed, blob: output.blob });
    const zip = await zipOf(entries, new Date(), breather());
    if (await heldWhole(zip)) {
      zipLink.href = URL.createObjectURL(zip);
      links.push(zipLink.href);
      zipBox.hidden = false;
    } else {
      noZip = `This browser could not hold a zip of ${Math.ceil(zip.size / 2 ** 20).toLocaleString('en')} MiB, so there is ` +
              'none: convert the folder in place where the browser can, or use decrush on the command line.';
    }
  }
  const empty = items.filter((i) => i.empty !== undefined)
    .map((i) => `No files in ${names.visible(i.empty)}.`);
  const byHandle = items.filter((i) => i.byHandle !== undefined)
    .map((i) => `This browser lists ${names.visible(i.byHandle)} from a page opened as a file ` +
                'only in part, passing over names that it deems unsafe (such as A:B.GEN or CON): ' +
                'choose the folder with "Choose a folder to convert", or open the page from a web ' +
                'server, to convert every file.');
  const said = taken < files.length ? `${stopped(taken, files.length)} ${summary(outputs.size, total, failed)}`
    : files.length ? summary(outputs.size, total, failed) : '';
  end(batch, [said, ...empty, ...byHandle,
              tooLarge && !noZip ? `${counted(tooLarge, 'output')} too large to download on its own, in the zip.` : '',
              noZip]
    .filter(Boolean).join(' '));
}
