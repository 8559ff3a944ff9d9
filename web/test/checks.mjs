// What the page's tests under node share: checks that count their
// failures, skips said with their reason, a scratch folder of the test's
// own, and an end that says how the test went.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

let failures = 0;

export function check(ok, what) {
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
}

// A case that cannot run here, never passed in silence.
export const skip = (what, why) => console.log(`SKIP: ${what}: ${why}`);

export const same = (a, b) => a && b && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

// A folder of the test's own under the system's, gone however the test ends.
export function scratchFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `decrush-${name}-`));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

export function finish() {
  console.log(failures ? `${failures} checks failed` : 'every check passed');
  process.exit(failures ? 1 : 0);
}

// Every fact that an image (a reader's answer) gives: of itself, and of
// each file it offers or passes over.
export const factsOf = (image) =>
  [image.what, ...image.problems, ...[...image.files, ...image.passed].flatMap((f) => [f.what, ...f.problems])];

// A generator of whole numbers below N, the same on every run from SEED.
export function seeded(seed) {
  let state = seed >>> 0;
  return (n) => {
    state = (state * 1103515245 + 12345) >>> 0;
    return (state >>> 8) % n;
  };
}

// COUNT copies of BASES in turn, each maybe cut short and with a few bytes
// changed, most of them within the first NEAR bytes, where a container
// keeps what it is read by; RANDOM (from seeded) chooses.
export function* mutated(bases, count, random, near = Infinity) {
  for (let i = 0; i < count; ++i) {
    const base = bases[i % bases.length];
    const b = Buffer.from(base.subarray(0, random(4) ? base.length : random(base.length + 1)));
    for (let n = 1 + random(8); n > 0 && b.length; --n) {
      const to = random(3) ? random(Math.min(b.length, near)) : random(b.length);
      b[to] = random(3) ? random(256) : b[to] ^ (1 << random(8));
    }
    yield b;
  }
}
