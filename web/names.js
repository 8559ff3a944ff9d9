// Names as the page shows, orders, folds and stores them: plain functions,
// tested under node as well as in the browser.
// Characters that change or hide what a name looks like: controls, bidi
// and other format characters, line and paragraph separators, the
// characters that draw nothing (joiners, variation selectors, the Hangul
// fillers), the blank Braille pattern, and every blank but the space.
const invisible =
  /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}\u2800]|(?! )\p{Zs}/gu;
// Spaces that a reader cannot count or see: two or more in a row, and
// any at either end.
const unseenSpaces = /^ +| +$| {2,}/g;

const code = (c) => `⟨U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}⟩`;

// NAME with each such character shown as its code, ⟨U+202E⟩, so that
// "EVIL\u202EGPJ.GEN" cannot read as a .JPG, nor "P\u034F.GEN" as "P.GEN".
function visible(name) {
  return name.replace(invisible, code).replace(unseenSpaces, (run) => code(' ').repeat(run.length));
}

// The parts of a path by "/", without empty parts, "." and "..": always a
// path within the folder it is put in. A "\" or ":" is a character of a
// name, as it is to the program on Linux.
function parts(path) {
  return path.split('/').filter((p) => p !== '' && p !== '.' && p !== '..');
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

// The path of a file within a picked folder, from the parts the browser
// gives: the folders of its RELATIVE path, then its own NAME whole.
// Chromium gives a file named BS\X.GEN in WIN the path WIN/BS/X.GEN,
// which is another file's path; its name keeps the "\" a character.
function pickedPath(relative, name) {
  if (!relative) return name;
  const given = name.replaceAll('\\', '/');
  const folder = relative.endsWith(`/${given}`) ? relative.slice(0, -given.length) : folderOf(relative);
  return folder + name;
}

// What Windows refuses in a name: its reserved characters and the
// controls; a trailing dot or blank; and the device names, with any
// extension.
const refused = /[<>:"\\|?*\u0000-\u001F\u007F]/g;
const device = /^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³])(\.|$)/i;

// PART as a name that unpacks on every system, and whether it changed.
function safePart(part) {
  let safe = part.replace(refused, '_').replace(/[. ]+$/, (end) => '_'.repeat(end.length));
  if (device.test(safe)) safe = `_${safe}`;
  return { safe, changed: safe !== part };
}

// The zip entry for an output at PATH: relative, "/" between parts, each
// part one that unpacks everywhere; CHANGED says whether any had to be.
function entryOf(path) {
  const safe = parts(path).map(safePart);
  return { entry: safe.map((s) => s.safe).join('/'), changed: safe.some((s) => s.changed) };
}

// ENTRY with " (N)" before its extension: a name no earlier entry has.
function numbered(entry, n) {
  const slash = entry.lastIndexOf('/') + 1;
  const dot = entry.indexOf('.', slash);
  return dot < 0 ? `${entry} (${n})` : `${entry.slice(0, dot)} (${n})${entry.slice(dot)}`;
}

// NAME as Windows and macOS compare names with letter case ignored: each
// UTF-16 unit in its capital form where that is one unit (a surrogate
// has no case, and "ß" stays "ß").
function folded(name) {
  let out = '';
  for (const unit of name.split('')) {
    const up = unit.toUpperCase();
    out += up.length === 1 ? up : unit;
  }
  return out;
}

// A and B in the order of their UTF-8 bytes, which is the order of their
// code points: -1, 0 or 1. (JavaScript compares UTF-16 units, which puts
// a character beyond U+FFFF before U+E000.)
function byBytes(a, b) {
  const x = Array.from(a);
  const y = Array.from(b);
  for (let i = 0; i < x.length && i < y.length; ++i) {
    const d = x[i].codePointAt(0) - y[i].codePointAt(0);
    if (d) return d < 0 ? -1 : 1;
  }
  return x.length === y.length ? 0 : x.length < y.length ? -1 : 1;
}

export { visible, parts, folderOf, baseName, pickedPath, safePart, entryOf, numbered, folded, byBytes };
