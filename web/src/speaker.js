// The PC speaker as the engine renders it, played through WebAudio: each
// block of samples is scheduled right after the one before, so the engine's
// timing is what is heard. With `record`, the samples are also kept with
// the page's time of their arrival, for the tests and the benchmark.

export class Speaker {
  constructor({ record = false } = {}) {
    this.context = null;
    this.playAt = 0;
    this.record = record;
    this.blocks = []; // { at: performance.now(), samples }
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
    if (this.firstSoundAt === null && samples.some((s) => Math.abs(s) > 1e-3)) this.firstSoundAt = now;
    if (this.record) this.blocks.push({ at: now, samples: samples.slice() });
    const context = this.context;
    if (!context) return;
    if (context.state === "suspended") context.resume().catch(() => {});
    const buffer = context.createBuffer(1, samples.length, this.sampleRate);
    buffer.copyToChannel(samples, 0);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    // A block that comes late starts a little ahead, not in the past.
    const start = Math.max(this.playAt, context.currentTime + 0.02);
    source.start(start);
    this.playAt = start + buffer.duration;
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
