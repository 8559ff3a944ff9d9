// The words for what the readers find. A reader gives facts, { is: KIND,
// ...fields }; this file alone says them, so that every row words a fact
// the same way. Each fact is said as pieces for a row's line: strings, and
// { name } for a name out of an image, which the row shows as it shows
// every name (its controls as codes, isolated from the text around it).
// The words of each reader's facts are in a file beside it.
import { bytes } from './phrases.js';
import archiveWords from './archive-words.js';
import diskWords from './disk-words.js';
import recordingWords from './recording-words.js';
import tapeWords from './tape-words.js';
import trdosWords from './trdos-words.js';

export * from './phrases.js';

// What each kind of fact says. SAY takes the fact and gives its pieces.
// Facts of a kind with RUN, which come by the dozen (blocks that cannot
// be read), are said once for all that differ only in that field: SAY
// then gets the field as a list of numbers.
const facts = {
  // Headers (headers.js).
  'header-claims-more': {
    say: (f) => [`its header gives ${bytes(f.claimed)}, the file holds ${bytes(f.held)} after it: converted to its end`],
  },
  headed: { say: (f) => [`${f.header} header: ${bytes(f.length)}`] },
  ...tapeWords,
  ...recordingWords,
  ...diskWords,
  ...trdosWords,
  ...archiveWords,
};

// Each of the kinds above, for the tests: every kind a reader gives must
// have its words.
export const kinds = () => Object.keys(facts);

// FACT as pieces.
export function say(fact) {
  const words = facts[fact.is];
  if (!words) throw new Error(`no words for a fact of kind ${fact.is}`);
  return words.say(fact);
}

// FACTS as clauses (each a list of pieces), in the order they came, those
// of a kind with a run field joined where the rest of them agree.
export function clauses(list) {
  const out = [];
  const joined = new Map();
  for (const fact of list) {
    const run = facts[fact.is]?.run;
    if (!run) {
      out.push(say(fact));
      continue;
    }
    const { [run]: value, ...rest } = fact;
    const key = JSON.stringify(rest);
    if (joined.has(key)) {
      joined.get(key)[run].push(value);
      continue;
    }
    const gathered = { ...rest, [run]: [value] };
    joined.set(key, gathered);
    out.push(gathered);
  }
  return out.map((c) => (Array.isArray(c) ? c : say(c)));
}

// CLAUSES joined into one sentence: its first letter a capital, "; "
// between them, a full stop at its end.
export function sentence(...clauseList) {
  const pieces = [];
  clauseList.filter((c) => c.length).forEach((c, i) => {
    if (i) pieces.push('; ');
    pieces.push(...c);
  });
  if (typeof pieces[0] === 'string') pieces[0] = pieces[0].charAt(0).toUpperCase() + pieces[0].slice(1);
  pieces.push('.');
  return pieces;
}
