// The speaker as each engine renders it, from the samples the page played:
// the opening burst, one unbroken tone of 165 timer periods (about 283 ms)
// at 1193180 / 596 = 2001.98 Hz, and the sound show, 450 periods (about
// 0.772 s) whose twelve falling sweeps begin every 20 periods. The figures
// themselves, with their errors, are the benchmark's (bench/web/figures.mjs).

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  colour,
  goto,
  openSite,
  patience,
  press,
  type,
  waitForCell,
  waitRunning,
} from "./support/page.mjs";
import {
  kLevelStep,
  kTimerPeriodMs,
  pitch,
  soundStretches,
  sweepStarts,
} from "./support/sound.mjs";

// Waits until the recording has gone on quiet for `ms` after its last step.
// The picture and the sound come from the engine apart: on a busy machine
// the key gate's frame may reach the page before the show's last blocks of
// sound.
async function waitForQuiet(page, ms = 100) {
  await page.waitForFunction(
    ({ ms, step }) => {
      const speaker = window.vballsWeb.speaker;
      const wanted = (ms / 1000) * speaker.sampleRate;
      let quiet = 0;
      let next = null;
      for (let b = speaker.blocks.length - 1; b >= 0; --b) {
        const samples = speaker.blocks[b].samples;
        for (let i = samples.length - 1; i >= 0; --i) {
          if (next !== null && Math.abs(next - samples[i]) > step) return false;
          next = samples[i];
          if (++quiet >= wanted) return true;
        }
      }
      return false;
    },
    { ms, step: kLevelStep },
    { timeout: patience, polling: 50 },
  );
}

async function recorded(page) {
  const { rate, samples } = await page.evaluate(() => {
    const speaker = window.vballsWeb.speaker;
    return { rate: speaker.sampleRate, samples: [...speaker.recorded()] };
  });
  return { rate, samples: Float32Array.from(samples) };
}

for (const backend of ["dosbox-x", "dosbox"]) {
  describe(`the speaker on ${backend}`, () => {
    let s;
    before(async () => {
      s = await openSite();
    });
    after(async () => s?.close());

    it("sounds the opening burst as one tone, and the show with its sweeps", async () => {
      const { page } = s;
      await goto(page, s.server.origin, `?game=demo&record&edition=dos&backend=${backend}`);
      await waitRunning(page);
      await waitForCell(page, 12, 37, colour.green);
      await type(page, "42");
      await press(page, "Enter");
      await waitForCell(page, 14, 23, colour.yellow); // the show has been played
      await waitForQuiet(page);
      const { rate, samples } = await recorded(page);
      const stretches = soundStretches(samples, rate);
      assert.ok(stretches.length >= 2, `only ${stretches.length} stretches of sound`);

      const [burst, show] = stretches;
      const burstMs = 165 * kTimerPeriodMs;
      assert.ok(Math.abs(burst.ms - burstMs) < 0.05 * burstMs, `the burst lasts ${burst.ms} ms`);
      const hz = pitch(samples, rate, burst.start, burst.end);
      // The burst's cycles: 165 periods of 2048 PIT ticks at a divisor of 596.
      // DOSBox's mixer stretches its sound to keep the host's audio fed when
      // its worker is short of the processor, pitch and length alike (on two
      // cores 1950 to 2015 Hz, 280 to 288 ms, the cycles within 0.3 %), so
      // its pitch on the host's clock is the benchmark's figure; DOSBox-X's
      // speaker is exact on either clock.
      const cycles = (hz * burst.ms) / 1000;
      const wanted = (165 * 2048) / 596;
      assert.ok(
        Math.abs(cycles - wanted) < 0.01 * wanted,
        `the burst has ${cycles} cycles (${hz} Hz)`,
      );
      if (backend === "dosbox-x") {
        assert.ok(Math.abs(hz - 1193180 / 596) < 0.005 * 2002, `the burst sounds at ${hz} Hz`);
      }

      const showMs = 450 * kTimerPeriodMs;
      assert.ok(Math.abs(show.ms - showMs) < 0.05 * showMs, `the show lasts ${show.ms} ms`);
      // The engine renders the speaker in blocks of its own emulated time, so
      // a sweep's start may blur and go unfound: each found start lies a
      // whole number of sweeps (20 periods) after the one before, give or
      // take 3 periods, and at least ten of the twelve are found.
      const starts = sweepStarts(samples, rate, show.start, show.end + 1);
      assert.ok(starts.length >= 10 && starts.length <= 12, `falling sweeps found at ${starts}`);
      let sweeps = 0;
      for (let i = 1; i < starts.length; ++i) {
        const periods = (((starts[i] - starts[i - 1]) / rate) * 1000) / kTimerPeriodMs;
        const whole = Math.round(periods / 20);
        assert.ok(
          whole >= 1 && Math.abs(periods - 20 * whole) < 3,
          `sweeps ${periods} periods apart`,
        );
        sweeps += whole;
      }
      assert.ok(sweeps >= 9 && sweeps <= 11, `falling sweeps found at ${starts}`);
    });
  });
}
