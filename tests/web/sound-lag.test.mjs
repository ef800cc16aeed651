// A page opened by a link, in a browser that plays sound only after a click
// or a key (Chromium's autoplay policy as a player's browser has it): the
// page asks for one before the run starts, and then every tone is heard on
// time, from the first. Before, the run started at once, its sound queued
// in a suspended AudioContext and played from the player's first key on,
// every tone 5.4 s late. The lags themselves are the benchmark's
// (bench/web/sound-lag.mjs).

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { colour, goto, openSite, press, type, waitForCell, waitRunning } from "./support/page.mjs";
import { kKeyGate, kPrompt, playTheShow, waitForRow } from "./support/native.mjs";

// A tone heard this long after its place on the timeline is late: the lag
// of a run started by a click is some tens of ms (the output's latency, and
// the native speaker's lead of 40 ms).
const kLateMs = 1000;

const editions = [
  {
    name: "the native edition",
    query: "?game=demo&record&edition=native",
    async playTheShow(page) {
      await waitRunning(page);
      await waitForRow(page, 12, kPrompt);
      await playTheShow(page);
      await waitForRow(page, 14, kKeyGate);
    },
  },
  {
    name: "the DOS edition",
    query: "?game=demo&record&edition=dos&backend=dosbox-x",
    async playTheShow(page) {
      await waitRunning(page);
      await waitForCell(page, 12, 37, colour.green);
      await type(page, "42");
      await press(page, "Enter");
      await waitForCell(page, 14, 23, colour.yellow);
      // The show's last blocks of sound may reach the page after its picture.
      await page.waitForFunction(() => window.vballsWeb.speaker.toneLags().length >= 2);
    },
  },
];

for (const edition of editions) {
  describe(`${edition.name}, opened by a link where sound waits for a gesture`, () => {
    let s;
    before(async () => {
      s = await openSite({ autoplayPolicy: "document-user-activation-required" });
    });
    after(async () => s?.close());

    it("asks for a click before the run starts, and then every tone is heard on time", async () => {
      const { page, server } = s;
      await goto(page, server.origin, edition.query);
      await page.waitForSelector("#sound-gate", { state: "visible" });
      assert.match(await page.textContent("#sound-gate"), /Click or press a key to start/);
      const waiting = await page.evaluate(() => ({
        state: window.vballsWeb.state,
        run: window.vballsWeb.run,
      }));
      assert.deepEqual(waiting, { state: "waiting", run: null }, "the run began before the click");
      await page.click("#sound-gate button");
      await page.waitForSelector("#sound-gate", { state: "detached" });
      await edition.playTheShow(page);
      const { lags, state } = await page.evaluate(() => ({
        lags: window.vballsWeb.speaker.toneLags(),
        state: window.vballsWeb.speaker.context.state,
      }));
      assert.equal(state, "running");
      // The burst and the show at least.
      assert.ok(lags.length >= 2, `tones heard: ${lags}`);
      for (const lag of lags)
        assert.ok(lag < kLateMs, `a tone was heard ${Math.round(lag)} ms late: ${lags}`);
    });
  });
}
