// Files from folders: a dropped folder, a picked one, and a folder
// converted in place through the File System Access API, where the browser
// has it. A classic script, as file:// needs.
'use strict';

const DecrushFolders = (() => {
  // Whether the page can write into a folder the user picks.
  const canWriteInPlace = typeof window.showDirectoryPicker === 'function';

  const byPath = (a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);

  function readEntries(reader) {
    return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
  }

  // Every file under ENTRY (a FileSystemEntry), as { file, path }; a file
  // that cannot be read is { error: 'read', path }, a folder that cannot be
  // listed { error: 'input', path }.
  async function walkEntry(entry, into) {
    const path = entry.fullPath.replace(/^\//, '');
    if (entry.isFile) {
      try {
        into.push({ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), path });
      } catch {
        into.push({ error: 'read', path });
      }
      return;
    }
    const found = [];
    try {
      const reader = entry.createReader();
      // readEntries gives a folder's entries a batch at a time.
      for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader))
        found.push(...batch);
    } catch {
      into.push({ error: 'input', path });
      return;
    }
    const inside = [];
    for (const e of found) await walkEntry(e, inside);
    into.push(...inside.sort(byPath));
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
    let files;
    try {
      files = await filesIn(handle, `${handle.name}/`);
    } catch {
      into.push({ error: 'input', path: handle.name });
      return;
    }
    for (const f of files) {
      try {
        into.push({ file: await f.handle.getFile(), path: f.path });
      } catch {
        into.push({ error: 'read', path: f.path });
      }
    }
  }

  // What a drop holds: loose files as they are, and every file of each
  // dropped folder and its subfolders, each with its path from the folder
  // that was dropped. Chromium gives a drop's folders as handles, which a
  // page from file:// can read where it cannot read their entries; other
  // browsers give entries. Both are asked for while the drop event lasts.
  function ofDrop(transfer) {
    const items = Array.from(transfer.items || []).filter((i) => i.kind === 'file');
    if (items.length && items.every((i) => typeof i.getAsFileSystemHandle === 'function')) {
      // A file made by a script has no handle, only itself.
      const given = items.map((i) => ({ handle: i.getAsFileSystemHandle(), file: i.getAsFile() }));
      return (async () => {
        const found = [];
        for (const g of given) {
          const handle = await g.handle.catch(() => null);
          if (handle) await walkHandle(handle, found);
          else if (g.file) found.push({ file: g.file, path: g.file.name });
        }
        return found;
      })();
    }
    // A file made by a script may have an entry that cannot be read (in
    // WebKit), or none: it is taken as it is.
    const given = items.map((i) => ({ entry: i.webkitGetAsEntry ? i.webkitGetAsEntry() : null,
                                      file: i.getAsFile() }));
    return (async () => {
      const found = [];
      for (const g of given) {
        if (g.entry && g.entry.isDirectory) {
          await walkEntry(g.entry, found);
          continue;
        }
        const one = [];
        if (g.entry) await walkEntry(g.entry, one);
        if (one.length && !one[0].error) found.push(...one);
        else if (g.file) found.push({ file: g.file, path: g.file.name });
        else found.push(...one);
      }
      return found;
    })();
  }

  // What a folder picker gave: every file, with its path within the folder.
  function ofPicked(list) {
    return Array.from(list || [])
      .map((file) => ({ file, path: file.webkitRelativePath || file.name }))
      .sort(byPath);
  }

  // Every file under the folder handle DIR, as { handle, folder, path },
  // FOLDER the handle of the folder that holds it, in ascending order of
  // path within each folder.
  async function filesIn(dir, prefix = '') {
    const here = [];
    for await (const [name, handle] of dir.entries()) here.push({ name, handle });
    here.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    const files = [];
    for (const { name, handle } of here) {
      if (handle.kind === 'file') files.push({ handle, folder: dir, path: prefix + name });
      else files.push(...(await filesIn(handle, `${prefix}${name}/`)));
    }
    return files;
  }

  // Whether HANDLE is the same file as any of CANDIDATES.
  async function sameAsAny(handle, candidates) {
    for (const c of candidates) if (await handle.isSameEntry(c.handle)) return true;
    return false;
  }

  return { canWriteInPlace, ofDrop, ofPicked, filesIn, sameAsAny };
})();
