// The native edition in Firefox (Debian's firefox-esr, headless, over
// WebDriver BiDi): the whole road with the demo game, the game in the
// engine, the files written back. Firefox has neither JSPI nor the File
// System Access API's directory picker: the module waits through Asyncify
// as in Chromium, the engine is DOSBox-X's Asyncify build, and the demo game
// lies in the browser's private storage. Headless Firefox here has no sound
// device, so its audio is not looked at.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchFirefox, missingFirefox } from "./support/firefox.mjs";
import { kKeyGate, kPrompt } from "./support/native.mjs";
import { patience } from "./support/page.mjs";
import { serve } from "./support/server.mjs";

const why = missingFirefox();

describe("the native edition in Firefox", { skip: why ?? false }, () => {
  let server;
  let firefox;
  const problems = [];
  before(async () => {
    server = await serve({ "/": process.env.VBALLS_WEB_SITE });
    firefox = await launchFirefox();
    firefox.page.on("pageerror", (error) => problems.push(String(error?.message ?? error)));
  });
  after(async () => {
    await firefox?.close();
    await server?.close();
  });

  const row = (page, pattern, r) =>
    page.waitForFunction(
      (source, r) => {
        const screen = window.vballsWeb?.run?.screen;
        return (
          screen?.rowCodes &&
          new RegExp(source).test(String.fromCharCode(...screen.rowCodes(r)).trimEnd())
        );
      },
      { timeout: patience, polling: 20 },
      pattern.source,
      r,
    );

  it("plays the whole road with the demo game, and writes the game's report back", async () => {
    const { page } = firefox;
    await page.goto(`${server.origin}/index.html?game=demo`);
    await row(page, kPrompt, 12);
    await page.keyboard.type("42");
    await page.keyboard.press("Enter");
    await row(page, kKeyGate, 14);
    await page.keyboard.press(" ");
    await page.waitForFunction(() => ["done", "failed"].includes(window.vballsWeb.state), {
      timeout: patience,
    });
    const { state, error, report, written } = await page.evaluate(async () => {
      const web = window.vballsWeb;
      const report = web.result?.after.find((f) => f.name.toUpperCase() === "RESULT.TXT");
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle("vballs-demo");
      const written = [];
      for await (const [name] of dir.entries()) written.push(name);
      return {
        state: web.state,
        error: web.error,
        report: report && String.fromCharCode(...report.bytes),
        written,
      };
    });
    assert.equal(state, "done", error ?? "");
    assert.match(report ?? "", /NUMBALLS line read: NUMBALLS = 42\r\n/);
    assert.match(report, /Refused writes: 2\r\n/);
    assert.ok(written.includes("RESULT.TXT"), `written back: ${written}`);
    // The engine's worker, asked to exit once the game has ended, ends by
    // throwing (Emscripten's ExitStatus). Firefox reports that as the page's
    // "uncaught exception: Object" or "...: undefined" even when the worker's
    // own error and rejection handlers cancel it, and no handler of the
    // page hears it; with the engine left running instead, none came in four
    // runs. Chromium reports nothing (tests/web/native.test.mjs).
    assert.deepEqual(
      problems.filter((p) => !/^uncaught exception: (Object|undefined)$/.test(p)),
      [],
    );
  });
});
