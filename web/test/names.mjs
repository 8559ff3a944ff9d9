// The page's own scripts under node: the name rules (names.js), and that
// only the converter's wrapper touches the decoder's memory and no script
// leans on Emscripten's internals.
//
//   node names.mjs --site DIR
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const site = path.resolve(process.argv[process.argv.indexOf('--site') + 1]);
let failures = 0;
const check = (ok, what) => {
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
};

const names = vm.runInNewContext(`${fs.readFileSync(path.join(site, 'names.js'), 'utf8')}\nDecrushNames`);
for (const [given, shown] of [
  ['EVIL\u202EGPJ.GEN', 'EVIL⟨U+202E⟩GPJ.GEN'],
  ['A\u200BB\u2066C\u2069', 'A⟨U+200B⟩B⟨U+2066⟩C⟨U+2069⟩'],
  ['LINE\u2028END\u0007', 'LINE⟨U+2028⟩END⟨U+0007⟩'],
  ['ÉTÉ.GEN', 'ÉTÉ.GEN'],
])
  check(names.visible(given) === shown, `visible(${JSON.stringify(given)}) is ${names.visible(given)}`);
for (const [given, entry] of [
  ['DISK1/SUB/A.ASM', 'DISK1/SUB/A.ASM'],
  ['/abs/PWN.ASM', 'abs/PWN.ASM'],
  ['C:\\DOS\\X.ASM', 'DOS/X.ASM'],
  ['C:X.ASM', 'X.ASM'],
  ['../../UP.ASM', 'UP.ASM'],
  ['a/./b/../c.ASM', 'a/b/c.ASM'],
  ['\\\\server\\share\\S.ASM', 'server/share/S.ASM'],
])
  check(names.entryName(given) === entry, `entryName(${given}) is ${names.entryName(given)}`);
check(names.folderOf('DISK1/SUB/A.GEN') === 'DISK1/SUB/' && names.folderOf('A.GEN') === '', 'folderOf');
check(names.baseName('DISK1/SUB/A.GEN') === 'A.GEN', 'baseName');

for (const script of ['page.js', 'show.js', 'zip.js', 'folders.js', 'names.js']) {
  const text = fs.readFileSync(path.join(site, script), 'utf8');
  check(!/HEAP|_decrush_|createDecrush/.test(text), `${script} leaves the decoder to convert.js`);
}
for (const script of ['convert.js', 'page.js'])
  check(!/tryParseAsDataURI|wasmBinaryFile/.test(fs.readFileSync(path.join(site, script), 'utf8')),
        `${script} uses none of Emscripten's internals`);

console.log(failures ? `${failures} checks failed` : 'every check passed');
process.exit(failures ? 1 : 0);
