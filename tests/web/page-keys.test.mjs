// The keys of the page around the run, in both editions: the keypad's digits
// type the count from the start (NumLock on, as a PC's BIOS sets it), Ctrl+F10
// (named beside the screen) gives the keys back to the page, from where Tab
// moves on and no key reaches the PC, a click on the screen gives them back,
// and Alt+Enter switches the full screen without reaching the PC. The count
// the game was given shows that no other key reached it.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { goto, openSite, press } from "./support/page.mjs";
import { editions, theCountWas } from "./support/player.mjs";

const focused = (page) =>
  page.evaluate(() => document.activeElement?.id || document.activeElement?.className);

describe("the page's keys", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  for (const edition of editions) {
    it(`${edition.name}: the keypad types the count, Ctrl+F10 lets the keys go, Alt+Enter is the full screen`, async () => {
      const { page, server } = s;
      await goto(page, server.origin, `?game=demo${edition.query}`);
      await edition.atThePrompt(page);
      assert.match(await page.textContent("#keys-note"), /Ctrl\+F10 gives them back to the page/);
      await press(page, "Numpad4", "Numpad2");
      await edition.replyShows(page, "42");

      await press(page, "Alt+Enter");
      await page.waitForFunction(() => document.fullscreenElement?.id === "run");
      await press(page, "Alt+Enter");
      await page.waitForFunction(() => document.fullscreenElement === null);

      const screen = await focused(page);
      await press(page, "Control+F10");
      assert.equal(await focused(page), "fullscreen");
      // Tab goes on through the page's controls; keys typed there are theirs.
      await press(page, "Tab");
      assert.equal(await focused(page), "key");
      await press(page, "Digit7", "Escape", "Tab");
      assert.notEqual(await focused(page), screen);

      await page.click(edition.query ? "#screen" : ".text-screen");
      assert.equal(await focused(page), screen);
      await press(page, "Enter");
      await edition.atTheKeyGate(page);
      await press(page, "Space");
      await theCountWas(page, 42);
    });
  }
});
