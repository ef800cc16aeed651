// The page of the browser edition under test: the site served on 127.0.0.1,
// Chromium on it, and the few things the tests do to it: a game directory
// laid into the browser's private storage, a run started, keys pressed, the
// screen's cells looked at, the files read back. Every wait is for a
// condition, with a generous deadline.

import { readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch } from "./browser.mjs";
import { serve } from "./server.mjs";

export const site = process.env.VBALLS_WEB_SITE;
export const testPrograms = process.env.VBALLS_DOS_TEST_PROGRAMS;
export const patience = Number(process.env.VBALLS_WEB_PATIENCE_MS ?? 120000);

// The PC's colours as the engine's VGA shows them.
const palette = [
  [0, 0, 0],
  [0, 0, 170],
  [0, 170, 0],
  [0, 170, 170],
  [170, 0, 0],
  [170, 0, 170],
  [170, 85, 0],
  [170, 170, 170],
  [85, 85, 85],
  [85, 85, 255],
  [85, 255, 85],
  [85, 255, 255],
  [255, 85, 85],
  [255, 85, 255],
  [255, 255, 85],
  [255, 255, 255],
];
export const colour = { green: 2, cyan: 3, grey: 7, brightRed: 12, yellow: 14 };

// The demo game's files as the site holds them: [{ name, bytes }].
export function demoFiles() {
  const dir = join(site, "demo");
  return JSON.parse(readFileSync(join(dir, "files.json"), "utf8")).map((name) => ({
    name,
    bytes: readFileSync(join(dir, name)),
  }));
}

// A player's directory: the demo game, a file of the player's in mixed case.
export function playersFiles() {
  return [...demoFiles(), { name: "Notes.Txt", bytes: Buffer.from("my notes\r\n") }];
}

// From the page's start to the blinking key gate after a count of 42. By
// then the engine's copy of the game has been rewritten and renamed
// (USER.BAK, PARAM.BAK), none of which may reach the player's folder
// before the run ends.
export async function toTheKeyGate(page) {
  await waitRunning(page);
  await waitForCell(page, 12, 37, colour.green);
  await type(page, "42");
  await press(page, "Enter");
  await waitForCell(page, 14, 23, colour.yellow);
}

export function testProgram(name) {
  return { name, bytes: readFileSync(join(testPrograms, name)) };
}

export function vballsCom() {
  return { name: "VBALLS.COM", bytes: readFileSync(join(site, "dos/VBALLS.COM")) };
}

// options: launch()'s.
export async function openSite(options = {}) {
  const server = await serve({ "/": site });
  const browser = await launch(options);
  const { page } = browser;
  // Playwright's own waits (clicks, downloads, navigation) as patient as ours.
  browser.context.setDefaultTimeout(patience);
  browser.context.setDefaultNavigationTimeout(patience);
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  // Leaving in the middle of a run asks first; the tests that reload say yes.
  page.on("dialog", (dialog) => dialog.accept().catch(() => {}));
  return {
    server,
    browser,
    page,
    problems,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

export async function goto(page, origin, query = "") {
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForFunction(() => window.vballsWeb !== undefined, null, { timeout: patience });
}

// Lays `files` into the directory `name` of the browser's private storage,
// replacing what was there; a name "folder/file" makes the folder.
export async function storeDirectory(page, name, files) {
  await page.evaluate(
    async ({ name, files }) => {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry(name, { recursive: true }).catch(() => {});
      const top = await root.getDirectoryHandle(name, { create: true });
      for (const file of files) {
        const parts = file.name.split("/");
        let dir = top;
        for (const part of parts.slice(0, -1))
          dir = await dir.getDirectoryHandle(part, { create: true });
        const writable = await (
          await dir.getFileHandle(parts.at(-1), { create: true })
        ).createWritable();
        await writable.write(new Uint8Array(file.bytes));
        await writable.close();
      }
    },
    { name, files: files.map((f) => ({ name: f.name, bytes: [...f.bytes] })) },
  );
}

// The files of the stored directory `name`, its folders' too: [{ name:
// "folder/file", bytes: Buffer }], by name.
export async function readStoredDirectory(page, name) {
  const files = await page.evaluate(async (name) => {
    const out = [];
    const walk = async (dir, prefix) => {
      for await (const [entryName, entry] of dir.entries()) {
        if (entry.kind === "directory") await walk(entry, `${prefix}${entryName}/`);
        else
          out.push({
            name: prefix + entryName,
            bytes: [...new Uint8Array(await (await entry.getFile()).arrayBuffer())],
          });
      }
    };
    await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle(name), "");
    return out;
  }, name);
  return files
    .map((f) => ({ name: f.name, bytes: Buffer.from(f.bytes) }))
    .sort((a, b) => (a.name < b.name ? -1 : 1));
}

// Starts a run on the stored directory `name` with `command` in C:\, and
// `programs` ({ name, bytes }) on drive D: beside VBALLS.COM.
export async function startStoredRun(page, name, command = "d:\\VBALLS", programs = []) {
  await page.evaluate(
    async ({ name, command, programs }) => {
      const { storedDirectory } = await import("./src/game-dir.js");
      const extraPrograms = programs.map((p) => ({ name: p.name, bytes: new Uint8Array(p.bytes) }));
      window.vballsWeb.startRun({ directory: await storedDirectory(name), command, extraPrograms });
    },
    { name, command, programs: programs.map((p) => ({ name: p.name, bytes: [...p.bytes] })) },
  );
}

export async function waitState(page, states, timeout = patience) {
  const wanted = [].concat(states);
  await page
    .waitForFunction((wanted) => wanted.includes(window.vballsWeb.state), wanted, { timeout })
    .catch(async (error) => {
      const now = await page
        .evaluate(() => ({
          state: window.vballsWeb?.state,
          marks: window.vballsWeb?.marks,
          status: document.getElementById("status")?.textContent,
          frames: window.vballsWeb?.screen?.frames,
        }))
        .catch(() => ({}));
      const path = timeout >= patience ? await snapshot(page, "state") : "(no picture)";
      throw new Error(
        `the page never came to ${wanted.join(" or ")}: ${JSON.stringify(now)}; the page is in ` +
          `${path}: ${error.message}`,
      );
    });
  // A run that failed only in writing its files back has no error of its
  // own: its status line and the files say why.
  return page.evaluate(() => {
    const web = window.vballsWeb;
    const why = [
      document.getElementById("status").textContent,
      ...(web.result?.failures ?? []),
    ].join(" ");
    return { state: web.state, error: web.error || (web.state === "failed" ? why : web.error) };
  });
}

export async function waitRunning(page) {
  const { state, error } = await waitState(page, ["running", "failed", "done"]);
  if (state !== "running") throw new Error(`the run did not start: ${state} ${error ?? ""}`);
}

// Waits until the cell at (row, column), both from 1, shows a pixel of the
// PC colour `pc` in the engine's picture (80x25 cells: 8 or 9 pixels wide,
// 16 high).
export async function waitForCell(page, row, column, pc, timeout = patience, shown = true) {
  await page
    .waitForFunction(
      ({ row, column, rgb, shown }) => {
        const image = window.vballsWeb.screen?.image;
        if (!image || image.height !== 400) return false;
        const w = image.width / 80;
        for (let y = (row - 1) * 16; y < row * 16; ++y) {
          for (let x = (column - 1) * w; x < column * w; ++x) {
            const at = (y * image.width + x) * 4;
            if (
              image.data[at] === rgb[0] &&
              image.data[at + 1] === rgb[1] &&
              image.data[at + 2] === rgb[2]
            )
              return shown;
          }
        }
        return !shown;
      },
      { row, column, rgb: palette[pc], shown },
      { timeout, polling: 20 },
    )
    .catch(async (error) => {
      const path = await snapshot(page, "cell");
      throw new Error(
        `row ${row} column ${column} ${shown ? "never showed" : "still shows"} PC colour ${pc}; ` +
          `the page is in ${path}: ${error.message}`,
      );
    });
}

// A picture of the page for a failing test's report: the path it is saved at.
export async function snapshot(page, what) {
  const path = join(tmpdir(), `vballs-web-${what}-${process.pid}-${Date.now()}.png`);
  await page.screenshot({ path }).catch(() => {});
  return path;
}

export async function waitForCellGone(page, row, column, pc, timeout = patience) {
  await waitForCell(page, row, column, pc, timeout, false);
}

export async function cellShows(page, row, column, pc) {
  try {
    await waitForCell(page, row, column, pc, 1);
    return true;
  } catch {
    return false;
  }
}

// Keys by their place on the keyboard, each a real key event of the page.
// "Control+Pause" holds Control for the second.
export async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key, { delay: 20 });
}

export async function type(page, text) {
  for (const ch of text) {
    const key = /[0-9]/.test(ch)
      ? `Digit${ch}`
      : /[a-z]/.test(ch)
        ? `Key${ch.toUpperCase()}`
        : ch === " "
          ? "Space"
          : ch;
    await press(page, key);
  }
}

// The run's result: the files before and after as { name, bytes: Buffer }.
export async function runResult(page) {
  const result = await page.evaluate(() => {
    const r = window.vballsWeb.result;
    if (!r) return null;
    const plain = (files) => files.map((f) => ({ name: f.name, bytes: [...f.bytes] }));
    return {
      before: plain(r.before),
      after: plain(r.after),
      failures: r.failures,
      writes: r.changes.writes.map((w) => w.name),
      absent: r.changes.absent,
    };
  });
  if (!result) return null;
  const buffers = (files) => files.map((f) => ({ name: f.name, bytes: Buffer.from(f.bytes) }));
  return { ...result, before: buffers(result.before), after: buffers(result.after) };
}

export function fileNamed(files, name) {
  return files.find((f) => f.name.toUpperCase() === name.toUpperCase()) ?? null;
}

export function listing(files) {
  return files.map((f) => `${f.name} (${f.bytes.length} bytes)`).join(", ");
}
