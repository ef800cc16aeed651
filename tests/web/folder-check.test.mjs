// A folder that is not the game's: the page looks at it before the run
// starts, names what is missing (and where the game's files are, when the
// folder above the game's was picked), and offers to run it anyway or to
// pick another folder. Run anyway, the run gives its own report (VBALLS's
// "File not found" for a folder without user.txt); the folder is untouched
// until the player answers.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  colour,
  demoFiles,
  goto,
  openSite,
  press,
  readStoredDirectory,
  storeDirectory,
  type,
  waitForCell,
  waitRunning,
  waitState,
} from "./support/page.mjs";
import { kPrompt, screenText, waitForRow } from "./support/native.mjs";

const without = (name) => demoFiles().filter((f) => f.name !== name);

const cases = [
  {
    what: "without user.txt",
    files: without("user.txt"),
    says: /has no user\.txt \(the game's settings\)\./,
  },
  {
    what: "without vortano.exe",
    files: without("vortano.exe"),
    says: /has no vortano\.exe \(the game itself\)\./,
  },
  {
    what: "that is empty",
    files: [],
    says: /is empty: it holds none of the game's files \(user\.txt, param\.dat and vortano\.exe\)/,
  },
  {
    what: "above the game's (the parent folder picked)",
    files: demoFiles().map((f) => ({ name: `VBALLS/${f.name}`, bytes: f.bytes })),
    says: /has no user\.txt \(the game's settings\), param\.dat \(its parameters\) and vortano\.exe \(the game itself\)\.[^]*The game's files are in VBALLS \(a folder inside folder-case\): pick that folder instead\./,
  },
];

const editions = [
  ["the native edition", "native"],
  ["the DOS edition", "dos&backend=dosbox-x"],
];

// The run's own end after "File not found": its key wait, then the page's
// end screen. A key is pressed until one ends the run: the buffer is
// emptied a moment after the line shows.
async function endTheRun(page) {
  for (let tries = 0; tries < 60; ++tries) {
    await press(page, "Space");
    try {
      await waitState(page, ["done", "failed"], 500);
      break;
    } catch {}
  }
  return waitState(page, ["done", "failed"]);
}

for (const [name, edition] of editions) {
  describe(`${name}, a folder that is not the game's`, () => {
    let s;
    before(async () => {
      s = await openSite();
      // The folder picker gives the stored folder "good-case", as a player
      // picking the game's folder would.
      await s.page.addInitScript(() => {
        window.showDirectoryPicker = async () =>
          (await navigator.storage.getDirectory()).getDirectoryHandle("good-case");
      });
    });
    after(async () => s?.close());

    async function ask(c) {
      const { page, server } = s;
      await goto(page, server.origin);
      await storeDirectory(page, "folder-case", c.files);
      await storeDirectory(page, "good-case", demoFiles());
      const before = await readStoredDirectory(page, "folder-case");
      await goto(page, server.origin, `?game=stored:folder-case&edition=${edition}`);
      await page.waitForSelector("#folder-question", { state: "visible" });
      return before;
    }

    for (const c of cases) {
      it(`${c.what}: names what is missing before any run, and offers to run anyway or pick another`, async () => {
        const { page } = s;
        const before = await ask(c);
        assert.match(await page.textContent("#folder-question"), c.says);
        assert.equal(await page.evaluate(() => window.vballsWeb.state), "asked");
        assert.equal(await page.evaluate(() => window.vballsWeb.run), null, "a run was started");
        assert.ok((await page.isVisible("#run-anyway")) && (await page.isVisible("#pick-another")));
        assert.deepEqual(await readStoredDirectory(page, "folder-case"), before);

        await page.click("#pick-another");
        await waitRunning(page);
        assert.match(await page.textContent("#status"), /good-case/);
        assert.equal(await page.isVisible("#folder-question"), false);
      });
    }

    it("without user.txt, run anyway: the run's own report, and the folder as it was", async () => {
      const { page } = s;
      const before = await ask(cases[0]);
      await page.click("#run-anyway");
      await waitRunning(page);
      if (edition === "native") await waitForRow(page, 12, kPrompt);
      else await waitForCell(page, 12, 37, colour.green);
      await type(page, "42");
      await press(page, "Enter");
      if (edition === "native") {
        await page.waitForFunction(
          () =>
            window.vballsWeb.run.screen.rowCodes &&
            [...Array(25).keys()].some((r) =>
              String.fromCharCode(...window.vballsWeb.run.screen.rowCodes(r + 1)).includes(
                "Hit any key",
              ),
            ),
        );
        assert.match(await screenText(page), /File not found/);
      }
      const { state, error } = await endTheRun(page);
      assert.equal(state, "done", error ?? "");
      assert.match(
        await page.textContent("#status"),
        /The run has ended\. Nothing in folder-case changed\./,
      );
      assert.deepEqual(await readStoredDirectory(page, "folder-case"), before);
    });
  });
}
