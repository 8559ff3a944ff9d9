// A thread that packs outputs for the zip: the page sends each output's
// parts as they are converted, and has back its CRC-32 and, for a small
// one, its deflated bytes (and a stored one's buffers back), so that making a zip of many files costs the
// page's thread nothing.
import { packing } from './zip.js';

const jobs = new Map();

// An output's parts come in one message or a few: the first opens its job,
// the one marked done answers it.
self.onmessage = ({ data }) => {
  if (data.call === 'cancel') {
    jobs.delete(data.job);
    return;
  }
  if (!jobs.has(data.job)) jobs.set(data.job, packing(data.method));
  const job = jobs.get(data.job);
  for (const part of data.parts) job.add(part);
  // A stored output's bytes are done with once their CRC is taken: their
  // buffers go back, to hold later output.
  if (data.method === 'stored' && data.parts.length) {
    const returned = data.parts.map((p) => p.buffer);
    self.postMessage({ job: data.job, returned }, returned);
  }
  if (data.call === 'done') {
    jobs.delete(data.job);
    const packed = job.done();
    self.postMessage({ job: data.job, packed }, packed.deflated ? [packed.deflated.buffer] : []);
  }
};
