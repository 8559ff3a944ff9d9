// What the page shows of each file: a row of the list, its name isolated
// from the text around it and its invisible characters made visible.
import * as names from './names.js';

function element(tag, className, content) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (content !== undefined) e.textContent = content;
  return e;
}

// NAME as text, never markup, kept apart from the text around it.
function name(text) {
  return element('bdi', 'name', names.visible(text));
}

// A paragraph of pieces: strings, and names as name() shows them.
function line(className, ...pieces) {
  const p = element('p', className);
  for (const piece of pieces) p.append(typeof piece === 'string' ? piece : name(piece.name));
  return p;
}

// A new row for the file at PATH, before the list's summary line.
function row(list, path, before = null) {
  const item = element('li', 'result');
  const heading = element('h2');
  heading.append(name(path));
  item.append(heading);
  list.insertBefore(item, before);
  return {
    item,
    // The output's name beside the input's.
    becomes(output) {
      heading.append(' → ', name(output));
    },
    sizes(bytesIn, bytesOut) {
      const bytes = (n) => `${n.toLocaleString('en')} ${n === 1 ? 'byte' : 'bytes'}`;
      item.append(line('sizes', `${bytes(bytesIn)} in, ${bytes(bytesOut)} out`));
    },
    preview(text, output) {
      const box = element('pre', 'preview', text);
      box.tabIndex = 0;
      box.setAttribute('aria-label', `The first lines of ${names.visible(output)}`);
      item.append(box);
    },
    // One of the program's messages, about NAME; the row is a failure.
    failed(message, about) {
      item.classList.add('failed');
      item.append(line('message', message, { name: about }, '\''));
    },
    note(...pieces) {
      item.append(line('note', ...pieces));
    },
    // What keeps the file from being had, in SENTENCES (each its pieces),
    // as a damaged entry of an archive; the row is a failure.
    lost(sentences) {
      item.classList.add('failed');
      for (const pieces of sentences) item.append(line('message', ...pieces));
    },
    // A download of OUTPUT, whose file MAKE gives when first asked for.
    download(output, file, make) {
      const a = element('a', 'download', 'Download ');
      a.append(name(output));
      a.href = '#';
      a.download = file;
      a.addEventListener('click', () => {
        if (!a.href.startsWith('blob:')) a.href = make();
      });
      item.append(a);
      return a;
    },
    removeDownload() {
      item.querySelector('a.download')?.remove();
    },
  };
}

// The rows of one batch in LIST, at most FULL of them in full, so that
// the page stays as quick at the ten-thousandth file as at the first: a
// file that converted with nothing to say past those is counted in a
// summary line instead, which says WHEREOUTPUTSARE. Every failure and
// every row with a note stays. A summarised row that gets a note later
// comes back, before the summary.
// Said once for each file summarised: a formatter made once is many times
// quicker than toLocaleString.
const count = new Intl.NumberFormat('en');

function batch(list, full, whereOutputsAre) {
  let shown = 0;
  let summarised = 0;
  const summary = element('li', 'summary');
  summary.hidden = true;
  list.append(summary);
  const say = () => {
    summary.hidden = summarised === 0;
    summary.textContent = `${count.format(summarised)} more ${summarised === 1 ? 'file' : 'files'} ` +
                          `converted with nothing to tell; ${whereOutputsAre}.`;
  };
  return {
    // Whether the next file that converts quietly gets a row in full.
    roomForFull: () => shown < full,
    row(path) {
      const r = row(list, path, summary);
      let gone = false;
      const noted = r.note;
      const failed = r.failed;
      const back = () => {
        if (!gone) return;
        gone = false;
        --summarised;
        list.insertBefore(r.item, summary);
        say();
      };
      r.note = (...pieces) => { back(); noted(...pieces); r.kept = true; };
      // What is told of a file (inputs.js): its NOTES keep the row; what
      // it is (ABOUT) is shown only while rows are shown in full, and does
      // not keep the row from the summary.
      r.tell = ({ notes = [], about }) => {
        for (const n of notes) r.note(...n);
        if (about && shown < full) noted(...about);
      };
      r.failed = (...args) => { back(); failed(...args); r.kept = true; };
      const lost = r.lost;
      r.lost = (...args) => { back(); lost(...args); r.kept = true; };
      // The file is done: its row stays, or is counted in the summary.
      r.settle = () => {
        if (r.kept) return;
        if (shown < full) {
          ++shown;
          r.kept = true;
          return;
        }
        gone = true;
        r.item.remove();
        ++summarised;
        say();
      };
      return r;
    },
  };
}

export { element, name, line, row, batch };
