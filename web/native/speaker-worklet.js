// The PC speaker in the page's audio thread: the PIT timeline of tones, as
// the module queues them, rendered as the POSIX build renders it
// (platform/posix/sound/speaker_render.h, square_wave.h). Time is counted in units
// that both a PIT tick and a sample are whole numbers of (at 48 kHz a tick
// is 2400 units and a sample 59659, as 1193180 x 2400 = 48000 x 59659; at
// 44.1 kHz 4410 and 119318), so that every period boundary and half cycle
// falls on a whole unit; each sample is the exact area of the square wave over its
// span, and a tone change lies where its period begins, to the unit.
//
// The render is a place on the timeline that moves one sample a frame. It
// is placed when the first tone comes; a tone once begun is rendered to its
// end, every tone from its start, and the silences between tones as the
// player timed them. In silence the render keeps `lead` behind the clock, so
// that a tone the player queues for its next period is still ahead of it;
// it drops or takes back the difference only in silence, after a tick of it
// or after a command. A tone that begins at most a system clock tick before
// the render is placed is rendered from its start. The clock is the module's,
// told with each message and run on by the frames since.

const kPitHz = 1193180;
const kTicksPerPeriod = 2048;
const kTicksPerClockTick = 65536;
const kAmplitude = 0.25;

const gcd = (a, b) => (b === 0 ? a : gcd(b, a % b));

class SpeakerRender extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const rate = Math.round(sampleRate);
    const common = gcd(kPitHz, rate);
    // A tick of an even number of units, so that half a cycle is whole too.
    const even = (rate / common) % 2 === 0 ? 1 : 2;
    this.unitsPerTick = (rate / common) * even;
    this.unitsPerSample = (kPitHz / common) * even;
    this.unitsPerPeriod = kTicksPerPeriod * this.unitsPerTick;
    const { leadMs = 40, record = false } = options.processorOptions ?? {};
    this.leadUnits = Math.round((leadMs / 1000) * kPitHz) * this.unitsPerTick;
    this.catchUpUnits = kTicksPerClockTick * this.unitsPerTick;
    this.record = record;
    this.tones = []; // { start, end, divisor }, in periods, in order
    this.clock = null; // { ticks, frame }: the module's clock at a frame
    this.placed = false;
    this.position = 0; // units: where the next sample begins
    this.divisor = 0; // of the wave in progress; 0 while silent
    this.phase = 0; // units into its cycle; the first half is high
    this.silentSince = 0;
    this.commandSilence = false;
    this.sounding = false;
    this.late = 0;
    this.recorded = [];
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.now !== undefined) this.clock = { ticks: message.now, frame: currentFrame };
    switch (message.type) {
      case "sound": {
        let { start } = message;
        const last = this.tones.at(-1);
        if (last && start < last.end) start = last.end;
        if (message.periods <= 0) return;
        if (this.placed && start * this.unitsPerPeriod < this.position) {
          this.late += 1;
          this.port.postMessage({
            type: "late",
            start,
            position: this.position / this.unitsPerPeriod,
          });
        }
        this.tones.push({ start, end: start + message.periods, divisor: message.divisor });
        return;
      }
      case "silence": {
        const { period } = message;
        while (this.tones.length && this.tones.at(-1).start >= period) this.tones.pop();
        const last = this.tones.at(-1);
        if (last && last.end > period) last.end = period;
        return;
      }
      case "release":
        // Before a command, after the stop's cut: what was queued before the
        // cut is still heard, as far as the cut (the render lags the clock
        // by its lead), and the silence is the command's.
        this.commandSilence = true;
        return;
      case "report":
        this.flushRecord();
        this.port.postMessage({
          type: "report",
          late: this.late,
          leadUnits: this.leadUnits,
          unitsPerSample: this.unitsPerSample,
          unitsPerPeriod: this.unitsPerPeriod,
        });
        return;
      default:
    }
  }

  clockUnits() {
    const ticks = this.clock.ticks + ((currentFrame - this.clock.frame) * kPitHz) / sampleRate;
    return Math.floor(ticks) * this.unitsPerTick;
  }

  // Moves the render through silence before a block (the file's comment).
  place(nowUnits) {
    const follow = Math.max(nowUnits - this.leadUnits, 0);
    if (!this.placed) {
      if (this.tones.length === 0) return false;
      const reach = Math.max(nowUnits - this.catchUpUnits, 0);
      const first = this.tones.find((t) => t.end * this.unitsPerPeriod > reach);
      let at = follow;
      if (first) at = Math.min(follow, Math.max(reach, first.start * this.unitsPerPeriod));
      this.moveTo(at);
      this.silentSince = at;
      this.placed = true;
      return true;
    }
    const next = this.tones[0];
    if (next && next.start * this.unitsPerPeriod >= this.position) {
      // Silence before a tone that is yet to begin (the first after the
      // audio rested): on to the lead after a tick of it or a command's,
      // never past the tone.
      const at = this.position;
      if (at < follow && (this.commandSilence || at - this.silentSince >= this.catchUpUnits)) {
        this.moveTo(Math.min(follow, next.start * this.unitsPerPeriod));
        this.commandSilence = false;
      }
    } else if (this.tones.length === 0) {
      const at = this.position;
      let to = at;
      if (at > follow) to = Math.max(follow, this.silentSince);
      else if (at < follow && (this.commandSilence || at - this.silentSince >= this.catchUpUnits))
        to = follow;
      if (to !== at) this.moveTo(to);
      this.commandSilence = false;
    }
    return true;
  }

  moveTo(units) {
    this.position = units;
    this.divisor = 0;
    this.phase = 0;
  }

  // The next samples of the timeline, as SquareWave::render makes them.
  render(out) {
    const upp = this.unitsPerPeriod;
    const ups = this.unitsPerSample;
    let t = 0;
    for (let i = 0; i < out.length; ++i) {
      const sampleEnd = this.position + ups;
      let area = 0;
      let at = this.position;
      while (at < sampleEnd) {
        while (t < this.tones.length && this.tones[t].end * upp <= at) ++t;
        const tone = this.tones[t];
        if (!tone || tone.start * upp > at) {
          at = tone ? Math.min(sampleEnd, tone.start * upp) : sampleEnd;
          this.divisor = 0;
          continue;
        }
        const stop = Math.min(sampleEnd, tone.end * upp);
        if (tone.divisor === 0) {
          this.divisor = 0;
          at = stop;
          continue;
        }
        if (tone.divisor !== this.divisor) {
          // From its period boundary on: after silence from the start of
          // its cycle, after a tone from the same point of the cycle.
          this.phase =
            this.divisor === 0 ? 0 : Math.floor((this.phase * tone.divisor) / this.divisor);
          this.divisor = tone.divisor;
        }
        const halfCycle = (this.divisor * this.unitsPerTick) / 2;
        const cycle = 2 * halfCycle;
        while (at < stop) {
          const high = this.phase < halfCycle;
          const run = Math.min(stop - at, (high ? halfCycle : cycle) - this.phase);
          area += high ? run : -run;
          this.phase += run;
          if (this.phase >= cycle) this.phase -= cycle;
          at += run;
        }
      }
      out[i] = (area / ups) * kAmplitude;
      this.position = sampleEnd;
    }
    // What has been rendered is past.
    let ended = 0;
    while (this.tones.length && this.tones[0].end * upp <= this.position)
      ended = this.tones.shift().end;
    if (ended) this.silentSince = ended * upp;
  }

  flushRecord() {
    if (this.recorded.length === 0) return;
    this.port.postMessage({ type: "samples", blocks: this.recorded });
    this.recorded = [];
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.clock || !this.place(this.clockUnits())) {
      out.fill(0);
      return true;
    }
    const from = this.position;
    this.render(out);
    if (!this.sounding && out.some((v) => v !== 0)) {
      this.sounding = true;
      this.port.postMessage({ type: "sounding", frame: currentFrame, position: from });
    }
    if (this.record) {
      this.recorded.push({
        frame: currentFrame,
        position: from,
        ticks: from / this.unitsPerTick,
        samples: out.slice(),
      });
      if (this.recorded.length >= 64) this.flushRecord();
    }
    return true;
  }
}

registerProcessor("vballs-speaker", SpeakerRender);
