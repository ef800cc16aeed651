// The page as a player meets it: nothing requested off its own origin, the
// engine and its licence named, a reload in the middle of a run leaving the
// player's directory as it was, and a directory that cannot be written back
// named with the reason, the run's files offered instead.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  fileNamed,
  goto,
  openSite,
  playersFiles,
  press,
  readStoredDirectory,
  runResult,
  startStoredRun,
  storeDirectory,
  testProgram,
  toTheKeyGate,
  vballsCom,
  waitState,
} from "./support/page.mjs";

describe("the page", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  it("asks for nothing off its own origin during a whole run, and names its engine", async () => {
    const { page, browser, server } = s;
    const requested = [];
    await browser.context.route("**/*", (route) => {
      const url = route.request().url();
      requested.push(url);
      if (new URL(url).origin === server.origin) route.continue();
      else route.abort();
    });
    try {
      await goto(page, server.origin, "?game=demo&edition=dos&backend=dosbox-x");
      await toTheKeyGate(page);
      await press(page, "Space");
      const { state, error } = await waitState(page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");
    } finally {
      await browser.context.unroute("**/*");
    }
    const outside = requested.filter((url) => new URL(url).origin !== server.origin);
    assert.deepEqual(outside, []);
    assert.ok(
      requested.some((url) => url.endsWith("/emulators/wdosbox-x-jspi.wasm")),
      "the watch saw the engine's load",
    );
    // The engine came from the site: the worker's script and the module (the
    // JSPI build: Chromium has JSPI).
    for (const file of [
      "/emulators/emulators.js",
      "/emulators/wdosbox-x-jspi.js",
      "/emulators/wdosbox-x-jspi.wasm",
    ]) {
      assert.ok(
        server.requests.includes(file),
        `${file} was not asked for: ${server.requests.join(" ")}`,
      );
    }
    const footer = await page.textContent("#licence");
    assert.match(footer, /emulators/);
    assert.match(footer, /GPL-2\.0/);
    assert.match(footer, /General Public License, version 2/);
    assert.match(footer, /github\.com\/js-dos\/emulators/);
  });

  it("leaves the player's directory as it was when the page is reloaded in the middle of a run", async () => {
    const { page, server } = s;
    await goto(page, server.origin);
    await storeDirectory(page, "reload-case", playersFiles());
    const before = await readStoredDirectory(page, "reload-case");
    await goto(page, server.origin, "?game=stored:reload-case&edition=dos&backend=dosbox-x");
    // By now the engine's copy has been rewritten and renamed (USER.BAK,
    // PARAM.BAK): none of it may reach the directory.
    await toTheKeyGate(page);
    await page.reload();
    await page.waitForFunction(() => window.vballsWeb !== undefined);
    assert.deepEqual(await readStoredDirectory(page, "reload-case"), before);
  });

  it("names a file that cannot be written back, with the reason, and offers the run's files", async () => {
    const { page, server } = s;
    await goto(page, server.origin);
    await storeDirectory(page, "gone-case", playersFiles());
    await goto(page, server.origin, "?game=stored:gone-case&edition=dos&backend=dosbox");
    await toTheKeyGate(page);
    // The directory goes away while the game runs.
    await page.evaluate(async () =>
      (await navigator.storage.getDirectory()).removeEntry("gone-case", { recursive: true }),
    );
    await press(page, "Space");
    const { state } = await waitState(page, ["done", "failed"]);
    assert.equal(state, "failed");
    const failures = await page.evaluate(() => window.vballsWeb.result.failures);
    assert.ok(failures.length > 0);
    for (const failure of failures) assert.match(failure, /^[^:]+: .+/);
    assert.match(await page.textContent("#result"), /RESULT\.TXT: not written back: /);
    // Taken by its link (fallback.test.mjs says why).
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#result a")]);
    assert.match(download.suggestedFilename(), /\.zip$/);
  });

  for (const backend of ["dosbox-x", "dosbox"]) {
    it(`gives a directory without the game's files DOS's own report, and changes nothing of it, on ${backend}`, async () => {
      const { page, server } = s;
      await goto(page, server.origin, `?edition=dos&backend=${backend}`);
      const files = [
        vballsCom(),
        testProgram("DUMP.COM"),
        { name: "KEYS.TXT", bytes: Buffer.from("42\r") },
        { name: "readme.txt", bytes: Buffer.from("not a game\r\n") },
      ];
      await storeDirectory(page, "empty-case", files);
      await startStoredRun(page, "empty-case", "DUMP.COM < KEYS.TXT > OUT.TXT");
      const { state, error } = await waitState(page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");
      const result = await runResult(page);
      // The report goes to standard output, OUT.TXT here.
      const out = fileNamed(result.after, "OUT.TXT").bytes.toString("latin1");
      assert.match(out, /File not found/);
      const after = await readStoredDirectory(page, "empty-case");
      for (const file of files)
        assert.deepEqual(after.find((f) => f.name === file.name)?.bytes, file.bytes, file.name);
      assert.equal(fileNamed(after, "USER.TMP"), null);
    });
  }
});
