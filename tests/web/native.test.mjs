// The native edition (index.html?edition=native): vballs itself compiled to
// WebAssembly, drawn as text, with the game alone in the engine. The whole
// road with the demo game and with a player's folder, its screens cell for
// cell against the POSIX build's, the keys, the worklet's samples against
// the ideal PIT timeline, and the folder after a reload in the middle of a
// run.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import {
  demoFiles,
  fileNamed,
  goto,
  listing,
  openSite,
  playersFiles,
  press,
  readStoredDirectory,
  runResult,
  storeDirectory,
  type,
  waitRunning,
  waitState,
} from "./support/page.mjs";
import {
  cells,
  kKeyGate,
  kPrompt,
  playTheShow,
  renderedTimeline,
  rowText,
  soundOnTheTimeline,
  startRedirectedRun,
  waitForRow,
} from "./support/native.mjs";

const text = (file) => file.bytes.toString("latin1");
const kWorkingFiles = ["USER.TMP", "USER.BAK", "PARAM.BAK"];

async function toThePrompt(page) {
  await waitRunning(page);
  await waitForRow(page, 12, kPrompt);
}

describe("the native edition", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  for (const [what, files, name] of [
    ["the demo game", demoFiles(), "vballs-demo"],
    ["a player's folder", playersFiles(), "players-case"],
  ]) {
    it(`plays the whole road with ${what}, the game in DOSBox-X, and puts every file back`, async () => {
      const { page, server } = s;
      if (name === "vballs-demo") {
        await goto(page, server.origin, "?game=demo&edition=native");
      } else {
        await goto(page, server.origin);
        await storeDirectory(page, name, files);
        await goto(page, server.origin, `?game=stored:${name}&edition=native`);
      }
      await toThePrompt(page);
      await type(page, "300");
      await press(page, "Enter");
      await waitForRow(page, 17, /Press <enter> to continue/);
      await press(page, "Enter");
      await waitForRow(page, 17, /^$/);
      await waitForRow(page, 12, kPrompt);
      await type(page, "42");
      await press(page, "Enter");
      await waitForRow(page, 14, kKeyGate);
      await press(page, "Space");
      const { state, error } = await waitState(page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");

      const result = await runResult(page);
      const report = fileNamed(result.after, "RESULT.TXT");
      assert.ok(report, `the game left no RESULT.TXT: ${listing(result.after)}`);
      assert.match(text(report), /NUMBALLS line read: NUMBALLS = 42\r\n/);
      assert.match(text(report), /SCORE1\.DAT: write refused \(DOS error 5\)/);
      assert.match(text(report), /Refused writes: 2\r\n/);
      for (const n of kWorkingFiles) assert.equal(fileNamed(result.after, n), null, `${n} left`);

      const written = await readStoredDirectory(page, name);
      assert.deepEqual(
        written.map((f) => f.name),
        files
          .map((f) => f.name)
          .concat("RESULT.TXT")
          .sort(),
      );
      for (const file of files)
        assert.deepEqual(written.find((f) => f.name === file.name).bytes, file.bytes, file.name);
      // The engine's picture showed only while the game ran.
      assert.equal(await page.isVisible("#screen"), false);
      // The engine's exit, once the game has ended, is no error of the page.
      assert.deepEqual(s.problems, []);
    });
  }

  // The POSIX build's screen for the same redirected input
  // (vballs_posix_screen), every glyph and attribute, blinking included;
  // of a space only the background counts, as the terminal is sent only
  // that.
  for (const c of [
    { name: "the title and the prompt", keys: "" },
    { name: "the refusal screen", keys: "300\r" },
    { name: "the blinking key gate", keys: "42\r" },
    { name: "the function-key line (Ctrl+T)", keys: "\x14" },
  ]) {
    it(`draws ${c.name} as the POSIX build does, cell for cell`, async () => {
      const { page, server } = s;
      await goto(page, server.origin, "?edition=native");
      await storeDirectory(page, "screen-case", demoFiles());
      await startRedirectedRun(page, "screen-case", c.keys);
      const { state, error } = await waitState(page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");
      const mine = await cells(page);
      const posix = JSON.parse(
        execFileSync(
          process.env.VBALLS_POSIX_SCREEN,
          [c.keys.replace(/\r/g, "\\r").replace(/\x14/g, "\\x14")],
          { encoding: "utf8" },
        ),
      );
      const differing = [];
      for (let i = 0; i < 2000; ++i) {
        const [code, attr] = mine.cells[i];
        const [posixCode, posixAttr] = posix.cells[i];
        const shown = code === 0x20 ? 0xf0 : 0xff;
        if (code !== posixCode || (attr & shown) !== (posixAttr & shown)) {
          differing.push(
            `row ${Math.floor(i / 80) + 1} column ${(i % 80) + 1}: page ${code}/${attr.toString(16)}, ` +
              `POSIX ${posixCode}/${posixAttr.toString(16)}`,
          );
        }
      }
      assert.deepEqual(differing, []);
      assert.deepEqual(mine.cursor, posix.cursor);
    });
  }
});

describe("the native edition's keys", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  async function atThePrompt() {
    const { page, server } = s;
    await goto(page, server.origin);
    await storeDirectory(page, "keys-case", demoFiles());
    await goto(page, server.origin, "?game=stored:keys-case&edition=native");
    await toThePrompt(page);
  }

  async function hitAnyKey(row) {
    await waitForRow(s.page, row, /^Hit any key to return to system$/);
    // The buffer is emptied a moment after the line shows: a key is pressed
    // until one ends the run.
    for (let tries = 0; tries < 60; ++tries) {
      await press(s.page, "Space");
      try {
        await waitState(s.page, ["done", "failed"], 500);
        break;
      } catch {}
    }
    return waitState(s.page, ["done", "failed"]);
  }

  it("Ctrl+Break at the prompt breaks right after the typed text; the folder is untouched", async () => {
    await atThePrompt();
    await type(s.page, "12");
    await waitForRow(s.page, 12, /\? 12$/);
    await press(s.page, "Control+Pause");
    await waitForRow(s.page, 12, /\? 12\*Break\*$/);
    assert.equal((await hitAnyKey(13)).state, "done");
    const written = await readStoredDirectory(s.page, "keys-case");
    for (const file of demoFiles())
      assert.deepEqual(written.find((f) => f.name === file.name).bytes, file.bytes);
  });

  it("Pause holds until a key, which is swallowed; Ins does not end it", async () => {
    await atThePrompt();
    await type(s.page, "1");
    await waitForRow(s.page, 12, /\? 1$/);
    await press(s.page, "Pause", "Insert");
    await type(s.page, "23");
    await waitForRow(s.page, 12, /\? 13$/);
    await press(s.page, "Control+Pause");
    await waitForRow(s.page, 12, /\? 13\*Break\*$/);
    await hitAnyKey(13);
  });

  it("the line editor's keys edit the reply that goes into the settings file", async () => {
    await atThePrompt();
    await type(s.page, "ab12");
    await press(s.page, "Home", "Delete", "Insert");
    await type(s.page, "c");
    await press(s.page, "End");
    await type(s.page, " de fg");
    await press(
      s.page,
      "Control+ArrowLeft",
      "Control+ArrowLeft",
      "Delete",
      "Control+ArrowRight",
      "Control+End",
    );
    await type(s.page, "z");
    await press(s.page, "Enter");
    await waitForRow(s.page, 14, kKeyGate);
    assert.equal(await rowText(s.page, 12), `${" ".repeat(36)}? cb12 e z`);
    await press(s.page, "Control+Pause");
    await hitAnyKey(16);
    const result = await runResult(s.page);
    assert.match(text(fileNamed(result.after, "USER.TXT")), /\r\nNUMBALLS = cb12 e z\r\n\r\n\r\n$/);
  });

  it("keys typed ahead during the show wait in the buffer: the key gate opens at once and the game runs", async () => {
    await atThePrompt();
    // Enter and a space at once: the space is typed while the show plays.
    await s.page.keyboard.type("42");
    await s.page.keyboard.press("Enter");
    await s.page.keyboard.press("Space");
    const { state, error } = await waitState(s.page, ["done", "failed"]);
    assert.equal(state, "done", error ?? "");
    const report = fileNamed((await runResult(s.page)).after, "RESULT.TXT");
    assert.match(text(report), /NUMBALLS = 42/);
  });

  it("Ctrl+T from the page's button shows the function-key line", async () => {
    await atThePrompt();
    await s.page.click("button.key >> text=Ctrl+T");
    await waitForRow(s.page, 25, /^1 +\S/);
    await press(s.page, "Control+Pause");
    await hitAnyKey(13);
  });
});

describe("the native edition's speaker", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  // Each tone from silence begins, and each tone into silence ends, in the
  // sample where its period boundary lies on the worklet's timeline (the
  // show's pauses included); the burst is one unbroken tone of 165 periods.
  it("renders the burst and the show on their PIT period boundaries, to the sample", async () => {
    const { page, server } = s;
    await goto(page, server.origin, "?game=demo&edition=native&record");
    await toThePrompt(page);
    await playTheShow(page);
    const got = await renderedTimeline(page);
    assert.equal(got.report.late, 0, "tones came to the worklet after their start");
    const { unitsPerSample: ups, unitsPerPeriod: upp } = got.report;
    const { rendered: stretches, queued: sounding } = soundOnTheTimeline(got);
    assert.ok(stretches.length > 0, "nothing was rendered");
    assert.equal(sounding[0].end - sounding[0].start, 165, "the burst is one tone of 165 periods");
    assert.equal(
      stretches.length,
      sounding.length,
      `${stretches.length} stretches of sound for ${sounding.length}`,
    );
    for (let i = 0; i < sounding.length; ++i) {
      // The sample that holds the boundary, and the last one before the end.
      const start = sounding[i].start * upp;
      const end = sounding[i].end * upp;
      assert.ok(
        stretches[i].start <= start && start < stretches[i].start + ups,
        `sound ${i} begins ${(stretches[i].start - start) / ups} samples off its boundary`,
      );
      assert.ok(
        stretches[i].end < end && end <= stretches[i].end + ups,
        `sound ${i} ends ${(stretches[i].end - end) / ups} samples off its boundary`,
      );
    }
  });
});

describe("the native edition, reloaded in the middle of a run", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  it("leaves the player's folder as it was", async () => {
    const { page, server } = s;
    await goto(page, server.origin);
    await storeDirectory(page, "reload-case", playersFiles());
    const before = await readStoredDirectory(page, "reload-case");
    await goto(page, server.origin, "?game=stored:reload-case&edition=native");
    await toThePrompt(page);
    await type(page, "42");
    await press(page, "Enter");
    // By now the folder in memory has been rewritten and renamed.
    await waitForRow(page, 14, kKeyGate);
    await page.reload();
    await page.waitForFunction(() => window.vballsWeb !== undefined);
    assert.deepEqual(await readStoredDirectory(page, "reload-case"), before);
  });
});

describe("the native edition, its engine stopping in the middle of the game", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  // Held (the library's ci.pause(), after which it sends neither frames nor
  // sound, as a stalled engine does) once the game runs.
  it("says so, offers to start again, and leaves the player's folder as it was", async () => {
    const { page, server } = s;
    await goto(page, server.origin);
    await storeDirectory(page, "stop-case", playersFiles());
    const before = await readStoredDirectory(page, "stop-case");
    await goto(page, server.origin, "?game=stored:stop-case&edition=native");
    await toThePrompt(page);
    await type(page, "42");
    await press(page, "Enter");
    await waitForRow(page, 14, kKeyGate);
    await press(page, "Space");
    await page.waitForFunction(() => window.vballsWeb.run.engine.marks.gameStarted !== undefined);
    await page.evaluate(() => window.vballsWeb.run.engine.ci.pause());
    await page.waitForSelector("#stopped", { state: "visible" });
    const text = await page.textContent("#stopped-text");
    assert.match(text, /stopped: it has sent no picture and no sound for 1\d seconds\./);
    assert.match(text, /Nothing in stop-case was changed/);
    assert.equal((await waitState(page, "failed", 1000)).state, "failed");
    assert.deepEqual(await readStoredDirectory(page, "stop-case"), before);
  });
});
