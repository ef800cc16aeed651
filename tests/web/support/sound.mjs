// The speaker's samples as the engine rendered them, measured: where sound
// is (a square wave changes level; silence does not), how long, at what
// pitch, and where the show's sweeps begin.

export const kTimerPeriodMs = (2048 / 1193180) * 1000;

// A step of the wave: a change of level between two samples of more than this.
export const kLevelStep = 0.02;

// Indices where the wave steps across the midpoint between its extremes.
function edges(samples, from = 0, to = samples.length) {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = from; i < to; ++i) {
    lo = Math.min(lo, samples[i]);
    hi = Math.max(hi, samples[i]);
  }
  if (hi - lo < 0.01) return [];
  const mid = (lo + hi) / 2;
  const found = [];
  for (let i = from + 1; i < to; ++i) {
    if (samples[i - 1] < mid !== samples[i] < mid) found.push(i);
  }
  return found;
}

// The stretches of sound: runs of level changes no more than gapMs apart.
// One shorter than a timer period is a click, no tone: the shortest tone
// lasts a period, and DOSBox-X's speaker now and then clicks, some 0.5 ms,
// before the program's first tone.
export function soundStretches(samples, rate, gapMs = 12) {
  const steps = [];
  for (let i = 1; i < samples.length; ++i)
    if (Math.abs(samples[i] - samples[i - 1]) > kLevelStep) steps.push(i);
  const gap = (gapMs / 1000) * rate;
  const stretches = [];
  for (const i of steps) {
    const last = stretches.at(-1);
    if (last && i - last.end <= gap) last.end = i;
    else stretches.push({ start: i, end: i });
  }
  return stretches
    .map((s) => ({ ...s, ms: ((s.end - s.start) / rate) * 1000 }))
    .filter((s) => s.ms >= kTimerPeriodMs);
}

// The pitch of a steady tone between two sample indices, in hertz.
export function pitch(samples, rate, from, to) {
  const e = edges(samples, from, to);
  if (e.length < 3) return 0;
  return (e.length - 1) / 2 / ((e.at(-1) - e[0]) / rate);
}

// The falling sweeps of the show (4000 Hz down to 200 Hz, twelve of them):
// the sample index of each one's start, where the wave's half periods jump
// from long to short.
export function sweepStarts(samples, rate, from, to) {
  const e = edges(samples, from, to);
  // A sweep lasts 20 timer periods. An engine that renders a block of its
  // time late on a busy machine holds the wave for a moment, and a hold in
  // a sweep's high first part looks like a start: a start within half a
  // sweep of the one before is such a hold.
  const leastApart = ((10 * kTimerPeriodMs) / 1000) * rate;
  const starts = [];
  for (let k = 2; k < e.length; ++k) {
    const before = e[k - 1] - e[k - 2];
    const now = e[k] - e[k - 1];
    // At 44100 Hz a half period is 5.5 samples at 4000 Hz, 6.1 at 3600, and
    // 18 at 1200 (the rising sweeps' highest), 110 at 200: only a sweep's
    // start steps from long to that short.
    if (before > 15 && now < 8 && !(starts.length && e[k - 1] - starts.at(-1) < leastApart)) {
      starts.push(e[k - 1]);
    }
  }
  return starts;
}
