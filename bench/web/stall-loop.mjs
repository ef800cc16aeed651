// Runs the screen tests' case (DUMP.COM < KEYS.TXT > OUT.TXT: VBALLS.COM's
// input redirected from a file) again and again on one engine, and counts
// the runs that ended, the runs whose engine stopped and said so, and the
// runs whose engine went silent (no frame for 15 s) without the page
// noticing: the stall of docs/web.md. Meant for a loaded machine.
//   node bench/web/stall-loop.mjs [BUILD_DIR] [--backend dosbox-x] [--asyncify]
//     [--runs 20] [--keys "42\r"] [--browsers 1]
// --browsers N: N browsers side by side, each running its share of the runs.
// --asyncify: DOSBox-X's Asyncify build (the page's &asyncify).

import { resolve } from "node:path";

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
}
function flag(name) {
  const at = args.indexOf(name);
  return at >= 0 && args.splice(at, 1).length > 0;
}
const backend = option("--backend", "dosbox-x");
const runs = Number(option("--runs", "20"));
const keys = option("--keys", "42\\r").replace(/\\r/g, "\r");
const browsers = Number(option("--browsers", "1"));
const query = `?edition=dos&backend=${backend}${flag("--asyncify") ? "&asyncify" : ""}`;
const build = resolve(args[0] ?? "build");
process.env.VBALLS_WEB_SITE ??= `${build}/web`;
process.env.VBALLS_WEB_MODULES ??= `${build}/web-npm`;
process.env.VBALLS_DOS_TEST_PROGRAMS ??= `${build}/dos/test-programs`;

const { demoFiles, goto, openSite, startStoredRun, storeDirectory, testProgram, vballsCom } =
  await import("../../tests/web/support/page.mjs");

const kSilentMs = 15000;
const kRunMs = 120000;

async function oneRun(s, index) {
  const { page } = s;
  await goto(page, s.server.origin, query);
  await storeDirectory(page, "stall-case", [
    ...demoFiles(),
    vballsCom(),
    testProgram("DUMP.COM"),
    { name: "KEYS.TXT", bytes: Buffer.from(keys, "latin1") },
  ]);
  await startStoredRun(page, "stall-case", "DUMP.COM < KEYS.TXT > OUT.TXT");
  const started = Date.now();
  let lastFrames = -1;
  let lastChange = Date.now();
  for (;;) {
    await new Promise((r) => setTimeout(r, 250));
    const now = await page.evaluate(() => ({
      state: window.vballsWeb.state,
      frames: window.vballsWeb.screen?.frames ?? 0,
      error: window.vballsWeb.error,
    }));
    if (now.state === "done" || now.state === "failed") {
      return {
        index,
        outcome: now.state,
        ms: Date.now() - started,
        frames: now.frames,
        error: now.error,
      };
    }
    if (now.frames !== lastFrames) {
      lastFrames = now.frames;
      lastChange = Date.now();
    }
    if (Date.now() - lastChange > kSilentMs || Date.now() - started > kRunMs) {
      const program = await page
        .evaluate(() =>
          Promise.race([
            window.vballsWeb.run?.ci?.getRunningProgram(),
            new Promise((r) => setTimeout(() => r("no answer"), 3000)),
          ]),
        )
        .catch((e) => String(e));
      return {
        index,
        outcome: "silent",
        ms: Date.now() - started,
        frames: now.frames,
        state: now.state,
        program,
      };
    }
  }
}

async function browser(share, first) {
  const s = await openSite();
  const results = [];
  try {
    for (let i = 0; i < share; ++i) {
      const r = await oneRun(s, first + i);
      console.log(JSON.stringify(r));
      results.push(r);
    }
  } finally {
    await s.close();
  }
  return results;
}

const shares = Array.from(
  { length: browsers },
  (_, b) => Math.floor(runs / browsers) + (b < runs % browsers ? 1 : 0),
);
const firsts = shares.map((_, b) => shares.slice(0, b).reduce((a, n) => a + n, 0));
const all = (await Promise.all(shares.map((n, b) => browser(n, firsts[b])))).flat();
const count = (o) => all.filter((r) => r.outcome === o).length;
console.log(
  `${query}: ${all.length} runs: ${count("done")} ended, ${count("failed")} stopped and said so, ` +
    `${count("silent")} silent`,
);
