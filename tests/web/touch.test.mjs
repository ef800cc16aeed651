// A phone (390 px wide, touch, no keyboard): the page shows its row of the
// PC's keys, and a count typed on it, with Enter and the key for the key
// gate, reaches the game, in both editions.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { goto, openSite } from "./support/page.mjs";
import { editions, theCountWas } from "./support/player.mjs";

const phone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
};

const tap = (page, codes) => page.tap(`#touch-keys button[data-keys="${codes}"]`);

describe("the keys on the screen of a phone", () => {
  let s;
  before(async () => {
    s = await openSite(phone);
  });
  after(async () => s?.close());

  for (const edition of editions) {
    it(`${edition.name}: a count typed on the page's keys`, async () => {
      const { page, server } = s;
      await goto(page, server.origin, `?game=demo${edition.query}`);
      await edition.atThePrompt(page);
      assert.ok(await page.isVisible("#touch-keys"), "no key row");
      for (const code of ["Digit4", "Digit9", "Backspace", "Digit2"]) await tap(page, code);
      await edition.replyShows(page, "42");
      await tap(page, "Enter");
      await edition.atTheKeyGate(page);
      await tap(page, "Space");
      await theCountWas(page, 42);
    });
  }
});
