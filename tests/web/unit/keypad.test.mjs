// The keypad's keys by the PC's own NumLock, whatever the browser reports
// for them (a browser with its NumLock off gives "ArrowLeft" for the 4):
// digits with NumLock on, the cursor keys with it off, Shift turning it
// round for the key, as on the PC.

import assert from "node:assert/strict";
import { it } from "node:test";
import { keyPress } from "../../../web/native/page-keyboard.js";

const keypadCharacter = 1;
const Named = { left: 14, insert: 6, del: 7, end: 9 };

const cases = [
  {
    event: { code: "Numpad4", key: "ArrowLeft" },
    numLock: true,
    press: { named: keypadCharacter, character: 0x34 },
  },
  {
    event: { code: "Numpad4", key: "4" },
    numLock: true,
    press: { named: keypadCharacter, character: 0x34 },
  },
  {
    event: { code: "Numpad4", key: "4" },
    numLock: false,
    press: { named: Named.left, character: 0 },
  },
  {
    event: { code: "Numpad4", key: "ArrowLeft", shiftKey: true },
    numLock: true,
    press: { named: Named.left, character: 0 },
  },
  {
    event: { code: "Numpad1", key: "End", shiftKey: true },
    numLock: false,
    press: { named: keypadCharacter, character: 0x31 },
  },
  {
    event: { code: "Numpad0", key: "Insert" },
    numLock: false,
    press: { named: Named.insert, character: 0 },
  },
  {
    event: { code: "NumpadDecimal", key: "Delete" },
    numLock: true,
    press: { named: keypadCharacter, character: 0x2e },
  },
  {
    event: { code: "NumpadDecimal", key: "." },
    numLock: false,
    press: { named: Named.del, character: 0 },
  },
  // Without the PC's state (the page's buttons), as the browser gives it.
  {
    event: { code: "Numpad1", key: "End" },
    numLock: null,
    press: { named: Named.end, character: 0 },
  },
];

it("the keypad's keys follow the PC's NumLock", () => {
  for (const c of cases) {
    const got = keyPress(c.event, c.numLock);
    assert.deepEqual({ named: got.named, character: got.character }, c.press, JSON.stringify(c));
  }
});
