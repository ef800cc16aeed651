// The screen as the window gives it room, at 1366x768 and at 1920x1080, in
// both editions: nothing scrolled (the header, the screen, the key buttons
// and the status line in view once the run has the focus), and the picture
// sharp: the engine's 720x400 at a whole number of pixels to each of its
// pixels, every one of them shown as a square of that many (the page's
// screenshot against the engine's own frame), the largest that fits; the
// native text page in cells of whole pixels, the largest that fit.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { goto, openSite } from "./support/page.mjs";
import { editions } from "./support/player.mjs";

const sizes = [
  { width: 1366, height: 768, scale: 1 },
  { width: 1920, height: 1080, scale: 2 },
];

// What must be in view, as boxes of the window.
async function inView(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const b = element.getBoundingClientRect();
      return { top: b.top, bottom: b.bottom, left: b.left, right: b.right };
    };
    const screen = [...document.querySelectorAll("#screen, .text-screen")].find(
      (e) => e.getClientRects().length,
    );
    return {
      scrollY: window.scrollY,
      width: document.documentElement.clientWidth,
      height: window.innerHeight,
      boxes: {
        header: box(document.querySelector("header h1")),
        screen: box(screen),
        fullscreen: box(document.getElementById("fullscreen")),
        keys: box(document.querySelector("button.key:last-of-type")),
        status: box(document.getElementById("status")),
      },
    };
  });
}

// The screenshot of the canvas, the engine held, against its frame scaled
// by `scale`: the pixels that differ. A frame already on its way when the
// engine was held may come between the screenshot and the comparison: both
// are made again then.
async function unevenPixels(page, scale) {
  await page.evaluate(() => window.vballsWeb.run.ci.pause());
  try {
    const box = await page.locator("#screen").boundingBox();
    for (;;) {
      const before = await page.evaluate(() => window.vballsWeb.screen.frames);
      const shot = await page.screenshot({ clip: box });
      const found = await page.evaluate(
        async ({ png, scale, before }) => {
          // From a blob, not an <img>: the page's policy lets no data: image in.
          const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
          const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
          const canvas = new OffscreenCanvas(image.width, image.height);
          const context = canvas.getContext("2d");
          context.drawImage(image, 0, 0);
          const shown = context.getImageData(0, 0, image.width, image.height).data;
          if (window.vballsWeb.screen.frames !== before) return null;
          const frame = window.vballsWeb.screen.image;
          let differing = 0;
          for (let y = 0; y < image.height; ++y) {
            for (let x = 0; x < image.width; ++x) {
              const at = (y * image.width + x) * 4;
              const from = (Math.floor(y / scale) * frame.width + Math.floor(x / scale)) * 4;
              for (let c = 0; c < 3; ++c)
                if (shown[at + c] !== frame.data[from + c]) differing += 1;
            }
          }
          return { differing, width: image.width, height: image.height };
        },
        { png: shot.toString("base64"), scale, before },
      );
      if (found) return found;
    }
  } finally {
    await page.evaluate(() => window.vballsWeb.run.ci.resume());
  }
}

describe("the screen in the window", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  for (const size of sizes) {
    for (const edition of editions) {
      it(`${edition.name} at ${size.width}x${size.height}: in view, sharp and as large as fits`, async () => {
        const { page, server } = s;
        await page.setViewportSize({ width: size.width, height: size.height });
        await goto(page, server.origin, `?game=demo${edition.query}`);
        await edition.atThePrompt(page);
        // The fit follows the page's layout, a frame later.
        await page.evaluate(
          () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
        );
        const view = await inView(page);
        assert.equal(view.scrollY, 0, "the page scrolled");
        for (const [name, b] of Object.entries(view.boxes)) {
          assert.ok(
            b.top >= 0 && b.bottom <= view.height && b.left >= 0 && b.right <= view.width,
            `${name} is out of view: ${JSON.stringify(b)} in ${view.width}x${view.height}`,
          );
        }
        // Below the screen, what must be in view under it; above, its top.
        const room =
          view.height -
          view.boxes.screen.top -
          (view.boxes.status.bottom - view.boxes.screen.bottom);
        if (edition.query) {
          const shown = await page.evaluate(() => {
            const c = document.getElementById("screen");
            return {
              width: c.getBoundingClientRect().width,
              height: c.getBoundingClientRect().height,
              picture: [c.width, c.height],
            };
          });
          assert.deepEqual(shown.picture, [720, 400]);
          assert.deepEqual([shown.width, shown.height], [720 * size.scale, 400 * size.scale]);
          assert.ok(
            400 * (size.scale + 1) > room || 720 * (size.scale + 1) > view.width,
            "a larger scale fits",
          );
          const uneven = await unevenPixels(page, size.scale);
          assert.deepEqual(uneven, {
            differing: 0,
            width: 720 * size.scale,
            height: 400 * size.scale,
          });
        } else {
          const text = await page.evaluate(() => {
            const screen = document.querySelector(".text-screen");
            const row = screen.querySelector(".text-row");
            const range = document.createRange();
            range.selectNodeContents(row);
            const line = range.getBoundingClientRect();
            const advance = parseFloat(getComputedStyle(screen).fontSize);
            return {
              left: line.left,
              width: line.width,
              rowHeight: row.getBoundingClientRect().height,
              rowTop: row.getBoundingClientRect().top,
              fontSize: advance,
              cell: screen.dataset.cell,
            };
          });
          const cell = text.width / 80;
          assert.ok(Math.abs(cell - Math.round(cell)) < 0.01, `cells ${cell} px wide`);
          assert.ok(Number.isInteger(text.rowHeight), `rows ${text.rowHeight} px tall`);
          assert.ok(
            Number.isInteger(text.left) && Number.isInteger(text.rowTop),
            `cells from ${text.left},${text.rowTop}`,
          );
          // One pixel more a cell, and the page would not fit.
          const wider = Math.round(cell) + 1;
          const taller = Math.round((wider / Math.round(cell)) * text.rowHeight);
          assert.ok(
            80 * wider + 8 > view.width - 16 || 25 * taller + 8 > room - 8,
            `cells of ${wider} px would fit: ${JSON.stringify(text)} in ${view.width}x${room}`,
          );
        }
      });
    }
  }
});
