// The page: files in, converted by the program's own decoder (decrush.js,
// built to WebAssembly), and out as downloads. Nothing is sent anywhere.
'use strict';

(() => {
  // Chromium cancels a download whose name, with the ".crdownload" that it
  // adds while downloading, would pass the file system's 255 bytes.
  const longestDownloadName = 244;
  // A conversion lets the page breathe at least this often, in ms.
  const slice = 30;
  const previewLines = 20;

  const drop = document.getElementById('drop');
  const picker = document.getElementById('files');
  const progressBox = document.getElementById('progress-box');
  const progress = document.getElementById('progress');
  const progressLabel = document.getElementById('progress-label');
  const status = document.getElementById('status');
  const zipBox = document.getElementById('zip');
  const zipLink = document.getElementById('zip-link');
  const results = document.getElementById('results');

  const decoder = createDecrush();
  const utf8 = new TextEncoder();
  const text = new TextDecoder();
  let links = [];
  let runs = 0;
  // Batches are converted one after another, never interleaved, since
  // they share the decoder's buffers.
  let queue = Promise.resolve();

  const breathe = () => new Promise((resolve) => setTimeout(resolve, 0));

  // The output name of NAME, or the program's message that refuses it.
  function outputName(m, name) {
    const bytes = utf8.encode(name).subarray(0, m._decrush_chunk_size());
    m.HEAPU8.set(bytes, m._decrush_input());
    const fits = m._decrush_name(bytes.length);
    const at = m._decrush_text();
    const said = text.decode(m.HEAPU8.subarray(at, at + m._decrush_text_length()));
    return fits ? { name: said } : { message: said };
  }

  // Converts FILE a chunk at a time, the column carried from each chunk to
  // the next, into its output and the first lines of it.
  async function convert(m, file, onProgress) {
    const chunk = m._decrush_chunk_size();
    const input = m._decrush_input();
    const output = m._decrush_output();
    const column = m._decrush_column() >> 2;
    const parts = [];
    let size = 0;
    let breathed = performance.now();
    m.HEAPU32[column] = 0;
    for (let at = 0; at < file.size; at += chunk) {
      const bytes = new Uint8Array(await file.slice(at, at + chunk).arrayBuffer());
      m.HEAPU8.set(bytes, input);
      const n = m._decrush_decode(bytes.length);
      parts.push(m.HEAPU8.slice(output, output + n));
      size += n;
      onProgress(at + bytes.length);
      if (performance.now() - breathed > slice) {
        await breathe();
        breathed = performance.now();
      }
    }
    const first = parts.length ? parts[0].subarray(0, 8192) : new Uint8Array();
    const lines = text.decode(first).split('\r\n').slice(0, previewLines).join('\n');
    return { blob: new Blob(parts, { type: 'text/plain' }), size, preview: lines };
  }

  function element(tag, className, content) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (content !== undefined) e.textContent = content;
    return e;
  }

  function show(file, r) {
    const item = element('li', r.message ? 'result failed' : 'result');
    if (r.message) {
      item.append(element('h2', '', file.name), element('p', 'message', r.message));
      results.append(item);
      return;
    }
    item.append(element('h2', '', `${file.name} → ${r.name}`));
    item.append(element('p', 'sizes', `${file.size.toLocaleString('en')} bytes in, ` +
                                      `${r.size.toLocaleString('en')} bytes out`));
    if (r.size) {
      const box = element('pre', 'preview', r.preview);
      box.tabIndex = 0;
      box.setAttribute('aria-label', `The first lines of ${r.name}`);
      item.append(box);
    }
    if (utf8.encode(r.name).length > longestDownloadName) {
      item.append(element('p', 'note', 'This name is too long for the browser to download ' +
                          `on its own (about ${longestDownloadName} bytes at most); ` +
                          'it is in the zip.'));
    } else {
      const a = element('a', 'download', `Download ${r.name}`);
      a.href = URL.createObjectURL(r.blob);
      a.download = r.name;
      links.push(a.href);
      item.append(a);
    }
    results.append(item);
  }

  // One zip of the outputs, written a piece at a time, read back from their
  // blobs, so that the page neither freezes nor holds them twice.
  function zipOf(outputs) {
    return new Promise((resolve, reject) => {
      const pieces = [];
      const zip = new fflate.Zip((error, data, final) => {
        if (error) reject(error);
        pieces.push(data);
        if (final) resolve(new Blob(pieces, { type: 'application/zip' }));
      });
      (async () => {
        for (const [name, blob] of outputs) {
          const entry = new fflate.ZipDeflate(name, { level: 6 });
          zip.add(entry);
          const reader = blob.stream().getReader();
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            entry.push(value, false);
            await breathe();
          }
          entry.push(new Uint8Array(), true);
        }
        zip.end();
      })().catch(reject);
    });
  }

  function clear() {
    for (const href of links) URL.revokeObjectURL(href);
    links = [];
    results.replaceChildren();
    zipBox.hidden = true;
    status.textContent = '';
  }

  async function run(files) {
    const m = await decoder;
    clear();
    document.body.dataset.state = 'converting';
    const started = performance.now();
    const total = files.reduce((sum, f) => sum + f.size, 0) || 1;
    let done = 0;
    progress.value = 0;
    progressBox.hidden = false;
    // As on the command line, a later file with the same output name
    // replaces an earlier one.
    const outputs = new Map();
    let unsaved = false;
    for (const file of files) {
      progressLabel.textContent = `Converting ${file.name}`;
      const named = outputName(m, file.name);
      if (named.message) {
        show(file, named);
        continue;
      }
      const converted = await convert(m, file, (n) => {
        progress.value = (done + n) / total;
      });
      done += file.size;
      show(file, { name: named.name, ...converted });
      outputs.delete(named.name);
      outputs.set(named.name, converted.blob);
      unsaved = unsaved || utf8.encode(named.name).length > longestDownloadName;
    }
    document.body.dataset.convertedMs = String(performance.now() - started);
    if (outputs.size >= 2 || unsaved) {
      progressLabel.textContent = 'Making the zip';
      zipLink.href = URL.createObjectURL(await zipOf(outputs));
      links.push(zipLink.href);
      zipBox.hidden = false;
    }
    progressBox.hidden = true;
    const failed = results.querySelectorAll('.failed').length;
    status.textContent = `Converted ${outputs.size} of ${files.length} ` +
                         (files.length === 1 ? 'file' : 'files') +
                         (failed ? `; ${failed} could not be converted.` : '.');
    document.body.dataset.state = 'done';
    document.body.dataset.runs = String(++runs);
  }

  function take(list) {
    const files = Array.from(list || []);
    if (files.length) queue = queue.then(() => run(files)).catch((e) => {
      status.textContent = `Something went wrong: ${e}`;
      document.body.dataset.state = 'failed';
    });
  }

  picker.addEventListener('change', () => {
    take(picker.files);
    // Choosing the same file again must fire another change.
    picker.value = '';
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
    take(e.dataTransfer && e.dataTransfer.files);
  });
  decoder.then(() => {
    document.body.dataset.state = 'ready';
  }, (e) => {
    status.textContent = `The converter could not start: ${e}`;
    document.body.dataset.state = 'failed';
  });
})();
