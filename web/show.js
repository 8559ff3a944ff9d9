// What the page shows of each file: a row of the list, its name isolated
// from the text around it and its invisible characters made visible. A
// classic script, as file:// needs.
'use strict';

const DecrushShow = (() => {
  function element(tag, className, content) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (content !== undefined) e.textContent = content;
    return e;
  }

  // NAME as text, never markup, kept apart from the text around it.
  function name(text) {
    return element('bdi', 'name', DecrushNames.visible(text));
  }

  // A paragraph of pieces: strings, and names as name() shows them.
  function line(className, ...pieces) {
    const p = element('p', className);
    for (const piece of pieces) p.append(typeof piece === 'string' ? piece : name(piece.name));
    return p;
  }

  // A new row at the end of LIST for the file at PATH.
  function row(list, path) {
    const item = element('li', 'result');
    const heading = element('h2');
    heading.append(name(path));
    item.append(heading);
    list.append(item);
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
        box.setAttribute('aria-label', `The first lines of ${DecrushNames.visible(output)}`);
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

  return { element, name, line, row };
})();
