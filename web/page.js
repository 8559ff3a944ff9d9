// The page: files in, converted by the program's own decoder (decrush.js,
// built to WebAssembly), and out as downloads. Nothing is sent anywhere.
'use strict';

(() => {
  // Chromium cancels a download whose name, with the ".crdownload" that it
  // adds while downloading, would pass the file system's 255 bytes.
  const longestDownloadName = 244;
  // A conversion lets the page draw its progress and answer at least this
  // often, in ms.
  const slice = 40;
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

  // Lets the page draw and answer between pieces of work. A message, not a
  // timer, which the browser would hold back after a few in a row.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  const breathe = () => new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(0);
  });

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
  // the next, into its output (the parts that each chunk gave) and the
  // first lines of it. The file is read as a stream into the decoder's
  // input.
  async function convert(m, file, onProgress) {
    const chunk = m._decrush_chunk_size();
    const input = m._decrush_input();
    const output = m._decrush_output();
    const parts = [];
    let size = 0;
    let lines = '';
    let read = 0;
    let held = 0;
    let breathed = performance.now();
    const decode = () => {
      const n = m._decrush_decode(held);
      const bytes = m.HEAPU8.subarray(output, output + n);
      if (!parts.length)
        lines = text.decode(bytes.subarray(0, 8192)).split('\r\n').slice(0, previewLines).join('\n');
      // set() copies at memory speed; slice() of a view into the decoder's
      // memory is several times slower.
      const part = new Uint8Array(n);
      part.set(bytes);
      parts.push(part);
      size += n;
      held = 0;
    };
    m.HEAPU32[m._decrush_column() >> 2] = 0;
    const reader = file.stream().getReader();
    // The next read is asked for before this one's bytes are converted, so
    // that reading and converting overlap.
    let next = reader.read();
    for (;;) {
      const { done, value } = await next;
      if (done) break;
      next = reader.read();
      for (let at = 0; at < value.length;) {
        const take = Math.min(chunk - held, value.length - at);
        m.HEAPU8.set(value.subarray(at, at + take), input + held);
        held += take;
        at += take;
        if (held === chunk) decode();
      }
      read += value.length;
      if (performance.now() - breathed > slice) {
        onProgress(read);
        await breathe();
        breathed = performance.now();
      }
    }
    if (held) decode();
    return { parts, size, preview: lines };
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
      // The file to download is made when it is first asked for: making
      // it copies the whole output once more.
      const a = element('a', 'download', `Download ${r.name}`);
      a.href = '#';
      a.download = r.name;
      a.addEventListener('click', () => {
        if (a.href.startsWith('blob:')) return;
        a.href = URL.createObjectURL(new Blob(r.parts, { type: 'text/plain' }));
        links.push(a.href);
      });
      item.append(a);
    }
    results.append(item);
  }

  // One zip of the outputs, written a piece at a time, so that the page
  // does not freeze on large ones.
  function zipOf(outputs) {
    return new Promise((resolve, reject) => {
      const pieces = [];
      const zip = new fflate.Zip((error, data, final) => {
        if (error) reject(error);
        pieces.push(data);
        if (final) resolve(new Blob(pieces, { type: 'application/zip' }));
      });
      (async () => {
        for (const [name, parts] of outputs) {
          const entry = new fflate.ZipDeflate(name, { level: 6 });
          zip.add(entry);
          for (const part of parts) {
            entry.push(part, false);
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
      outputs.set(named.name, converted.parts);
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
