// The screen's size for the room the window gives it: a whole number of
// device pixels to each of the picture's pixels, and text cells of whole
// device pixels, the largest that fit.

import assert from "node:assert/strict";
import { it } from "node:test";
import { wholeCell, wholeScale } from "../../../web/src/picture-fit.js";

const scales = [
  // DOSBox-X's 720x400 below a page at 1366x768: no room for twice.
  { picture: [720, 400], room: [1350, 520], ratio: 1, scale: 1 },
  // At 1920x1080: twice; three times would be 2160 wide.
  { picture: [720, 400], room: [1904, 900], ratio: 1, scale: 2 },
  // The height decides.
  { picture: [640, 400], room: [1904, 790], ratio: 1, scale: 1 },
  // A display of 2 pixels to a CSS pixel has twice the pixels to share out.
  { picture: [720, 400], room: [1350, 520], ratio: 2, scale: 2 },
  // At 1.25 to a CSS pixel, 1.625 would fit: 1 is the largest whole number.
  { picture: [720, 400], room: [1350, 520], ratio: 1.25, scale: 1 },
  // A window too small for the picture still shows it, at 1.
  { picture: [720, 400], room: [374, 700], ratio: 1, scale: 1 },
];

it("the picture's scale is the largest whole number of device pixels that fits", () => {
  for (const c of scales) {
    const got = wholeScale(
      { width: c.picture[0], height: c.picture[1] },
      { width: c.room[0], height: c.room[1] },
      c.ratio,
    );
    assert.equal(got, c.scale, JSON.stringify(c));
  }
});

const kAdvance = 0.602; // DejaVu Sans Mono's advance, of its size

it("the text page's cells are whole device pixels, the largest whose 80x25 fit", () => {
  for (const [room, ratio] of [
    [[1350, 520], 1],
    [[1904, 820], 1],
    [[374, 600], 3],
    [[1350, 520], 1.25],
  ]) {
    const cell = wholeCell(kAdvance, { width: room[0], height: room[1] }, ratio);
    assert.ok(Number.isInteger(cell.width) && Number.isInteger(cell.height), JSON.stringify(cell));
    assert.ok(
      80 * cell.width <= room[0] * ratio && 25 * cell.height <= room[1] * ratio,
      JSON.stringify({ room, cell }),
    );
    const wider = wholeCell(
      kAdvance,
      { width: room[0] + 80 / ratio, height: room[1] + 100 / ratio },
      ratio,
    );
    assert.ok(wider.width > cell.width, "more room gives larger cells");
    const next = cell.width + 1;
    assert.ok(
      80 * next > room[0] * ratio || 25 * Math.round((next / kAdvance) * 1.25) > room[1] * ratio,
      `a cell of ${next} would fit ${room}`,
    );
  }
});
