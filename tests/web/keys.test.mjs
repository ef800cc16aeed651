// Real key events of the page for VBALLS.COM in the engine: the line
// editor's keys, Ctrl+Break (Ctrl+Pause) at the prompt, Pause and the key
// that ends it, the function-key line. DUMP.COM runs VBALLS.COM and saves the
// screen when it has ended; the test watches the engine's picture to know
// when a key is due.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import {
  colour,
  demoFiles,
  fileNamed,
  goto,
  listing,
  openSite,
  press,
  runResult,
  startStoredRun,
  storeDirectory,
  testProgram,
  type,
  vballsCom,
  waitForCell,
  waitRunning,
  waitState,
} from "./support/page.mjs";

const kPromptRow = 12;
const kQuestionMark = 37;
const kReplyStart = 39;
const kPromptIndent = " ".repeat(kQuestionMark - 1);
const ctrlBreak = "Control+Pause";

function rowText(dump, row) {
  let line = "";
  for (let c = 0; c < 80; ++c) line += String.fromCharCode(dump[2 * ((row - 1) * 80 + c)]);
  return line.trimEnd();
}

for (const backend of ["dosbox-x", "dosbox"]) {
  describe(`keys on ${backend}`, () => {
    let s;
    before(async () => {
      s = await openSite();
      await goto(s.page, s.server.origin, `?edition=dos&backend=${backend}`);
    });
    after(async () => s?.close());

    // Starts DUMP.COM, which starts VBALLS.COM; returns when the prompt waits.
    async function atThePrompt() {
      await storeDirectory(s.page, "keys-case", [
        ...demoFiles(),
        vballsCom(),
        testProgram("DUMP.COM"),
      ]);
      await startStoredRun(s.page, "keys-case", "DUMP.COM");
      await waitRunning(s.page);
      await waitForCell(s.page, kPromptRow, kQuestionMark, colour.green);
    }

    // "Hit any key to return to system" on `row`; a key ends the run. The
    // saved screen and the files the run left. (The keyboard buffer is
    // emptied a moment after the line shows, which takes a key pressed
    // before: a key is pressed until one ends the run.)
    async function keyWaitThenEnd(row) {
      await waitForCell(s.page, row, 1, colour.grey);
      for (let tries = 0; tries < 60; ++tries) {
        await press(s.page, "Space");
        try {
          await waitState(s.page, ["done", "failed"], 1000);
          break;
        } catch {}
      }
      const { state, error } = await waitState(s.page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");
      const result = await runResult(s.page);
      const dump = fileNamed(result.after, "SCREEN.DAT");
      assert.ok(dump, `DUMP.COM left no SCREEN.DAT: ${listing(result.after)}`);
      return { dump: dump.bytes, result };
    }

    it("Ctrl+Break at the prompt breaks right after the typed text, then waits for a key", async () => {
      await atThePrompt();
      await type(s.page, "12");
      await waitForCell(s.page, kPromptRow, kReplyStart + 1, colour.green);
      await press(s.page, ctrlBreak);
      const { dump, result } = await keyWaitThenEnd(kPromptRow + 1);
      assert.equal(rowText(dump, kPromptRow), `${kPromptIndent}? 12*Break*`);
      assert.equal(rowText(dump, kPromptRow + 1), "Hit any key to return to system");
      for (const file of demoFiles())
        assert.deepEqual(fileNamed(result.after, file.name).bytes, file.bytes);
    });

    it("Pause holds until a key, which is swallowed; Ins does not end it", async () => {
      await atThePrompt();
      await type(s.page, "1");
      await waitForCell(s.page, kPromptRow, kReplyStart, colour.green);
      await press(s.page, "Pause", "Insert");
      await type(s.page, "23");
      await waitForCell(s.page, kPromptRow, kReplyStart + 1, colour.green);
      await press(s.page, ctrlBreak);
      const { dump } = await keyWaitThenEnd(kPromptRow + 1);
      assert.equal(rowText(dump, kPromptRow), `${kPromptIndent}? 13*Break*`);
    });

    it("the line editor's keys edit the reply that goes into the settings file", async () => {
      await atThePrompt();
      await type(s.page, "ab12");
      await press(s.page, "Home", "Delete", "Insert"); // "b12", insert mode at its start
      await type(s.page, "c"); // "cb12"
      await press(s.page, "End"); // overwrite mode again, at the end
      await type(s.page, " de fg"); // "cb12 de fg"
      await press(
        s.page,
        "Control+ArrowLeft",
        "Control+ArrowLeft",
        "Delete",
        "Control+ArrowRight",
        "Control+End",
      );
      await type(s.page, "z"); // "cb12 e z"
      await press(s.page, "Enter");
      await waitForCell(s.page, kPromptRow + 2, 23, colour.yellow); // the key gate
      await press(s.page, ctrlBreak);
      const { dump, result } = await keyWaitThenEnd(kPromptRow + 4);
      assert.equal(rowText(dump, kPromptRow), `${kPromptIndent}? cb12 e z`);
      const settings = fileNamed(result.after, "USER.TXT").bytes.toString("latin1");
      assert.match(settings, /\r\nNUMBALLS = cb12 e z\r\n\r\n\r\n$/);
    });

    it("Ctrl+T shows the function-key line on row 25, as the POSIX build draws it", async () => {
      await atThePrompt();
      await press(s.page, "Control+KeyT");
      await waitForCell(s.page, 25, 1, colour.green); // "1", the first key's number
      await press(s.page, ctrlBreak);
      const { dump } = await keyWaitThenEnd(kPromptRow + 1);
      const posix = JSON.parse(
        execFileSync(process.env.VBALLS_POSIX_SCREEN, ["\\x14"], { encoding: "utf8" }),
      );
      const posixRow = posix.cells
        .slice(24 * 80)
        .map(([code]) => String.fromCharCode(code))
        .join("")
        .trimEnd();
      assert.notEqual(posixRow, "");
      assert.equal(rowText(dump, 25), posixRow);
    });

    it("the page's buttons give the keys the browser keeps for itself: Ctrl+T, then Ctrl+Break", async () => {
      await atThePrompt();
      await s.page.click("button.key >> text=Ctrl+T");
      await waitForCell(s.page, 25, 1, colour.green);
      await type(s.page, "7");
      await s.page.click("button.key >> text=Ctrl+Break");
      const { dump } = await keyWaitThenEnd(kPromptRow + 1);
      assert.equal(rowText(dump, kPromptRow), `${kPromptIndent}? 7*Break*`);
      assert.notEqual(rowText(dump, 25), "");
    });
  });
}
