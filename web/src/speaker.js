// The PC speaker as the engine renders it, played through WebAudio: each
// block of samples is scheduled right after the one before, so the engine's
// timing is what is heard. With `record`, the samples are also kept with
// the page's time of their arrival and the context's time they play at, for
// the tests and the benchmark.

import { heardAt, toneLags } from "./sound-lag.js";
import { volume } from "./volume.js";

export class Speaker {
  constructor({ record = false } = {}) {
    this.context = null;
    this.playAt = 0;
    this.record = record;
    this.blocks = []; // { at: performance.now(), samples, start: context time }
    this.firstSoundAt = null;
  }

  attach(events, sampleRate) {
    this.sampleRate = sampleRate;
    try {
      this.context = new AudioContext({ sampleRate, latencyHint: "interactive" });
    } catch {
      this.context = null; // no sound device: the run goes on silent
    }
    events.onSoundPush((samples) => this.push(samples));
  }

  push(samples) {
    const now = performance.now();
    if (this.firstSoundAt === null && samples.some((s) => Math.abs(s) > 1e-3))
      this.firstSoundAt = now;
    const block = this.record ? { at: now, samples: samples.slice(), start: null } : null;
    if (block) this.blocks.push(block);
    const context = this.context;
    if (!context) return;
    if (context.state === "suspended") context.resume().catch(() => {});
    const buffer = context.createBuffer(1, samples.length, this.sampleRate);
    buffer.copyToChannel(samples, 0);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(volume.output(context));
    // A block that comes late starts a little ahead, not in the past.
    const start = Math.max(this.playAt, context.currentTime + 0.02);
    source.start(start);
    this.playAt = start + buffer.duration;
    if (block) block.start = start;
  }

  // Each recorded tone's lag, in ms, from its arrival to its output.
  toneLags() {
    return toneLags(
      this.blocks.map((b) => ({
        due: b.at,
        samples: b.samples,
        heard: b.start === null ? null : heardAt(this.context, b.start),
      })),
    );
  }

  // All the recorded samples in one array.
  recorded() {
    const length = this.blocks.reduce((n, b) => n + b.samples.length, 0);
    const all = new Float32Array(length);
    let at = 0;
    for (const block of this.blocks) {
      all.set(block.samples, at);
      at += block.samples.length;
    }
    return all;
  }

  close() {
    this.context?.close().catch(() => {});
  }
}
