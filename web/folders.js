// Files from folders: a dropped folder, a picked one, and a folder
// converted in place through the File System Access API, where the browser
// has it.
//
// A listing gives items in the byte order of their paths, as the program
// takes names: { file, path } for a file, { error: 'read', path } for one
// that cannot be read, { error: 'input', path } for a folder that cannot
// be listed, { empty: path } for a dropped folder that holds no file, and
// { byHandle: name } for a dropped folder that could only be listed through
// its handle, which passes over names that the browser deems unsafe.
import { breather } from './batch.js';
import * as names from './names.js';

// Whether the page can write into a folder the user picks.
const canWriteInPlace = typeof window.showDirectoryPicker === 'function';

const byPath = (a, b) => names.byBytes(a.path, b.path);

function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

// The files that a folder's entries were asked for at once: each call is
// slow, and one at a time a folder of 10,000 files takes seconds to list.
const filesAtOnce = 32;

// Every file under ENTRY (a FileSystemEntry), pushed onto INTO. Entries
// give every name the folder holds, and follow links, as the program
// does; a folder whose entries cannot be read at all throws when it is
// the one dropped (TOP), so that its handle may be tried instead.
async function walkEntry(entry, into, top = false) {
  const files = [];
  await listEntry(entry, into, files, top);
  await fillIn(files);
}

// Each of FILES ({ item, get }) given the file that GET gives, or marked
// one that cannot be read, FILES_AT_ONCE at a time: each item keeps its
// place in the listing.
async function fillIn(files) {
  let next = 0;
  // Chromium answers each of a dropped folder's files in the same task,
  // one after another: 10,000 would hold the page for seconds.
  const pause = breather();
  const take = async () => {
    while (next < files.length) {
      const { item, get } = files[next++];
      try {
        item.file = await get();
      } catch {
        item.error = 'read';
      }
      await pause();
    }
  };
  await Promise.all(Array.from({ length: Math.min(filesAtOnce, files.length) }, take));
}

// The items under ENTRY onto INTO, each file's item to be filled in, and
// how, on FILES.
async function listEntry(entry, into, files, top) {
  const path = entry.fullPath.replace(/^\//, '');
  if (entry.isFile) {
    const item = { path };
    into.push(item);
    files.push({ item, get: () => new Promise((resolve, reject) => entry.file(resolve, reject)) });
    return;
  }
  const found = [];
  try {
    const reader = entry.createReader();
    // readEntries gives a folder's entries a batch at a time.
    for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader))
      found.push(...batch);
  } catch (e) {
    if (top) throw e;
    into.push({ error: 'input', path });
    return;
  }
  for (const e of found) await listEntry(e, into, files, false);
}

// The same for HANDLE, a FileSystemHandle.
async function walkHandle(handle, into) {
  if (handle.kind === 'file') {
    try {
      into.push({ file: await handle.getFile(), path: handle.name });
    } catch {
      into.push({ error: 'read', path: handle.name });
    }
    return;
  }
  const files = [];
  for (const f of await filesIn(handle, `${handle.name}/`)) {
    if (f.error) {
      into.push(f);
      continue;
    }
    const item = { path: f.path };
    into.push(item);
    files.push({ item, get: () => f.handle.getFile() });
  }
  await fillIn(files);
}

// The items of one dropped thing, sorted; a folder that holds no file is
// answered as such.
async function itemsOf(given) {
  const found = [];
  const isFolder = given.entry ? given.entry.isDirectory : false;
  let listed = false;
  if (given.entry) {
    try {
      await walkEntry(given.entry, found, true);
      listed = true;
    } catch {
      found.length = 0;
    }
  }
  if (!listed) {
    // A page from file:// in Chromium cannot read a folder's entries but
    // can read its handle, which passes over names that it deems unsafe.
    const handle = given.handle ? await given.handle.catch(() => null) : null;
    if (handle) {
      await walkHandle(handle, found);
      if (handle.kind === 'directory') found.push({ byHandle: handle.name });
    }
    else if (given.file && !isFolder) found.push({ file: given.file, path: given.file.name });
    else found.push({ error: isFolder ? 'input' : 'read', path: given.file ? given.file.name : '' });
  }
  // A file made by a script may have an entry that cannot be read (in
  // WebKit): it is taken as it is.
  if (!isFolder && found.length === 1 && found[0].error && given.file)
    return [{ file: given.file, path: given.file.name }];
  const files = found.filter((f) => f.path !== undefined).sort(byPath);
  /** @type {object[]} */
  const said = found.filter((f) => f.path === undefined);
  if (isFolder && !files.length) said.push({ empty: given.entry.fullPath.replace(/^\//, '') });
  return [...files, ...said];
}

// What a drop holds: loose files as they are, and every file of each
// dropped folder and its subfolders, each with its path from the folder
// that was dropped. Everything is asked for while the drop event lasts.
function ofDrop(transfer) {
  const given = Array.from(transfer.items || []).filter((i) => i.kind === 'file').map((i) => {
    // The handle first: once its entry is asked for, Chromium gives a
    // page from file:// no handle.
    const handle = typeof i.getAsFileSystemHandle === 'function' ? i.getAsFileSystemHandle() : null;
    return { handle, entry: i.webkitGetAsEntry ? i.webkitGetAsEntry() : null, file: i.getAsFile() };
  });
  for (const g of given) g.handle?.catch(() => {});
  return (async () => {
    const found = [];
    for (const g of given) found.push(...(await itemsOf(g)));
    return found;
  })();
}

// What a folder picker gave: every file, with its path within the folder.
function ofPicked(list) {
  return Array.from(list || [])
    .map((file) => ({ file, path: names.pickedPath(file.webkitRelativePath, file.name) }))
    .sort(byPath);
}

// Every file under the folder handle DIR, as { handle, folder, path },
// FOLDER the handle of the folder that holds it, or { error: 'input',
// path } for a folder that cannot be listed; in the byte order of their
// paths.
async function filesIn(dir, prefix = '') {
  const files = [];
  const walk = async (folder, at) => {
    const here = [];
    try {
      for await (const [name, handle] of folder.entries()) here.push({ name, handle });
    } catch {
      files.push({ error: 'input', path: at.replace(/\/$/, '') || folder.name });
      return;
    }
    for (const { name, handle } of here) {
      if (handle.kind === 'file') files.push({ handle, folder, path: at + name });
      else await walk(handle, `${at}${name}/`);
    }
  };
  await walk(dir, prefix);
  return files.sort(byPath);
}

export { canWriteInPlace, ofDrop, ofPicked, filesIn };
