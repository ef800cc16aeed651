// Where the browser has no File System Access API: the player's folder is
// picked for reading only (an <input webkitdirectory>), the run plays on the
// copy, and the files it changed come as one zip, each under its own name.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  colour,
  demoFiles,
  goto,
  openSite,
  press,
  runResult,
  type,
  waitForCell,
  waitRunning,
  waitState,
} from "./support/page.mjs";

const require = createRequire(join(process.env.VBALLS_WEB_MODULES, "package.json"));
const { unzipSync } = require("fflate");

describe("a browser without the File System Access API", () => {
  let s;
  let folder;
  before(async () => {
    s = await openSite();
    await s.page.addInitScript(() => {
      delete window.showDirectoryPicker;
    });
    folder = join(mkdtempSync(join(tmpdir(), "vballs-fallback-")), "MyGame");
    const files = [...demoFiles(), { name: "Notes.Txt", bytes: Buffer.from("my notes\r\n") }];
    mkdirSync(folder);
    for (const file of files) writeFileSync(join(folder, file.name), file.bytes);
  });
  after(async () => {
    await s?.close();
    if (folder) rmSync(join(folder, ".."), { recursive: true, force: true });
  });

  // The button is a label around the file input, hidden from sight: Tab
  // reaches the input, and its key opens the folder picker.
  it("has its folder button reached by Tab, which opens the picker by a key, and says to unzip the download", async () => {
    const { page } = s;
    await goto(page, s.server.origin, "?edition=dos&backend=dosbox-x");
    assert.match(await page.textContent("#folder-note"), /unzip it into your game's folder/);
    let reached = false;
    for (let tabs = 0; tabs < 12 && !reached; ++tabs) {
      await press(page, "Tab");
      reached = await page.evaluate(() => document.activeElement?.id === "pick-files");
    }
    assert.ok(reached, "Tab never reached the folder button");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), press(page, "Space")]);
    assert.equal(chooser.isMultiple(), true);
    await chooser.setFiles(folder);
    await waitRunning(page);
    assert.match(await page.textContent("#status"), /MyGame/);
  });

  it("reads the picked folder and offers the changed files as one zip", async () => {
    const { page } = s;
    await goto(page, s.server.origin, "?edition=dos&backend=dosbox-x");
    assert.equal(await page.isVisible("#open-dir"), false);
    assert.match(await page.textContent("#folder-note"), /offered as one download/);
    await page.setInputFiles("#pick-files", folder);
    await waitRunning(page);
    await waitForCell(page, 12, 37, colour.green);
    await type(page, "42");
    await press(page, "Enter");
    await waitForCell(page, 14, 23, colour.yellow);
    await press(page, "Space");
    const { state, error } = await waitState(page, ["done", "failed"]);
    assert.equal(state, "done", error ?? "");
    const result = await runResult(page);
    assert.deepEqual(
      result.before.map((f) => f.name).sort(),
      [...demoFiles().map((f) => f.name), "Notes.Txt"].sort(),
    );
    // The page starts the download itself and shows its link; a browser may
    // hold back a download that no key or click came shortly before, so the
    // test takes it by the link, as a player would then.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#result a")]);
    const chunks = await (await download.createReadStream()).toArray();
    const zip = unzipSync(new Uint8Array(Buffer.concat(chunks)));
    // The scores were protected and everything else put back: only the
    // game's report changed.
    assert.deepEqual(Object.keys(zip), ["RESULT.TXT"]);
    assert.match(Buffer.from(zip["RESULT.TXT"]).toString("latin1"), /Refused writes: 2/);
    assert.match(await page.textContent("#result"), /unzip the download into MyGame/);
  });
});
