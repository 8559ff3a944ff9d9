// The page: files and folders in, converted by the program's own decoder
// (convert.js), out as downloads and a zip, or written into a folder in
// place where the browser can. Nothing is sent anywhere. Showing is
// show.js's, zipping zip.js's, reading folders folders.js's.
'use strict';

(() => {
  // Chromium cancels a download whose name, with the ".crdownload" that it
  // adds while downloading, would pass the file system's 255 bytes.
  const longestDownloadName = 244;
  // The largest output offered as one download. Chromium cancels a
  // download of a Blob at once when its blob storage is full: measured in
  // headless Chromium 156, one of 500 MiB completed and ones of 530 MiB and
  // more were cancelled, and less passes while other Blobs are held.
  // ?largest-download=N sets another bound, for the tests.
  const largestDownload =
    Number(new URLSearchParams(location.search).get('largest-download')) || 400 * 2 ** 20;
  // A conversion lets the page draw its progress and answer at least this
  // often, in ms.
  const slice = 40;
  const previewLines = 20;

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

  // Reads FILE as a stream and converts it, giving each part of its output
  // to TAKE in order; returns its first lines. A failed read throws
  // { read: error }, a failed TAKE what it threw. Where the browser can,
  // the file is read into two buffers in turn (the next read asked for
  // while this one's bytes convert), so that reading leaves no garbage
  // the size of the file behind.
  async function convertFile(c, file, take, onProgress) {
    c.start();
    const readSize = 1 << 20;
    let reader;
    let spare = null;
    try {
      reader = file.stream().getReader({ mode: 'byob' });
      spare = [new Uint8Array(readSize), new Uint8Array(readSize)];
    } catch {
      reader = file.stream().getReader();
    }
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
      await take(part);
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
      for (const part of c.finish()) await give(part);
    } finally {
      next.catch(() => {});
      reader.releaseLock();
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

  function begin(total) {
    clear();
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

  const counted = (n, what) => `${n} ${what}${n === 1 ? '' : 's'}`;

  // The status line: what can be saved of how many files, and what failed.
  function summary(saved, total, failed, where = '') {
    return `Converted ${saved} of ${counted(total, 'file')}${where}` +
           (failed ? `; ${failed} could not be converted.` : '.');
  }

  // Converts ITEMS ({ file, path }, or { error, path } for a file that
  // could not be read, 'read', or a folder that could not be listed,
  // 'input') into downloads and a zip.
  async function run(items) {
    const c = await converter;
    const batch = begin(items.reduce((sum, i) => sum + (i.file ? i.file.size : 0), 0));
    // As on the command line, a later file with the same output name
    // replaces an earlier one.
    const outputs = new Map();
    let failed = 0;
    let tooLarge = 0;
    let unsaved = false;
    for (const item of items) {
      const row = DecrushShow.row(results, item.path);
      progressLabel.textContent = `Converting ${DecrushNames.visible(item.path)}`;
      if (item.error) {
        row.failed(c.message(item.error), item.path);
        ++failed;
        continue;
      }
      const named = c.outputName(DecrushNames.baseName(item.path));
      const path = DecrushNames.folderOf(item.path) + named.name;
      if (!named.fits) {
        row.failed(c.message('output'), path);
        ++failed;
        continue;
      }
      row.becomes(path);
      const output = { parts: [], blob: null };
      let size = 0;
      const take = (part) => {
        output.parts.push(part);
        size += part.length;
      };
      let preview;
      try {
        preview = await convertFile(c, item.file, take, (n) => {
          progress.value = (batch.done + n) / batch.total;
        });
      } catch (e) {
        if (!e || !e.read) throw e;
        row.failed(c.message('read'), item.path);
        ++failed;
        batch.done += item.file.size;
        continue;
      }
      batch.done += item.file.size;
      row.sizes(item.file.size, size);
      if (size) row.preview(preview, path);
      const earlier = outputs.get(path);
      if (earlier) {
        earlier.row.removeDownload();
        earlier.row.note('Replaced by the output of ', { name: item.path },
                         ', a later file with the same output name.');
        row.note('Replaces the output of ', { name: earlier.path },
                 ', an earlier file with the same output name.');
        outputs.delete(path);
      }
      if (size > largestDownload) {
        row.note(`Too large for this browser to hand over as a download (at most ` +
                 `${Math.floor(largestDownload / 2 ** 20)} MiB): convert its folder in place ` +
                 'where the browser can, or use decrush on the command line.');
        ++tooLarge;
        continue;
      }
      const file = DecrushNames.baseName(path);
      if (utf8.encode(file).length > longestDownloadName) {
        row.note('This name is too long for the browser to download on its own (about ' +
                 `${longestDownloadName} bytes at most); it is in the zip.`);
        unsaved = true;
      } else {
        row.download(path, file, () => {
          const href = URL.createObjectURL(fileOf(output));
          links.push(href);
          return href;
        });
      }
      outputs.set(path, { output, row, path: item.path });
    }
    if (outputs.size >= 2 || unsaved) {
      progressLabel.textContent = 'Making the zip';
      const entries = Array.from(outputs, ([path, o]) => [path, o.output]);
      zipLink.href = URL.createObjectURL(await DecrushZip.zipOf(entries, breathe));
      links.push(zipLink.href);
      zipBox.hidden = false;
    }
    end(batch, summary(outputs.size, items.length, failed) +
             (tooLarge ? ` ${counted(tooLarge, 'output')} too large to download.` : ''));
  }

  // Converts every file in the folder DIR (a FileSystemDirectoryHandle)
  // into its NAME.ASM beside it, with the program's protections: no output
  // over its own input or over a later input of the run.
  async function runInPlace(dir) {
    const c = await converter;
    const files = await DecrushFolders.filesIn(dir);
    const batch = begin(files.length);
    let converted = 0;
    let failed = 0;
    for (let turn = 0; turn < files.length; ++turn) {
      const f = files[turn];
      const row = DecrushShow.row(results, f.path);
      progressLabel.textContent = `Converting ${DecrushNames.visible(f.path)}`;
      const fail = (kind, name) => {
        row.failed(c.message(kind), name);
        ++failed;
      };
      let file;
      try {
        file = await f.handle.getFile();
      } catch {
        fail('input', f.path);
        continue;
      }
      const named = c.outputName(f.handle.name);
      const path = DecrushNames.folderOf(f.path) + named.name;
      if (!named.fits) {
        fail('output', path);
        continue;
      }
      row.becomes(path);
      let existing = null;
      try {
        existing = await f.folder.getFileHandle(named.name);
      } catch (e) {
        if (e.name !== 'NotFoundError') {
          // A folder of that name, or one that cannot be looked at.
          fail('output', path);
          continue;
        }
      }
      if (existing && await DecrushFolders.sameAsAny(existing, files.slice(turn))) {
        fail('overwrite', path);
        continue;
      }
      let writable;
      try {
        const out = existing || await f.folder.getFileHandle(named.name, { create: true });
        writable = await out.createWritable();
      } catch {
        fail('output', path);
        continue;
      }
      // What is written goes to a file of its own until the close, so a
      // failed conversion leaves an existing output as it was.
      let size = 0;
      let preview;
      try {
        preview = await convertFile(c, file, async (part) => {
          size += part.length;
          await writable.write(part);
        }, (n) => {
          progress.value = (turn + n / (file.size || 1)) / batch.total;
        });
        await writable.close();
      } catch (e) {
        await writable.abort().catch(() => {});
        if (e && e.read) fail('read', f.path);
        else fail('write', path);
        continue;
      }
      row.sizes(file.size, size);
      if (size) row.preview(preview, path);
      ++converted;
    }
    end(batch, summary(converted, files.length, failed, ' in place'));
  }

  function take(work) {
    queue = queue.then(work).catch((e) => {
      status.textContent = `Something went wrong: ${e}`;
      progressBox.hidden = true;
      document.body.dataset.state = 'failed';
    });
    return queue;
  }

  const takeItems = (items) => {
    if (items.length) take(() => run(items));
  };

  picker.addEventListener('change', () => {
    takeItems(Array.from(picker.files).map((file) => ({ file, path: file.name })));
    // Choosing the same file again must fire another change.
    picker.value = '';
  });
  folderPicker.addEventListener('change', () => {
    takeItems(DecrushFolders.ofPicked(folderPicker.files));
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
    take(async () => {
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
      take(() => runInPlace(dir));
    });
  } else {
    inPlaceNote.hidden = false;
  }
  // The way a picked folder goes in, which a test can give a folder of its
  // own (the origin's private file system has the same interface).
  window.decrushPage = { convertInPlace: (dir) => take(() => runInPlace(dir)) };

  converter.then(() => {
    document.body.dataset.state = 'ready';
  }, (e) => {
    status.textContent = `The converter could not start: ${e}`;
    document.body.dataset.state = 'failed';
  });
})();
