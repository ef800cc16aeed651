// How long the engine goes without sending a frame, and without sending a
// block of sound samples, while VBALLS.COM runs the whole road with the demo
// game (the title and the show, the prompt left waiting 5 s, a refusal, the
// key gate left waiting 5 s, the game): the figures that the page's watch
// for a stopped engine (web/src/engine-watch.js) is set from.
//   node bench/web/engine-quiet.mjs [BUILD_DIR] [--runs N] [--browsers N]
// --browsers N: N browsers side by side per engine (a loaded machine).

import { resolve } from "node:path";

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
}
const runs = option("--runs", 2);
const browsers = option("--browsers", 1);
const build = resolve(args[0] ?? "build");
process.env.VBALLS_WEB_SITE ??= `${build}/web`;
process.env.VBALLS_WEB_MODULES ??= `${build}/web-npm`;

const { missingBrowser } = await import("../../tests/web/support/browser.mjs");
const { colour, goto, openSite, press, type, waitForCell, waitRunning, waitState } = await import(
  "../../tests/web/support/page.mjs"
);
const why = missingBrowser();
if (why) {
  console.log(`not measured: ${why}`);
  process.exit(0);
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// The longest gap between the times in `ts`, and from the last to `end`.
function longestGap(ts, end) {
  return gapAt(ts, end).ms;
}

function gapAt(ts, end) {
  let longest = { ms: 0, after: 0 };
  const all = [...ts, end];
  for (let i = 1; i < all.length; ++i)
    if (all[i] - all[i - 1] > longest.ms) longest = { ms: all[i] - all[i - 1], after: all[i - 1] };
  return longest;
}

async function measure(query) {
  const s = await openSite();
  try {
    const { page } = s;
    await goto(page, s.server.origin, `?game=demo&edition=dos&${query}`);
    await waitRunning(page);
    await page.evaluate(() => {
      const heard = (window.vballsHeard = { frames: [], sound: [] });
      const screen = window.vballsWeb.screen;
      const onFrame = screen.onFrame;
      screen.onFrame = (image) => {
        onFrame(image);
        heard.frames.push(performance.now());
      };
      const speaker = window.vballsWeb.speaker;
      const push = speaker.push.bind(speaker);
      speaker.push = (samples) => {
        push(samples);
        heard.sound.push(performance.now());
      };
    });
    const marks = {};
    const mark = async (name) => (marks[name] = await page.evaluate(() => performance.now()));
    await mark("start");
    await waitForCell(page, 12, 37, colour.green);
    await mark("prompt");
    await pause(5000);
    await type(page, "300");
    await press(page, "Enter");
    await waitForCell(page, 17, 27, colour.cyan);
    await pause(2000);
    await press(page, "Enter");
    await waitForCell(page, 12, 37, colour.green);
    await type(page, "42");
    await press(page, "Enter");
    await waitForCell(page, 14, 23, colour.yellow);
    await mark("gate");
    await pause(5000);
    await mark("game");
    await press(page, "Space");
    const { state, error } = await waitState(page, ["done", "failed"]);
    if (state !== "done") throw new Error(`the run failed: ${error}`);
    const heard = await page.evaluate(() => ({
      ...window.vballsHeard,
      end: window.vballsWeb.marks.ended,
    }));
    const phase = (ts, from, to) =>
      longestGap(
        ts.filter((t) => t >= from && t <= to),
        to,
      );
    return {
      frames: longestGap(heard.frames, heard.end),
      sound: longestGap(heard.sound, heard.end),
      promptFrames: phase(heard.frames, marks.prompt, marks.prompt + 5000),
      gateFrames: phase(heard.frames, marks.gate, marks.game),
      gameFrames: phase(heard.frames, marks.game, heard.end),
      soundEvery: (heard.end - marks.start) / heard.sound.length,
      where: Object.entries(marks)
        .filter(([, t]) => t <= gapAt(heard.frames, heard.end).after)
        .map(([k]) => k)
        .at(-1),
    };
  } finally {
    await s.close();
  }
}

const engines = [
  ["DOSBox", "backend=dosbox"],
  ["DOSBox-X (JSPI)", "backend=dosbox-x"],
  ["DOSBox-X (Asyncify)", "backend=dosbox-x&asyncify"],
];
console.log(
  `${runs} runs of each engine, ${browsers} browser(s) side by side; the longest gaps, in ms:`,
);
for (const [name, query] of engines) {
  const all = (
    await Promise.all(
      Array.from({ length: browsers }, async () => {
        const mine = [];
        for (let i = 0; i < runs; ++i)
          mine.push(await measure(query).catch((e) => ({ error: String(e).slice(0, 200) })));
        return mine;
      }),
    )
  ).flat();
  const ok = all.filter((r) => !r.error);
  const worst = (k) => Math.max(...ok.map((r) => r[k])).toFixed(0);
  console.log(
    `${name}: ${ok.length} of ${all.length} runs whole; without a frame ${worst("frames")} (at the prompt ` +
      `${worst("promptFrames")}, at the key gate ${worst("gateFrames")}, in the game ${worst("gameFrames")}); ` +
      `without sound ${worst("sound")}; a sound block every ${(ok.reduce((a, r) => a + r.soundEvery, 0) / ok.length).toFixed(1)} ms`,
  );
  console.log(
    `  the longest gap without a frame came after the mark: ${ok.map((r) => r.where).join(", ")}`,
  );
  for (const r of all.filter((r) => r.error)) console.log(`  ${r.error}`);
}
