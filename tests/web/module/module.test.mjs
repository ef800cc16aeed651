// vballs.wasm, the page's edition, run in node on stand-ins for the page's
// parts: the whole road with its screens, tones, settings file and ten
// commands, and the PC key table the module gives the page.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { Note } from "../../../web/native/keyboard-buffer.js";
import { rowText, standInMachine, typeAt } from "./stand-ins.mjs";

const lines = Array.from({ length: 90 }, (_, i) => (i === 4 ? "NUMBALLS = 7" : `LINE ${i + 1}`));
const userTxt = new TextEncoder().encode(lines.map((l) => `${l}\r\n`).join(""));
const game = [
  { name: "user.txt", bytes: userTxt },
  { name: "param.dat", bytes: new Uint8Array([1, 2, 3]) },
  { name: "score1.dat", bytes: new Uint8Array([9]) },
];

const kRoad = [
  "rename user.txt user.bak",
  "rename user.tmp user.txt",
  "rename param.dat param.bak",
  "attrib +r score*.dat",
  "loadhigh vortano.exe",
  "attrib -r score*.dat",
  "erase user.txt",
  "rename user.bak user.txt",
  "erase param.dat",
  "rename param.bak param.dat",
];

describe("vballs.wasm on the page's parts, stood in for", () => {
  it("plays the whole road: beeps, title, prompt, the settings file, the show, the key gate, ten commands", async () => {
    const m = await standInMachine(game);
    let titleAt = null;
    m.screen.onChange = () => {
      if (titleAt === null && rowText(m.screen, 12).endsWith("?")) titleAt = m.clock.now();
    };
    typeAt(m.clock, m.keyboard, 2, "42\r");
    let gate = null;
    m.clock.at(5, () => {
      gate = { text: rowText(m.screen, 14), attrs: m.screen.rowAttrs(14) };
      m.keyboard.press(0x20, 0);
    });
    const code = await m.machine.run();
    assert.equal(code, 0);

    // The opening beeps: five 2000 Hz tones of 33 periods, one after another.
    const sounds = m.speaker.events.filter((e) => e.kind === "sound");
    const burst = sounds.slice(0, 5);
    assert.deepEqual(
      burst.map((t) => [t.divisor, t.periods]),
      Array(5).fill([596, 33]),
    );
    for (let i = 1; i < 5; ++i) assert.equal(burst[i].start, burst[i - 1].start + 33);
    // The title comes when the fifth request has returned, 98 periods into
    // the burst.
    assert.ok(titleAt !== null, "the prompt never showed");
    const titlePeriod = Math.floor(titleAt / 2048);
    assert.ok(
      titlePeriod - burst[0].start >= 97 && titlePeriod - burst[0].start <= 99,
      `the title at period ${titlePeriod - burst[0].start} of the burst`,
    );

    // The show: 450 tones of one period each after the count.
    const show = sounds.slice(5);
    assert.equal(show.length, 450 - (450 % 1), `${show.length} tones in the show`);
    for (let i = 1; i < show.length; ++i)
      assert.equal(show[i].start, show[i - 1].start + show[i - 1].periods);

    assert.match(gate.text, /Press any key to go CRACK some glass!/);
    assert.equal(gate.attrs[30], 0x8e, "the key gate blinks yellow on black");

    assert.deepEqual(
      m.interpreter.runs.map((r) => r.line),
      kRoad,
    );
    assert.ok(m.interpreter.runs.every((r) => r.interpreter === "\\COMMAND.COM"));
    const tmp = new TextDecoder().decode(m.folder.find("user.tmp").bytes);
    const kept = lines.slice(0, 88).filter((l) => !l.startsWith("NUMBALLS = "));
    assert.equal(tmp, [...kept, "NUMBALLS = 42", "", ""].map((l) => `${l}\r\n`).join(""));
    assert.ok(m.clock.waits > 100, `only ${m.clock.waits} waits suspended the module`);
  });

  it("ends with the break report on Ctrl+Break at the prompt, the files untouched", async () => {
    const m = await standInMachine(game);
    typeAt(m.clock, m.keyboard, 2, "12");
    m.clock.at(3, () => m.keyboard.note(Note.ctrlBreak));
    m.clock.at(4, () => m.keyboard.press(0x20, 0));
    assert.equal(await m.machine.run(), 0);
    assert.match(rowText(m.screen, 12), /\? 12\*Break\*$/);
    assert.equal(rowText(m.screen, 13), "Hit any key to return to system");
    assert.deepEqual(m.interpreter.runs, []);
    assert.equal(m.folder.find("user.tmp"), null);
  });

  it("names a missing settings file in its error report", async () => {
    const m = await standInMachine(game.filter((f) => f.name !== "user.txt"));
    typeAt(m.clock, m.keyboard, 2, "42\r");
    m.clock.at(4, () => m.keyboard.press(0x20, 0));
    assert.equal(await m.machine.run(), 0);
    const screen = Array.from({ length: 25 }, (_, r) => rowText(m.screen, r + 1)).join("\n");
    assert.match(
      screen,
      /File not found in line 1 of module VBALLS {3}at address [0-9A-F]{4}:[0-9A-F]{4}/,
    );
  });

  it("gives the page the PC's keys: Ctrl+C is code 3, Ctrl+Left an extended key, Pause a note", async () => {
    const { machine } = await standInMachine(game);
    const kCharacter = 0;
    const kLeft = 14;
    const kPause = 24;
    const kCtrl = 2;
    assert.deepEqual(machine.pcKey(kCharacter, "c".charCodeAt(0), 0, kCtrl), {
      key: [3, 0],
      note: 0,
    });
    assert.deepEqual(machine.pcKey(kLeft, 0, 0, kCtrl), { key: [0, 0x73], note: 0 });
    assert.deepEqual(machine.pcKey(kPause, 0, 0, 0), { key: null, note: Note.pause });
    assert.deepEqual(machine.pcKey(kPause, 0, 0, kCtrl), { key: null, note: Note.ctrlBreak });
    const page = machine.codePage();
    assert.equal(page[2], "\u263b");
    assert.equal(page[0x9d], "\u00a5");
  });
});
