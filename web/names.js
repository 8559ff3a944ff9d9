// Names as the page shows and stores them: plain functions, tested under
// node as well as in the browser. A classic script, as file:// needs.
'use strict';

const DecrushNames = (() => {
  // Characters that change or hide what a name looks like: controls,
  // bidi and other format characters, line and paragraph separators.
  const invisible = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu;

  // NAME with each such character shown as its code, ⟨U+202E⟩, so that
  // "EVIL\u202EGPJ.GEN" cannot read as a .JPG.
  function visible(name) {
    return name.replace(invisible, (c) =>
      `⟨U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}⟩`);
  }

  // The parts of a path, by "/" or "\", without empty parts, "." and "..",
  // or a drive ("C:"): always a path within the folder it is put in.
  function parts(path) {
    const all = path.split(/[\\/]/).filter((p) => p !== '' && p !== '.' && p !== '..');
    if (all.length && /^[A-Za-z]:/.test(all[0])) all[0] = all[0].slice(2);
    return all.filter((p) => p !== '');
  }

  // The folder part of a relative path, ending in "/", or "".
  function folderOf(path) {
    const p = parts(path);
    return p.length > 1 ? `${p.slice(0, -1).join('/')}/` : '';
  }

  // The last part of a path: the file's own name.
  function baseName(path) {
    const p = parts(path);
    return p.length ? p[p.length - 1] : '';
  }

  // The zip entry for an output at PATH: relative, "/" between parts.
  function entryName(path) {
    return parts(path).join('/');
  }

  return { visible, parts, folderOf, baseName, entryName };
})();
