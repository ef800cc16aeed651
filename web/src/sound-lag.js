// How late each tone is heard: from its place on the timeline (the page's
// time, performance.now(), at which the program meant it to sound) to the
// moment the browser's output plays it, for the tests and the benchmark.

// The page's time at which the context's time `contextTime` is heard, by the
// context's own pairing of the two; null while the context is not playing.
export function heardAt(context, contextTime) {
  const stamp = context?.getOutputTimestamp?.();
  if (!stamp?.performanceTime || context.state !== "running") return null;
  return stamp.performanceTime + (contextTime - stamp.contextTime) * 1000;
}

// A block sounds where its wave steps (silence is a level, of any height).
const kLevelStep = 0.02;

function sounds(samples) {
  for (let i = 1; i < samples.length; ++i)
    if (Math.abs(samples[i] - samples[i - 1]) > kLevelStep) return true;
  return false;
}

// Each tone's lag, in ms: blocks { due, heard, samples } in their order;
// a tone begins in a block that sounds after one that did not. A block
// never heard (its context closed first) counts as late as the run's end.
export function toneLags(blocks, endAt = performance.now()) {
  const lags = [];
  let before = false;
  for (const block of blocks) {
    const now = sounds(block.samples);
    if (now && !before) lags.push((block.heard ?? endAt) - block.due);
    before = now;
  }
  return lags;
}
