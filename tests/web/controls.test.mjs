// The page around a run, in both editions: the engine menu and the ways to
// open a game locked while a run is on, with the reason beside them, and
// the score files' notice that of the running engine; the volume's mute
// reaching the output (what the page's gain passes on is silent while the
// speaker plays); and, once the run is over, a screen that says so and a
// way to play again.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  colour,
  goto,
  openSite,
  press,
  type,
  waitForCell,
  waitRunning,
  waitState,
} from "./support/page.mjs";
import { kKeyGate, kPrompt, waitForRow } from "./support/native.mjs";

const editions = [
  {
    name: "the native edition",
    query: "?game=demo&record&edition=native",
    toThePrompt: (page) => waitForRow(page, 12, kPrompt),
    toTheKeyGate: (page) => waitForRow(page, 14, kKeyGate),
  },
  {
    name: "the DOS edition",
    query: "?game=demo&record&edition=dos&backend=dosbox-x",
    toThePrompt: (page) => waitForCell(page, 12, 37, colour.green),
    toTheKeyGate: (page) => waitForCell(page, 14, 23, colour.yellow),
  },
];

const kControls = ["#backend", "#play-demo", "#open-dir"];

// What the speaker has played so far, and what has reached the output
// through the page's gain.
const heard = (page) =>
  page.evaluate(() => ({
    tones: window.vballsWeb.speaker.toneLags().length,
    peak: window.vballsWeb.volume.peak,
  }));

for (const edition of editions) {
  describe(`${edition.name}: the controls, the mute and the end of a run`, () => {
    let s;
    before(async () => {
      s = await openSite();
    });
    after(async () => s?.close());

    it("locks the controls while a run is on, mutes the output, and says when the run is over", async () => {
      const { page, server } = s;
      await goto(page, server.origin, edition.query);
      await waitRunning(page);
      const notice = await page.textContent("#protection");
      for (const control of kControls)
        assert.equal(await page.isDisabled(control), true, `${control} is not locked`);
      assert.match(
        await page.textContent("#locked-note"),
        /locked while this run is on: it keeps the ones it started/,
      );
      assert.match(notice, /^DOSBox-X write-protects the score files/);

      // The burst at the start is heard; muted, the show is not, though the
      // speaker plays it.
      await edition.toThePrompt(page);
      await page.waitForFunction(
        () => window.vballsWeb.speaker.toneLags().length >= 1 && window.vballsWeb.volume.peak > 0,
      );
      await page.click("#mute");
      assert.equal(await page.getAttribute("#mute", "aria-pressed"), "true");
      await page.evaluate(() => window.vballsWeb.volume.resetPeak());
      const before = await heard(page);
      await (edition.name.includes("native") ? page.focus(".text-screen") : page.focus("#screen"));
      await type(page, "42");
      await press(page, "Enter");
      await edition.toTheKeyGate(page);
      await page.waitForFunction(
        (tones) => window.vballsWeb.speaker.toneLags().length > tones,
        before.tones,
      );
      const muted = await heard(page);
      assert.equal(muted.peak, 0, "the muted show reached the output");
      assert.equal(await page.textContent("#protection"), notice);

      await press(page, "Space");
      const { state, error } = await waitState(page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");
      for (const control of kControls)
        assert.equal(await page.isDisabled(control), false, `${control} stays locked`);
      assert.equal(await page.isVisible("#locked-note"), false);
      assert.match(await page.textContent("#run-over"), /The run is over/);
      assert.ok(await page.$eval("#run", (run) => run.classList.contains("run-over")));
      await page.click("#play-again");
      await waitRunning(page);
      assert.equal(await page.isVisible("#run-over"), false);
      await page.click("#mute");
      assert.equal(await page.getAttribute("#mute", "aria-pressed"), "false");
    });
  });
}
