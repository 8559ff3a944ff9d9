// The page: files and folders in, converted by the program's own decoder
// (convert.js), out as downloads and a zip, or written into a folder in
// place where the browser can. Nothing is sent anywhere. Showing is
// show.js's, zipping zip.js's, reading folders folders.js's.
'use strict';

(() => {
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
  // A conversion lets the page draw its progress and answer at least this
  // often, in ms.
  const slice = 40;
  const previewLines = 20;
  // The rows shown in full in one batch; past them, files that convert
  // with nothing to tell are counted in a summary line.
  const fullRows = Number(new URLSearchParams(location.search).get('full-rows')) || 200;

  const $ = (id) => document.getElementById(id);
  const drop = $('drop');
  const picker = $('files');
  const folderPicker = $('folder');
  const folderButton = $('choose-folder');
  const inPlaceButton = $('in-place');
  const inPlaceNote = $('in-place-note');
  const progressBox = $('progress-box');
  const progress = $('progress');
  const progressLabel = $('progress-label');
  const status = $('status');
  const zipBox = $('zip');
  const zipLink = $('zip-link');
  const stopButton = $('stop');
  const results = $('results');

  const converter = DecrushConverter.load();
  const utf8 = new TextEncoder();
  const text = new TextDecoder();
  let links = [];
  let runs = 0;
  // Batches are converted one after another, never interleaved, since
  // they share the decoder's buffers.
  let queue = Promise.resolve();

  // Lets the page draw and answer between pieces of work. A message, not a
  // timer, which the browser would hold back after a few in a row.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  const breathe = () => new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(0);
  });

  // The streams being read: held here until their end, since Chromium lets
  // a Blob's stream go with the last reference to it, and a BYOB read of a
  // stream that has gone never settles.
  const streamsBeingRead = new Set();

  // Reads FILE as a stream and converts it, giving each part of its output
  // to WRITE in order; returns its first lines. A failed read, or one that
  // ends before the file's size (a file cut while it is read), throws
  // { read: error }, a failed WRITE what it threw. Where the browser can,
  // the file is read into two buffers in turn (the next read asked for
  // while this one's bytes convert), so that reading leaves no garbage
  // the size of the file behind.
  async function convertFile(c, file, write, onProgress) {
    if (file instanceof Uint8Array) return convertBytes(c, file, write);
    c.start();
    const readSize = 1 << 20;
    const stream = file.stream();
    streamsBeingRead.add(stream);
    let reader;
    let spare = null;
    try {
      reader = stream.getReader({ mode: 'byob' });
      spare = [new Uint8Array(readSize), new Uint8Array(readSize)];
    } catch {
      reader = stream.getReader();
    }
    reader.closed.catch(() => {});
    let turn = 0;
    const reading = () => {
      const asked = spare ? reader.read(spare[turn]) : reader.read();
      return asked.catch((error) => { throw { read: error }; });
    };
    let next = reading();
    let preview = null;
    let read = 0;
    let breathed = performance.now();
    const give = async (part) => {
      if (preview === null)
        preview = text.decode(part.subarray(0, 8192)).split('\r\n').slice(0, previewLines).join('\n');
      await write(part);
    };
    try {
      for (;;) {
        const { done, value } = await next;
        if (done) break;
        if (spare) {
          // The buffer comes back with the bytes; the other one is read into next.
          spare[turn] = new Uint8Array(value.buffer);
          turn = 1 - turn;
        }
        next = reading();
        for (const part of c.convert(value)) await give(part);
        read += value.length;
        if (performance.now() - breathed > slice) {
          onProgress(read);
          await breathe();
          breathed = performance.now();
        }
      }
      if (read !== file.size) throw { read: new Error(`${read} of ${file.size} bytes`) };
      for (const part of c.finish()) await give(part);
    } finally {
      next.catch(() => {});
      reader.releaseLock();
      streamsBeingRead.delete(stream);
    }
    return preview ?? '';
  }

  const sizeOf = (source) => (source instanceof Uint8Array ? source.length : source.size);

  // The same for BYTES already read: a small file, or a file's data inside
  // an image.
  async function convertBytes(c, bytes, write) {
    c.start();
    let preview = null;
    for (const part of [...c.convert(bytes), ...c.finish()]) {
      if (preview === null)
        preview = text.decode(part.subarray(0, 8192)).split('\r\n').slice(0, previewLines).join('\n');
      await write(part);
    }
    return preview ?? '';
  }

  // The file to download of OUTPUT ({ parts, blob }), made when it is
  // first asked for: its parts move into it one by one and are let go, so
  // that the page never holds the output twice.
  function fileOf(output) {
    if (!output.blob) {
      const pieces = [];
      for (let i = 0; i < output.parts.length; ++i) {
        pieces.push(new Blob([output.parts[i]]));
        output.parts[i] = null;
      }
      output.parts = null;
      output.blob = new Blob(pieces, { type: 'text/plain' });
    }
    return output.blob;
  }

  function clear() {
    for (const href of links) URL.revokeObjectURL(href);
    links = [];
    results.replaceChildren();
    zipBox.hidden = true;
    status.textContent = '';
  }

  // Whether the user asked the run to stop: it does so between files, so
  // that no file is left half-converted or half-written.
  let stopAsked = false;
  stopButton.addEventListener('click', () => {
    stopAsked = true;
    stopButton.disabled = true;
    progressLabel.textContent = 'Stopping after this file';
  });

  // The status of a run that stopped after TAKEN of TOTAL files.
  const stopped = (taken, total, where = '') =>
    `Stopped after ${taken.toLocaleString('en')} of ${counted(total, 'file')}${where}.`;

  function begin(total) {
    clear();
    stopAsked = false;
    stopButton.disabled = false;
    fileStarts.length = 0;
    document.body.dataset.state = 'converting';
    progress.value = 0;
    progressBox.hidden = false;
    return { started: performance.now(), total: total || 1, done: 0 };
  }

  function end(batch, said) {
    document.body.dataset.convertedMs = String(performance.now() - batch.started);
    progressBox.hidden = true;
    status.textContent = said;
    document.body.dataset.state = 'done';
    document.body.dataset.runs = String(++runs);
  }

  const counted = (n, what) => `${n.toLocaleString('en')} ${what}${n === 1 ? '' : 's'}`;

  // The status line: what can be saved of how many files, and what failed.
  function summary(saved, total, failed, where = '') {
    return `Converted ${saved.toLocaleString('en')} of ${counted(total, 'file')}${where}` +
           (failed ? `; ${failed.toLocaleString('en')} could not be converted.` : '.');
  }

  // When each file of the batch began, for the benchmark's time per file.
  const fileStarts = [];

  // Says which file is being converted, and what is waiting.
  function converting(path) {
    fileStarts.push(performance.now());
    progressLabel.textContent = `Converting ${DecrushNames.visible(path)}` +
      (waitingBatches ? ` (${counted(waitingBatches, 'more batch')} waiting)` : '');
  }

  // The row of an item that failed before it could be converted: a file
  // that could not be read, a folder that could not be listed.
  function failedItem(rows, c, item) {
    const row = rows.row(item.path);
    row.failed(c.message(item.error), item.path);
    row.settle();
  }

  // Notes on both rows of two outputs of one name, the later replacing the
  // earlier, as on the command line.
  function replaced(earlier, later) {
    earlier.row.removeDownload();
    earlier.row.note('Replaced by the output of ', { name: later.path },
                     ', a later file with the same output name.');
    later.row.note('Replaces the output of ', { name: earlier.path },
                   ', an earlier file with the same output name.');
  }

  // The zip's entries for OUTPUTS (path to { output, row, path }): each
  // path made one that unpacks everywhere, and renamed where that, or the
  // folders of the page's paths, would give two outputs one entry; each
  // such row says so.
  function zipEntries(outputs) {
    const used = new Map();
    const entries = [];
    for (const [path, o] of outputs) {
      const { entry, changed } = DecrushNames.entryOf(path);
      let name = entry;
      for (let n = 2; used.has(DecrushNames.folded(name)); ++n) name = DecrushNames.numbered(entry, n);
      if (changed && name === entry)
        o.row.note('In the zip as ', { name }, ', since some systems refuse a character of its name.');
      if (name !== entry) {
        const other = used.get(DecrushNames.folded(entry));
        o.row.note('In the zip as ', { name }, ', since the output of ', { name: other.path },
                   ' is there as ', { name: entry }, '.');
        other.row.note('In the zip as ', { name: entry }, '; the output of ', { name: o.path },
                       ', which would have the same entry, is there as ', { name }, '.');
      }
      used.set(DecrushNames.folded(name), o);
      entries.push([name, o.output]);
    }
    return entries;
  }

  // The largest file that is looked into as a disk or tape image or an
  // archive, or for a header: each is read whole.
  const largestImage = 64 * 2 ** 20;
  // Archives inside archives are opened this deep.
  const deepestArchive = 3;

  // Whether the first bytes HEAD may begin an image, an archive or a headed
  // file, so that the whole file is worth reading to tell.
  const signed = (head) => /^(MV - CPCEMU|EXTENDED CPC DSK File|ZXTape!\x1A|PLUS3DOS\x1A|SINCLAIR|PK\x03\x04|PK\x05\x06|\x1F\x8B)/
    .test(String.fromCharCode(...head.subarray(0, 21)));
  function mayBeImage(head, size) {
    if (signed(head) || DecrushImages.amsdos(head)) return true;
    // A tape: its first block within the file, and a header (flag 0) or a
    // data block (flag 0xFF), as tapes begin; only then is a large file
    // read whole to walk its chain.
    const first = head[0] | (head[1] << 8);
    return head.length >= 4 && first >= 2 && first + 2 <= size && (head[2] === 0x00 || head[2] === 0xff);
  }

  // The size up to which a file is read whole before it is converted.
  const smallFile = 1 << 20;

  // What SOURCE (a File, or bytes out of an archive) is by its content:
  // { image } for a disk or tape image or an archive, { headed } for a
  // file with a +3DOS or AMSDOS header, or neither, with { bytes } where
  // it was read whole. A read that fails throws { read }.
  async function openedAs(source) {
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
    if (size > largestImage) return signed(head) ? { pastBound: true } : {};
    const bytes = small ? { bytes: head } : {};
    if (!small && !mayBeImage(head, size)) return bytes;
    const whole = small ? head : await read(source);
    const image = DecrushImages.open(whole);
    if (image) return { image };
    const headed = DecrushImages.unheadered(whole);
    return headed ? { headed } : bytes;
  }

  const pastBoundNote = 'Begins as a disk or tape image or an archive does, but is larger than the ' +
                        `${largestImage / 2 ** 20} MiB that the page looks into: converted as it is, byte by byte.`;

  // The sentences that facts make, as pieces for a row's notes.
  const words = DecrushImages.words;
  const sentences = (facts) => words.clauses(facts).map((c) => words.sentence(c));
  // A fact and what is wrong with it, as one sentence.
  const factSentence = (fact, problems) => words.sentence(words.say(fact), ...words.clauses(problems));

  // What a unit is, and what is wrong with it: what is wrong keeps its row
  // (NOTES); what it is alone (ABOUT) is shown only on a row shown in full,
  // so that the rows of an image's files are bounded as files' rows are.
  const told = (fact, problems) => (problems.length ? { notes: [factSentence(fact, problems)] }
    : { notes: [], about: words.sentence(words.say(fact)) });

  // What an image or archive holds, said on its row: what it is and how
  // many files, and then what was passed over and what is wrong.
  function imageNotes(image, here = '') {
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
    return DecrushNames.safePart(f.name.replaceAll('/', '_')).safe;
  }

  // What ITEM is to be converted as: itself, the data of a file with a
  // +3DOS or AMSDOS header, each file of a disk or tape image under a row
  // of the image's own, or each entry of an archive as if given alone,
  // under DEPTH archives. Each unit: the name its row shows, the name its
  // output is formed from and the folder it goes in, the file of its
  // bytes, and what is said of it; or, for an entry that cannot be had,
  // what was lost. A read that fails throws { read }.
  async function unitsOf(item, rows, depth = 0) {
    const shown = item.shown ?? item.path;
    const plain = { shown, name: DecrushNames.baseName(item.path),
                    folder: DecrushNames.folderOf(item.path), file: item.file, notes: [] };
    const { image, headed, bytes, pastBound } = await openedAs(item.file);
    if (bytes) return [{ ...plain, file: bytes }];
    if (pastBound) return [{ ...plain, notes: [[pastBoundNote]] }];
    if (headed) return [{ ...plain, file: headed.data, ...told({ is: 'headed', ...headed }, headed.problems) }];
    if (!image) return [plain];
    const row = rows.row(shown);
    // Its files go in a folder named after it, as GAMES.DSK gives GAMES/.
    const base = DecrushNames.baseName(item.path);
    const dot = base.indexOf('.');
    const folder = `${DecrushNames.folderOf(item.path)}${dot > 0 ? base.slice(0, dot) : `${base}_`}/`;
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
        const path = `${folder}${DecrushNames.parts(inner).join('/')}`;
        if (!entry.data) {
          units.push({ shown: `${shown} › ${inner}`, lost: sentences(entry.problems) });
          continue;
        }
        const within = await unitsOf({ path, shown: `${shown} › ${inner}`, file: entry.data }, rows, depth + 1);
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
      const unit = { shown: `${shown} › ${[...f.folder, /^ *$/.test(f.name) ? parts.at(-1) : f.name].join('/')}`,
                     name: parts.at(-1),
                     folder: folder + f.folder.map((p) => `${DecrushNames.safePart(p).safe}/`).join(''),
                     file: f.data,
                     ...told(f.what, f.problems) };
      // Two files of one image with one output name: both kept, the later
      // numbered.
      unit.numbered = (name) => {
        const path = unit.folder + name;
        const n = (taken.get(path) || 0) + 1;
        taken.set(path, n);
        if (n === 1) return path;
        const renamed = DecrushNames.numbered(path, n);
        unit.renamedNote = ['Named ', { name: renamed }, ' beside an earlier file of the image with the same output name.'];
        return renamed;
      };
      return unit;
    });
  }

  // One file's step, the same in both routes: the output name formed from
  // UNIT's name and placed by PLACE (a name to its path), refused when too
  // long to open; a sink for it from OPEN(path, name), which may instead
  // refuse it with the name of a message ('overwrite', 'output'); UNIT's
  // file converted into the sink part by part, a failed read told as
  // "can't read input file" and a failed write or close ({ write }) as
  // "can't write output file", the sink aborted; and the sizes and first
  // lines on ROW. Returns { path, name, size } once the sink is closed,
  // or null when ROW says what failed.
  async function convertUnit(c, rows, row, unit, place, open, onProgress) {
    const named = c.outputName(unit.name);
    const path = place(named.name);
    const fail = (kind, name) => {
      row.failed(c.message(kind), name);
      row.settle();
      return null;
    };
    if (!named.fits) return fail('output', path);
    row.becomes(path);
    const sink = await open(path, named.name);
    if (typeof sink === 'string') return fail(sink, path);
    let size = 0;
    let preview;
    try {
      preview = await convertFile(c, unit.file, async (part) => {
        size += part.length;
        await sink.write(part);
      }, onProgress);
      await sink.close();
    } catch (e) {
      await sink.abort();
      if (e && e.read) return fail('read', unit.shown);
      if (e && e.write) return fail('write', path);
      throw e;
    }
    if (rows.roomForFull()) {
      row.sizes(sizeOf(unit.file), size);
      if (size) row.preview(preview, path);
    }
    return { path, name: named.name, size };
  }

  // Converts ITEMS (folders.js gives them) into downloads and a zip.
  async function run(items) {
    const c = await converter;
    const batch = begin(items.reduce((sum, i) => sum + (i.file ? i.file.size : 0), 0));
    const rows = DecrushShow.batch(results, fullRows, 'their outputs are in the zip');
    // As on the command line, a later file with the same output name
    // replaces an earlier one.
    const outputs = new Map();
    let failed = 0;
    let tooLarge = 0;
    let unsaved = false;
    const files = items.filter((i) => i.path !== undefined);
    // The files to convert: those given, an image counting as the files
    // inside it.
    let total = 0;
    let taken = 0;
    for (const item of files) {
      if (stopAsked) break;
      ++taken;
      converting(item.path);
      if (item.error) {
        failedItem(rows, c, item);
        ++failed;
        ++total;
        continue;
      }
      let units;
      try {
        units = await unitsOf(item, rows);
      } catch (e) {
        if (!e || !e.read) throw e;
        failedItem(rows, c, { error: 'read', path: item.path });
        ++failed;
        ++total;
        continue;
      }
      total += units.length;
      for (const unit of units) {
        const row = rows.row(unit.shown);
        if (unit.lost) {
          row.lost(unit.lost);
          row.settle();
          ++failed;
          continue;
        }
        for (const n of unit.notes) row.note(...n);
        if (unit.about && rows.roomForFull()) row.detail(...unit.about);
        const output = { parts: [], blob: null };
        const place = unit.numbered || ((name) => unit.folder + name);
        const done = await convertUnit(c, rows, row, unit, place, () => {
          if (unit.renamedNote) row.note(...unit.renamedNote);
          return { write: (part) => { output.parts.push(part); }, close() {}, abort() {} };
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
        const file = DecrushNames.baseName(path);
        if (size > largestDownload) {
          row.note(`Too large for this browser to hand over as a download of its own (at most ` +
                   `${Math.floor(largestDownload / 2 ** 20)} MiB): it is in the zip; or convert its ` +
                   'folder in place where the browser can, or use decrush on the command line.');
          ++tooLarge;
          unsaved = true;
        } else if (utf8.encode(file).length > longestDownloadName) {
          row.note('This name is too long for the browser to download on its own (about ' +
                   `${longestDownloadName} bytes at most); it is in the zip.`);
          unsaved = true;
        } else if (!row.kept && !rows.roomForFull()) {
          // Summarised: its output is in the zip.
          unsaved = true;
        } else {
          row.download(path, file, () => {
            const href = URL.createObjectURL(fileOf(output));
            links.push(href);
            return href;
          });
        }
        outputs.set(path, here);
        row.settle();
      }
    }
    if (outputs.size >= 2 || unsaved) {
      progressLabel.textContent = 'Making the zip';
      const entries = zipEntries(outputs);
      zipLink.href = URL.createObjectURL(await DecrushZip.zipOf(entries, breathe));
      links.push(zipLink.href);
      zipBox.hidden = false;
    }
    const empty = items.filter((i) => i.empty !== undefined)
      .map((i) => `No files in ${DecrushNames.visible(i.empty)}.`);
    const byHandle = items.filter((i) => i.byHandle !== undefined)
      .map((i) => `This browser lists ${DecrushNames.visible(i.byHandle)} from a page opened as a file ` +
                  'only in part, passing over names that it deems unsafe (such as A:B.GEN or CON): ' +
                  'choose the folder with "Choose a folder to convert", or open the page from a web ' +
                  'server, to convert every file.');
    const said = taken < files.length ? `${stopped(taken, files.length)} ${summary(outputs.size, total, failed)}`
      : files.length ? summary(outputs.size, total, failed) : '';
    end(batch, [said, ...empty, ...byHandle,
                tooLarge ? `${counted(tooLarge, 'output')} too large to download on its own, in the zip.` : '']
      .filter(Boolean).join(' '));
  }

  // The later inputs of a run in place, by folder and by name folded as
  // Windows and macOS fold letter case: the same entry under any case there.
  function laterInputs(files) {
    const folders = new Map();
    files.forEach((f, turn) => {
      if (f.error) return;
      if (!folders.has(f.folder)) folders.set(f.folder, new Map());
      folders.get(f.folder).set(DecrushNames.folded(f.handle.name), turn);
    });
    // The last turn of a name in a folder: an output over it is refused
    // until then.
    return (folder, name) => folders.get(folder)?.get(DecrushNames.folded(name)) ?? -1;
  }

  // Converts every file in the folder DIR (a FileSystemDirectoryHandle)
  // into its NAME.ASM beside it, with the program's protections: no output
  // over its own input or over a later input of the run, in any letter
  // case (where the folder tells case apart, two outputs that differ only
  // in case are refused all the same: the fold only refuses).
  async function runInPlace(dir) {
    const c = await converter;
    const files = await DecrushFolders.filesIn(dir);
    const batch = begin(files.length);
    const rows = DecrushShow.batch(results, fullRows, 'their outputs are written beside them');
    const lastTurn = laterInputs(files);
    // The output written so far of each output name, by folder.
    const written = new Map();
    let failed = 0;
    let passedOver = 0;
    let turn = 0;
    for (; turn < files.length && !stopAsked; ++turn) {
      const f = files[turn];
      converting(f.path);
      if (f.error) {
        failedItem(rows, c, f);
        ++failed;
        continue;
      }
      const row = rows.row(f.path);
      const fail = (kind, name) => {
        row.failed(c.message(kind), name);
        row.settle();
        ++failed;
      };
      let file;
      try {
        file = await f.handle.getFile();
      } catch {
        fail('input', f.path);
        continue;
      }
      // An image is passed over in place: its files are had by dropping
      // or choosing it. A file with a header is converted from its data.
      let opened;
      try {
        opened = await openedAs(file);
      } catch {
        fail('read', f.path);
        continue;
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
      if (opened.pastBound) row.note(pastBoundNote);
      if (opened.headed) {
        const { notes, about } = told({ is: 'headed', ...opened.headed }, opened.headed.problems);
        for (const n of notes) row.note(...n);
        if (about && rows.roomForFull()) row.detail(...about);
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
          write: (part) => written(writable.write(part)),
          close: () => written(writable.close()),
          abort: async () => {
            await writable.abort().catch(() => {});
            if (!existing) await f.folder.removeEntry(name).catch(() => {});
          },
        };
      };
      const unit = { shown: f.path, name: f.handle.name, file };
      const done = await convertUnit(c, rows, row, unit, (name) => DecrushNames.folderOf(f.path) + name,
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

  // Batches are converted one after another; one given while another runs
  // waits, and the progress line says so.
  let waitingBatches = 0;
  function enqueue(work) {
    const busy = document.body.dataset.state === 'converting' || waitingBatches > 0;
    if (busy) {
      ++waitingBatches;
      progressLabel.textContent += ` (${counted(waitingBatches, 'more batch')} waiting)`;
    }
    queue = queue.then(() => {
      if (busy) --waitingBatches;
      return work();
    }).catch((e) => {
      status.textContent = `Something went wrong: ${e}`;
      progressBox.hidden = true;
      document.body.dataset.state = 'failed';
      document.body.dataset.runs = String(++runs);
    });
    return queue;
  }

  const enqueueItems = (items) => {
    if (items.length) enqueue(() => run(items));
  };

  picker.addEventListener('change', () => {
    enqueueItems(Array.from(picker.files).map((file) => ({ file, path: file.name })));
    // Choosing the same file again must fire another change.
    picker.value = '';
  });
  folderPicker.addEventListener('change', () => {
    enqueueItems(DecrushFolders.ofPicked(folderPicker.files));
    folderPicker.value = '';
  });
  // The whole drop zone is the control: a click or a tap anywhere on it,
  // Enter or Space.
  drop.addEventListener('click', (e) => {
    // The input's own click, which bubbles here, opens nothing more.
    if (e.target !== picker) picker.click();
  });
  drop.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      picker.click();
    }
  });
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    // The entries must be taken while the drop event lasts.
    const found = DecrushFolders.ofDrop(e.dataTransfer);
    enqueue(async () => {
      const items = await found;
      if (items.length) await run(items);
    });
  });
  folderButton.addEventListener('click', () => folderPicker.click());
  if (DecrushFolders.canWriteInPlace) {
    inPlaceButton.hidden = false;
    inPlaceButton.addEventListener('click', async () => {
      let dir;
      try {
        dir = await window.showDirectoryPicker({ mode: 'readwrite' });
      } catch {
        return; // The user changed their mind.
      }
      enqueue(() => runInPlace(dir));
    });
  } else {
    inPlaceNote.hidden = false;
  }
  // The way a picked folder goes in, which a test can give a folder of its
  // own (the origin's private file system has the same interface).
  window.decrushPage = { convertInPlace: (dir) => enqueue(() => runInPlace(dir)), fileStarts };

  converter.then(() => {
    document.body.dataset.state = 'ready';
  }, (e) => {
    status.textContent = `The converter could not start: ${e}`;
    document.body.dataset.state = 'failed';
  });
})();
