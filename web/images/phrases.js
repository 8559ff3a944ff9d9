// The small phrases that the words of every fact are made of.

export const number = (n) => n.toLocaleString('en');
export const counted = (n, one, many = `${one}s`) => `${number(n)} ${n === 1 ? one : many}`;
export const bytes = (n) => counted(n, 'byte');
export const hex = (n, digits = 2) => `0x${n.toString(16).toUpperCase().padStart(digits, '0')}`;

// A time in a recording, SECONDS from its start, as a clock gives it:
// "1:05", "1:02:09".
export function clock(seconds) {
  const s = Math.floor(seconds);
  const two = (n) => String(n).padStart(2, '0');
  return s >= 3600 ? `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}` : `${Math.floor(s / 60)}:${two(s % 60)}`;
}

// NUMBERS (any order, repeats allowed) as runs: "87–129", "3, 5 and 7–9".
export function ranges(numbers) {
  const sorted = [...new Set(numbers)].sort((a, b) => a - b);
  const runs = [];
  for (const n of sorted) {
    const last = runs.at(-1);
    if (last && n === last[1] + 1) last[1] = n;
    else runs.push([n, n]);
  }
  const said = runs.map(([a, b]) => (a === b ? number(a) : `${number(a)}–${number(b)}`));
  return said.length > 1 ? `${said.slice(0, -1).join(', ')} and ${said.at(-1)}` : said.join('');
}

// A name out of an image, or the plain words for none.
export const named = (name) => (name === '' || /^ *$/.test(name) ? 'with no name' : { name });
