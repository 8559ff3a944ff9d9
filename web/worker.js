// The conversion's own thread: the program's decoder, converting the parts
// of a file that the page sends, so that the page's thread only reads,
// shows and saves. The page starts it from the text of its bundle, as a
// page opened from file:// may start a worker from a blob: URL alone.
import { load } from './convert.js';
import { lookInto } from './images/index.js';
import { lookingHere } from './look-file.js';

const converter = load();
// A WAV's samples being read as the page sends them.
let looking = lookingHere({});

// Each call answered in turn, with the parts of output it made, which go
// over to the page without a copy (buffers the page has done with come
// back with a later call, to hold later parts); or, for a file that may be an image,
// what it is, with its bytes given back. A call that fails is answered
// with its error, and the next goes on.
self.onmessage = async ({ data }) => {
  const c = await converter;
  for (const buffer of data.spare ?? []) c.recycle(buffer);
  try {
    if (data.call === 'stream-start') {
      looking = lookingHere(data.choices);
      self.postMessage({ from: await looking.start(data.head, data.total) });
      return;
    }
    if (data.call === 'stream-feed') {
      looking.feed(data.bytes);
      self.postMessage({});
      return;
    }
    if (data.call === 'stream-end') {
      self.postMessage({ image: await looking.end() });
      return;
    }
    if (data.call === 'look') {
      self.postMessage({ found: lookInto(data.bytes, data.choices), bytes: data.bytes }, [data.bytes.buffer]);
      return;
    }
    let parts = [];
    if (data.call === 'start') c.start();
    else if (data.call === 'convert') parts = c.convert(data.bytes);
    else if (data.call === 'finish') parts = c.finish();
    else if (data.call === 'whole') {
      c.start();
      parts = [...c.convert(data.bytes), ...c.finish()];
    }
    self.postMessage({ parts }, parts.map((p) => p.buffer));
  } catch (e) {
    self.postMessage({ error: String(e) });
  }
};
