// The native edition's page under test: its text page read cell by cell
// (window.vballsWeb.run.screen, the module's TextScreen), waits for a row's
// text, and a run started with a redirected input.

import { patience, snapshot } from "./page.mjs";

export async function rowText(page, row) {
  return page.evaluate((row) => {
    const screen = window.vballsWeb.run?.screen;
    return screen ? String.fromCharCode(...screen.rowCodes(row)).trimEnd() : "";
  }, row);
}

export async function screenText(page) {
  const rows = [];
  for (let row = 1; row <= 25; ++row) rows.push(await rowText(page, row));
  return rows.join("\n");
}

// Waits until row `row` of the text page matches `pattern`.
export async function waitForRow(page, row, pattern, timeout = patience) {
  await page.waitForFunction(({ row, source, flags }) => {
    const screen = window.vballsWeb?.run?.screen;
    if (!screen?.rowCodes) return false;
    return new RegExp(source, flags).test(String.fromCharCode(...screen.rowCodes(row)).trimEnd());
  }, { row, source: pattern.source, flags: pattern.flags }, { timeout, polling: 10 }).catch(async (error) => {
    const path = await snapshot(page, "row");
    throw new Error(`row ${row} never matched ${pattern}: now "${await rowText(page, row)}"; the page is in ` +
      `${path}: ${error.message}\n${await screenText(page).catch(() => "")}`);
  });
}

export async function cells(page) {
  return page.evaluate(() => {
    const screen = window.vballsWeb.run.screen;
    return { cells: screen.cells(), cursor: screen.cursor };
  });
}

// A native run on the stored directory `name`, its standard input the bytes
// of `input`.
export async function startRedirectedRun(page, name, input) {
  await page.evaluate(async ({ name, input }) => {
    const { storedDirectory } = await import("./src/game-dir.js");
    window.vballsWeb.startRun({ directory: await storedDirectory(name), input });
  }, { name, input });
}

export const kPrompt = /^ {36}\?/;
export const kKeyGate = /Press any key to go CRACK some glass!/;
