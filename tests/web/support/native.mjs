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
  await page
    .waitForFunction(
      ({ row, source, flags }) => {
        const screen = window.vballsWeb?.run?.screen;
        if (!screen?.rowCodes) return false;
        return new RegExp(source, flags).test(
          String.fromCharCode(...screen.rowCodes(row)).trimEnd(),
        );
      },
      { row, source: pattern.source, flags: pattern.flags },
      { timeout, polling: 10 },
    )
    .catch(async (error) => {
      const path = await snapshot(page, "row");
      throw new Error(
        `row ${row} never matched ${pattern}: now "${await rowText(page, row)}"; the page is in ` +
          `${path}: ${error.message}\n${await screenText(page).catch(() => "")}`,
      );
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
  await page.evaluate(
    async ({ name, input }) => {
      const { storedDirectory } = await import("./src/game-dir.js");
      window.vballsWeb.startRun({ directory: await storedDirectory(name), input });
    },
    { name, input },
  );
}

export const kPrompt = /^ {36}\?/;
export const kKeyGate = /Press any key to go CRACK some glass!/;

// Waits until the clock of the run is `periods` past the end of the last
// tone the module has queued: the burst's end before the count is typed (a
// command would cut it), the show's rendered before its samples are taken.
export async function waitPastTheTones(page, periods = 0) {
  await page.waitForFunction((periods) => {
    const run = window.vballsWeb.run;
    const last = run.speaker.sent.filter((m) => m.type === "sound").at(-1);
    return last && run.clock.now() / 2048 > last.start + last.periods + periods;
  }, periods);
}

// What the worklet rendered, with the timeline it was given: its account,
// the tones queued, and the recorded blocks with their places.
export async function renderedTimeline(page) {
  return page.evaluate(async () => {
    const speaker = window.vballsWeb.speaker;
    const report = await speaker.report();
    // The last recorded blocks come after the report's own message.
    await new Promise((r) => setTimeout(r, 100));
    return {
      report,
      rate: speaker.sampleRate,
      late: speaker.late,
      latency: { output: speaker.context.outputLatency, base: speaker.context.baseLatency },
      sent: speaker.sent
        .filter((m) => m.type === "sound")
        .map(({ start, divisor, periods }) => ({ start, divisor, periods })),
      blocks: speaker.blocks.map((b) => ({ position: b.position, samples: [...b.samples] })),
    };
  });
}

// The stretches of sound in the rendered blocks, each as the timeline units
// of its first and last nonzero sample; and the stretches the timeline
// holds, in periods: tones that follow one another without a pause sound
// as one.
export function soundOnTheTimeline({ report, sent, blocks }) {
  const ups = report.unitsPerSample;
  const rendered = [];
  for (const b of blocks) {
    b.samples.forEach((v, j) => {
      if (v === 0) return;
      const at = b.position + j * ups;
      const last = rendered.at(-1);
      // A sample across a high and a low half of equal area is 0 in the
      // middle of a tone; a pause lasts a period, some 40 samples or more.
      if (last && at - last.end <= 8 * ups) last.end = at;
      else rendered.push({ start: at, end: at });
    });
  }
  const queued = [];
  for (const t of sent.filter((t) => t.divisor !== 0)) {
    const last = queued.at(-1);
    if (last && last.end === t.start) last.end = t.start + t.periods;
    else queued.push({ start: t.start, end: t.start + t.periods });
  }
  return { rendered, queued };
}

// From the prompt to the key gate with the count 42, typed once the burst
// has ended (a command would cut it); returns once the worklet has rendered
// the whole show, which sounds on while the key gate shows.
export async function playTheShow(page) {
  await waitPastTheTones(page);
  await page.keyboard.type("42");
  await page.keyboard.press("Enter");
  await waitForRow(page, 14, kKeyGate);
  await waitPastTheTones(page, 100);
}
