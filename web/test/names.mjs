// The page's own scripts under node: the name rules (names.js), and that
// only the converter's wrapper touches the decoder's memory and no script
// leans on Emscripten's internals.
//
//   node names.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import * as names from '../names.js';

const scripts = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
let failures = 0;
const check = (ok, what) => {
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
};

for (const [given, shown] of [
  ['EVIL\u202EGPJ.GEN', 'EVIL⟨U+202E⟩GPJ.GEN'],
  ['A\u200BB\u2066C\u2069', 'A⟨U+200B⟩B⟨U+2066⟩C⟨U+2069⟩'],
  ['LINE\u2028END\u0007PARA\u2029', 'LINE⟨U+2028⟩END⟨U+0007⟩PARA⟨U+2029⟩'],
  ['ÉTÉ.GEN', 'ÉTÉ.GEN'],
  // Characters that draw nothing, or draw as a space.
  ['P\u034F.GEN', 'P⟨U+034F⟩.GEN'],
  ['P\uFE0F.GEN', 'P⟨U+FE0F⟩.GEN'],
  ['\u3164\u115F\u2800.GEN', '⟨U+3164⟩⟨U+115F⟩⟨U+2800⟩.GEN'],
  ['A\u00A0B\u3000C\u2007D\u202FE.GEN', 'A⟨U+00A0⟩B⟨U+3000⟩C⟨U+2007⟩D⟨U+202F⟩E.GEN'],
  ['\u00AD\u180E\u2060\uFEFF\u{E0001}', '⟨U+00AD⟩⟨U+180E⟩⟨U+2060⟩⟨U+FEFF⟩⟨U+E0001⟩'],
  // Spaces that cannot be counted or seen; one between words stays.
  ['A  B.GEN', 'A⟨U+0020⟩⟨U+0020⟩B.GEN'],
  [' LEAD.GEN', '⟨U+0020⟩LEAD.GEN'],
  ['TRAIL.GEN ', 'TRAIL.GEN⟨U+0020⟩'],
  ['TWO WORDS.GEN', 'TWO WORDS.GEN'],
])
  check(names.visible(given) === shown, `visible(${JSON.stringify(given)}) is ${names.visible(given)}`);
for (const [given, entry, changed] of [
  ['DISK1/SUB/A.ASM', 'DISK1/SUB/A.ASM', false],
  ['/abs/PWN.ASM', 'abs/PWN.ASM', false],
  ['../../UP.ASM', 'UP.ASM', false],
  ['a/./b/../c.ASM', 'a/b/c.ASM', false],
  // What Windows refuses in a name, a drive and "\" among it, replaced.
  ['C:\\DOS\\X.ASM', 'C__DOS_X.ASM', true],
  ['c:X.ASM', 'c_X.ASM', true],
  ['WIN/A:B.ASM', 'WIN/A_B.ASM', true],
  ['WIN/W*.ASM', 'WIN/W_.ASM', true],
  ['WIN/Q?.ASM', 'WIN/Q_.ASM', true],
  ['WIN/L<G>.ASM', 'WIN/L_G_.ASM', true],
  ['WIN/P|I"Q.ASM', 'WIN/P_I_Q.ASM', true],
  ['T\tAB.ASM', 'T_AB.ASM', true],
  ['TRAIL..ASM', 'TRAIL..ASM', false],
  ['DIR./X.ASM', 'DIR_/X.ASM', true],
  ['CON.ASM', '_CON.ASM', true],
  ['sub/com1.ASM', 'sub/_com1.ASM', true],
  ['NUL', '_NUL', true],
  ['CONSOLE.ASM', 'CONSOLE.ASM', false],
  // Windows's devices with a superscript digit, and a blank at a name's end.
  ['COM¹.ASM', '_COM¹.ASM', true],
  ['lpt³', '_lpt³', true],
  ['DIR /X.ASM', 'DIR_/X.ASM', true],
  ['X.ASM ', 'X.ASM_', true],
])
  check(names.entryOf(given).entry === entry && names.entryOf(given).changed === changed,
        `entryOf(${JSON.stringify(given)}) is ${JSON.stringify(names.entryOf(given))}`);
check(names.numbered('D/X.ASM', 2) === 'D/X (2).ASM' && names.numbered('D.D/NODOT', 3) === 'D.D/NODOT (3)',
      'numbered');
check(names.folderOf('DISK1/SUB/A.GEN') === 'DISK1/SUB/' && names.folderOf('A.GEN') === '', 'folderOf');
check(names.baseName('DISK1/SUB/A.GEN') === 'A.GEN' && names.baseName('BS\\X.GEN') === 'BS\\X.GEN', 'baseName');
// A picked file's path: the folders that the browser gives, then its own
// name whole, a "\\" in it a character, as Chromium's path makes it a folder.
for (const [relative, name, path] of [
  ['WIN/BS/X.GEN', 'BS\\X.GEN', 'WIN/BS\\X.GEN'],
  ['WIN/BS/X.GEN', 'X.GEN', 'WIN/BS/X.GEN'],
  ['WIN/BS\\X.GEN', 'BS\\X.GEN', 'WIN/BS\\X.GEN'],
  ['A.GEN', 'A.GEN', 'A.GEN'],
  ['', 'C\\D.GEN', 'C\\D.GEN'],
])
  check(names.pickedPath(relative, name) === path,
        `pickedPath(${JSON.stringify(relative)}, ${JSON.stringify(name)}) is ${names.pickedPath(relative, name)}`);
// Letter case as Windows and macOS ignore it: unit by unit, to capitals.
for (const [a, b, same] of [
  ['a.asm', 'A.ASM', true], ['été.asm', 'ÉTÉ.ASM', true], ['ß.ASM', 'SS.ASM', false],
  ['\u{10428}.ASM', '\u{10400}.ASM', false], ['ǆ.ASM', 'Ǆ.ASM', true], ['A.ASM', 'B.ASM', false],
])
  check((names.folded(a) === names.folded(b)) === same, `folded(${a}) against folded(${b})`);
// The byte order of UTF-8: a folder's files after "A-C.GEN", and a
// character beyond U+FFFF after U+FFFD.
const sorted = ['A/B.GEN', 'A-C.GEN', '\u{1F600}.GEN', '\uFFFD.GEN', 'a.GEN', 'A.GEN']
  .sort(names.byBytes);
check(JSON.stringify(sorted) === JSON.stringify(['A-C.GEN', 'A.GEN', 'A/B.GEN', 'a.GEN', '\uFFFD.GEN', '\u{1F600}.GEN']),
      `byBytes (${sorted})`);

for (const script of fs.readdirSync(scripts).filter((n) => n.endsWith('.js') && n !== 'convert.js')) {
  const text = fs.readFileSync(path.join(scripts, script), 'utf8');
  check(!/HEAP|_decrush_|createDecrush/.test(text), `${script} leaves the decoder to convert.js`);
}
for (const script of fs.readdirSync(scripts).filter((n) => n.endsWith('.js')))
  check(!/tryParseAsDataURI|wasmBinaryFile/.test(fs.readFileSync(path.join(scripts, script), 'utf8')),
        `${script} uses none of Emscripten's internals`);

console.log(failures ? `${failures} checks failed` : 'every check passed');
process.exit(failures ? 1 : 0);
