// The speaker's side in the page's main thread: the module's tones (its PIT
// timeline, platform.h's sound and silence_from), passed to the audio
// worklet that renders them (speaker-worklet.js), each with the clock's time
// of its sending. The worklet runs once its module has loaded and the
// AudioContext plays; until then the tones wait here and go to it at once
// after, so that none is lost when the audio starts. With `record`, the
// rendered samples come back with their place on the timeline, for the
// tests and the benchmark.

import { Speaker } from "../src/speaker.js";
import { heardAt, toneLags } from "../src/sound-lag.js";
import { volume } from "../src/volume.js";

const kWorklet = new URL("./speaker-worklet.js", import.meta.url);
const kTicksPerPeriod = 2048;
const kRestAfterMs = 1000;

export class TimelineSpeaker {
  constructor(clock, { record = false, leadMs = 40 } = {}) {
    this.clock = clock;
    this.record = record;
    this.leadMs = leadMs;
    this.context = null;
    this.node = null;
    this.waiting = [];
    this.opened = false;
    this.tonesEnd = null;
    this.resuming = false;
    this.blocks = []; // recorded: { frame, position, ticks, samples, due, heard }
    this.firstSoundAt = null;
    this.late = [];
    this.sent = []; // recorded: every message to the worklet
    this.reports = [];
  }

  // Starts the audio: the context (made here, or given, as one made at the
  // player's click) and the worklet. A page without audio plays silent.
  async open(context) {
    try {
      this.context = context ?? new AudioContext({ latencyHint: "interactive" });
      await this.context.audioWorklet.addModule(kWorklet);
      this.node = new AudioWorkletNode(this.context, "vballs-speaker", {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [1],
        processorOptions: { leadMs: this.leadMs, record: this.record },
      });
      this.node.port.onmessage = (event) => this.heard(event.data);
      this.node.connect(volume.output(this.context));
      if (this.context.state === "suspended") this.context.resume().catch(() => {});
    } catch {
      this.node = null;
    }
    this.opened = true;
    this.flush();
  }

  get sampleRate() {
    return this.context?.sampleRate ?? 48000;
  }

  heard(message) {
    if (message.type === "sounding") {
      // The frame is heard when the output reaches it: getOutputTimestamp
      // tells which context time is heard at which moment of the page.
      const stamp = this.context.getOutputTimestamp?.();
      this.firstSoundAt ??= stamp?.performanceTime
        ? stamp.performanceTime +
          (message.frame / this.context.sampleRate - stamp.contextTime) * 1000
        : performance.now() + (this.context.outputLatency || this.context.baseLatency || 0) * 1000;
    } else if (message.type === "samples") {
      if (!this.record) return;
      // The blocks rendered since the last of these, a few tens of ms ago:
      // the context has played on since, so its pairing of times holds.
      for (const block of message.blocks) {
        block.due = this.clock.msAt(block.ticks);
        block.heard = heardAt(this.context, block.frame / this.context.sampleRate);
      }
      this.blocks.push(...message.blocks);
    } else if (message.type === "late") {
      this.late.push(message);
    } else if (message.type === "report") {
      this.reports.shift()?.(message);
    }
  }

  post(message) {
    message.now = this.clock.now();
    if (this.record) this.sent.push(message);
    if (this.node && !this.resuming) this.node.port.postMessage(message);
    else if (!this.opened || this.resuming) this.waiting.push(message);
  }

  sound(start, divisor, periods) {
    this.wake();
    this.post({ type: "sound", start, divisor, periods });
    this.tonesEnd = Math.max(this.tonesEnd ?? 0, (start + periods) * kTicksPerPeriod);
    this.clock.holdFor?.(this.tonesEnd);
    this.restLater();
  }

  // The audio rests (its context suspended) once a second of silence has
  // followed the last tone: a running context keeps the audio thread and
  // the sound service busy rendering silence. A tone wakes it, and the
  // clock is told again once it plays: the render, still in the silence
  // before the tone, moves on to its lead then.
  restLater() {
    clearTimeout(this.restTimer);
    if (!this.context || !this.node) return;
    const end = this.clock.msAt?.(this.tonesEnd ?? 0) ?? performance.now();
    this.restTimer = setTimeout(
      () => {
        if (this.context.state === "running") this.context.suspend().catch(() => {});
      },
      Math.max(0, end - performance.now()) + kRestAfterMs,
    );
  }

  // While the context resumes, the messages wait, and go to the worklet
  // once it plays, each with the clock's time then: the worklet takes the
  // time of each message as the clock's at its arrival.
  wake() {
    clearTimeout(this.restTimer);
    if (this.context?.state === "suspended" && !this.resuming) {
      this.resuming = true;
      const resumed = () => {
        this.resuming = false;
        this.flush();
      };
      // A page without a sound device may refuse: the tones go on silent.
      this.context.resume().then(resumed, resumed);
    }
  }

  flush() {
    for (const message of this.waiting.splice(0)) {
      message.now = this.clock.now();
      this.node?.port.postMessage(message);
    }
    this.post({ type: "clock" });
  }

  silenceFrom(period) {
    this.post({ type: "silence", period });
    this.tonesEnd = null;
    this.clock.holdFor?.(null);
  }

  release() {
    this.post({ type: "release" });
    this.tonesEnd = null;
    this.clock.holdFor?.(null);
  }

  acquire() {
    return true;
  }

  // The worklet's account: tones that came late, and every recorded block.
  report() {
    if (!this.node) return Promise.resolve(null);
    return new Promise((resolve) => {
      this.reports.push(resolve);
      this.node.port.postMessage({ type: "report" });
    });
  }

  // Each recorded tone's lag, in ms, from its place on the clock's timeline
  // to its output.
  toneLags() {
    return toneLags(this.blocks);
  }

  // All the recorded samples in one array, as the engine's speaker joins
  // its blocks.
  recorded() {
    return Speaker.prototype.recorded.call(this);
  }

  close() {
    clearTimeout(this.restTimer);
    this.node?.disconnect();
    this.context?.close().catch(() => {});
  }
}
