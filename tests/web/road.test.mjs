// The whole road in the page with the demo game, on each engine: a refused
// count, the title again, an accepted one, the sound show, the key gate, the
// game, the files back. The game's own report (RESULT.TXT) says what it saw:
// the count, and whether its writes of the score files were refused.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  colour,
  demoFiles,
  fileNamed,
  goto,
  listing,
  openSite,
  press,
  readStoredDirectory,
  runResult,
  type,
  waitForCell,
  waitForCellGone,
  waitRunning,
  waitState,
} from "./support/page.mjs";

const kWorkingFiles = ["USER.TMP", "USER.BAK", "PARAM.BAK"];
const text = (file) => file.bytes.toString("latin1");

async function playTheRoad(page) {
  await waitRunning(page);
  await waitForCell(page, 12, 37, colour.green); // the prompt's "?"
  await type(page, "300");
  await press(page, "Enter");
  await waitForCell(page, 17, 27, colour.cyan); // "Press <enter> to continue..."
  await press(page, "Enter");
  // The title screen again: the refusal's rows cleared, the prompt waiting.
  await waitForCellGone(page, 17, 27, colour.cyan);
  await waitForCell(page, 12, 37, colour.green);
  await type(page, "42");
  await press(page, "Enter");
  await waitForCell(page, 14, 23, colour.yellow); // the key gate, blinking
  await press(page, "Space");
  return waitState(page, ["done", "failed"]);
}

for (const [backend, protects] of [
  ["dosbox-x", true],
  ["dosbox", false],
]) {
  describe(`the whole road on ${backend}`, () => {
    let s;
    before(async () => {
      s = await openSite();
    });
    after(async () => s?.close());

    it("plays, and puts every file back under its own name", async () => {
      const { page } = s;
      await goto(page, s.server.origin, `?game=demo&edition=dos&backend=${backend}`);
      const notice = await page.textContent("#protection");
      if (protects) assert.match(notice, /write-protects the score files/);
      else assert.match(notice, /NOT write-protected/);

      const { state, error } = await playTheRoad(page);
      assert.equal(state, "done", error ?? "");
      const result = await runResult(page);
      const report = fileNamed(result.after, "RESULT.TXT");
      assert.ok(report, `the game left no RESULT.TXT: ${listing(result.after)}`);
      assert.match(text(report), /NUMBALLS line read: NUMBALLS = 42\r\n/);
      if (protects) {
        assert.match(text(report), /SCORE1\.DAT: write refused \(DOS error 5\)/);
        assert.match(text(report), /SCORE2\.DAT: write refused \(DOS error 5\)/);
        assert.match(text(report), /Refused writes: 2\r\n/);
      } else {
        assert.match(text(report), /SCORE1\.DAT: written/);
        assert.match(text(report), /Refused writes: 0\r\n/);
      }

      // In the engine: every file of the demo game as it was (DOS's names are
      // upper case after a rename), no working file.
      const demo = demoFiles();
      for (const file of demo) {
        const back = fileNamed(result.after, file.name);
        assert.ok(back, `${file.name} is gone from the engine: ${listing(result.after)}`);
        if (protects || !/^score/.test(file.name))
          assert.deepEqual(back.bytes, file.bytes, file.name);
      }
      for (const name of kWorkingFiles)
        assert.equal(fileNamed(result.after, name), null, `${name} left`);

      // In the written-back directory: the same, by exact name and case, and
      // the game's report under the name DOS gave it.
      const written = await readStoredDirectory(page, "vballs-demo");
      const expected = demo
        .map((f) => f.name)
        .concat("RESULT.TXT")
        .sort();
      assert.deepEqual(
        written.map((f) => f.name),
        expected,
      );
      for (const file of demo) {
        const back = written.find((f) => f.name === file.name);
        if (protects || !/^score/.test(file.name))
          assert.deepEqual(back.bytes, file.bytes, file.name);
        else
          assert.notDeepEqual(
            back.bytes,
            file.bytes,
            `${file.name}: the game's write is not there`,
          );
      }
      assert.deepEqual(written.find((f) => f.name === "RESULT.TXT").bytes, report.bytes);
      assert.deepEqual(s.problems, []);
    });
  });
}
