// A thread that packs outputs for the zip: the page sends each output's
// parts as they are converted, and has back its CRC-32 and, for a small
// one, its deflated bytes, so that making a zip of many files costs the
// page's thread nothing.
import { packing } from './zip.js';

const jobs = new Map();

self.onmessage = ({ data }) => {
  if (data.call === 'open') jobs.set(data.job, packing(data.method));
  else if (data.call === 'add') jobs.get(data.job).add(data.part);
  else if (data.call === 'cancel') jobs.delete(data.job);
  else if (data.call === 'done') {
    const packed = jobs.get(data.job).done();
    jobs.delete(data.job);
    self.postMessage({ job: data.job, packed });
  }
};
