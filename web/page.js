// The page: files and folders in, converted by the program's own decoder
// (convert.js), out as downloads and a zip (downloads.js), or written into
// a folder in place where the browser can (in-place.js). Nothing is sent
// anywhere. This module only wires the controls.
import { enqueue, fileStarts } from './batch.js';
import { convertingWith } from './conversion.js';
import * as converterOf from './convert.js';
import { toDownloads } from './downloads.js';
import * as folders from './folders.js';
import { inPlace } from './in-place.js';

const $ = (id) => document.getElementById(id);
const drop = $('drop');
const picker = /** @type {HTMLInputElement} */ ($('files'));
const folderPicker = /** @type {HTMLInputElement} */ ($('folder'));
const folderButton = $('choose-folder');
const inPlaceButton = $('in-place');
const inPlaceNote = $('in-place-note');
const status = $('status');
const channel = /** @type {HTMLSelectElement} */ ($('channel'));

// Each file is read as the choices are when its turn comes.
const converter = converterOf.load().then((c) => convertingWith(c, () => ({
  channel: /** @type {'louder' | 'left' | 'right'} */ (channel.value),
})));
const run = async (items) => toDownloads(await converter, items);
const runInPlace = async (dir) => inPlace(await converter, dir);

const enqueueItems = (items) => {
  if (items.length) enqueue(() => run(items));
};

picker.addEventListener('change', () => {
  enqueueItems(Array.from(picker.files).map((file) => ({ file, path: file.name })));
  // Choosing the same file again must fire another change.
  picker.value = '';
});
folderPicker.addEventListener('change', () => {
  enqueueItems(folders.ofPicked(folderPicker.files));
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
  const found = folders.ofDrop(e.dataTransfer);
  enqueue(async () => {
    const items = await found;
    if (items.length) await run(items);
  });
});
folderButton.addEventListener('click', () => folderPicker.click());
if (folders.canWriteInPlace) {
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

converter.then((c) => {
  document.body.dataset.conversion = c.where;
  document.body.dataset.state = 'ready';
}, (e) => {
  status.textContent = `The converter could not start: ${e}`;
  document.body.dataset.state = 'failed';
});
