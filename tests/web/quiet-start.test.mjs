// The screen shows what DOS shows: nothing of the engine's own before the
// DOS program, neither DOSBox-X's BIOS screen (640x480, its name and web
// addresses) and banner nor DOSBox's welcome box (white on blue). Every
// frame the page draws on the canvas is looked at: the first is blank but
// for the cursor, none is 640x480, and none before the prompt has the
// banners' blue. Also for the native edition's game in the engine, whose
// batch file's ATTRIB +R writes nothing, as DOS's does.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { colour, goto, openSite, press, waitForCell, waitState } from "./support/page.mjs";
import { kKeyGate, kPrompt, waitForRow } from "./support/native.mjs";

// Before the page's scripts: each frame drawn on a canvas, as what it shows.
function recordFrames() {
  window.framesDrawn = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    const cell = image.width / 80;
    let litOutsideTheCursor = 0;
    let blue = 0;
    const litRows = new Set();
    for (let at = 0, i = 0; at < image.data.length; at += 4, ++i) {
      const [r, g, b] = [image.data[at], image.data[at + 1], image.data[at + 2]];
      const y = Math.floor(i / image.width);
      if ((r | g | b) !== 0) litRows.add(Math.floor(y / 16) + 1);
      if ((r | g | b) !== 0 && (i % image.width >= cell || y >= 16)) litOutsideTheCursor += 1;
      if (r === 0 && g === 0 && b === 170) blue += 1;
    }
    window.framesDrawn.push({
      width: image.width,
      height: image.height,
      litOutsideTheCursor,
      blue,
      litRows: [...litRows].sort((a, b) => a - b),
    });
  };
}

const framesDrawn = (page) => page.evaluate(() => window.framesDrawn);

function assertNothingOfTheEngine(frames) {
  assert.ok(frames.length > 0, "no frame drawn");
  assert.equal(
    frames[0].litOutsideTheCursor,
    0,
    `the first frame drawn is not blank: ${JSON.stringify(frames[0])}`,
  );
  assert.deepEqual(
    frames.filter((f) => (f.width !== 720 && f.width !== 640) || f.height !== 400),
    [],
  );
  assert.deepEqual(
    frames.filter((f) => f.blue > 0),
    [],
  );
}

describe("the engine's start, unseen", () => {
  let s;
  before(async () => {
    s = await openSite();
    await s.browser.context.addInitScript(recordFrames);
  });
  after(async () => s?.close());

  for (const backend of ["dosbox-x", "dosbox"]) {
    it(`VBALLS.COM on ${backend}: the first thing drawn is DOS's blank screen, then the title`, async () => {
      const { page, server } = s;
      await goto(page, server.origin, `?game=demo&edition=dos&backend=${backend}`);
      await waitForCell(page, 12, 37, colour.green);
      assertNothingOfTheEngine(await framesDrawn(page));
    });
  }

  it("the native edition's game in DOSBox-X: its first frame drawn is blank, and ATTRIB +R writes nothing", async () => {
    const { page, server } = s;
    await goto(page, server.origin, "?game=demo");
    // The game's screen is looked at as the engine left it: the run reads
    // the files back only once the game's last line of report (row 7) is
    // drawn, for the engine may end the run before it has sent that frame.
    await page.evaluate(async () => {
      const { EngineGame } = await import("./native/engine-game.js");
      const readBack = EngineGame.prototype.readBack;
      EngineGame.prototype.readBack = async function (...args) {
        while (!window.framesDrawn.some((f) => f.litRows.includes(7)))
          await new Promise((r) => setTimeout(r, 20));
        return readBack.apply(this, args);
      };
    });
    await waitForRow(page, 12, kPrompt);
    await press(page, "Digit4", "Digit2", "Enter");
    await waitForRow(page, 14, kKeyGate);
    await press(page, "Space");
    const { state, error } = await waitState(page, ["done", "failed"]);
    assert.equal(state, "done", error ?? "");
    const frames = await framesDrawn(page);
    assertNothingOfTheEngine(frames);
    // The game's seven lines of report from the top, and at most the
    // engine's prompt under them: the read-only bits were set without a
    // line of DOSBox-X's ATTRIB listing, which would have put them lower.
    const rows = frames.at(-1).litRows;
    assert.deepEqual(rows.slice(0, 7), [1, 2, 3, 4, 5, 6, 7]);
    assert.ok(
      rows.every((row) => row <= 8),
      `rows ${rows} lit`,
    );
  });
});
