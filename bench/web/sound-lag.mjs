// How late each tone is heard: from its place on the timeline (the native
// edition's PIT clock; the engine's block of samples as it reaches the page
// in the DOS edition) to the moment the output plays it, by the context's
// own pairing of its time with the page's (getOutputTimestamp), over the
// burst and the show. For each edition: the page opened by a link in a
// browser that wants a gesture before sound (Chromium's
// --autoplay-policy=document-user-activation-required; the page asks for a
// click, given here 2 s after it asks, as a player would), the run started
// by a click on "Play the demo game" there, and the tests' browser, which
// lets sound play without a gesture.
//   node bench/web/sound-lag.mjs [BUILD_DIR] [--runs N]

import { resolve } from "node:path";

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 3;
const build = resolve(args[0] ?? "build");
process.env.VBALLS_WEB_SITE ??= `${build}/web`;
process.env.VBALLS_WEB_MODULES ??= `${build}/web-npm`;

const { missingBrowser } = await import("../../tests/web/support/browser.mjs");
const { colour, goto, openSite, press, type, waitForCell, waitRunning } = await import(
  "../../tests/web/support/page.mjs"
);
const { kPrompt, playTheShow, waitForRow } = await import("../../tests/web/support/native.mjs");

const why = missingBrowser();
if (why) {
  console.log(`not measured: ${why}`);
  process.exit(0);
}

const editions = {
  native: {
    query: "&edition=native",
    async show(page) {
      await waitForRow(page, 12, kPrompt);
      await playTheShow(page);
    },
  },
  dos: {
    query: "&edition=dos&backend=dosbox-x",
    async show(page) {
      await waitForCell(page, 12, 37, colour.green);
      await type(page, "42");
      await press(page, "Enter");
      await waitForCell(page, 14, 23, colour.yellow);
      await page.waitForFunction(() => window.vballsWeb.speaker.toneLags().length >= 2);
    },
  },
};

const starts = {
  async "opened by a link, the page asks for a click"(page, origin, edition) {
    await goto(page, origin, `?game=demo&record${edition.query}`);
    await page.waitForSelector("#sound-gate", { state: "visible" });
    await new Promise((r) => setTimeout(r, 2000));
    await page.click("#sound-gate button");
  },
  async "started by a click on the demo game's button"(page, origin, edition) {
    await goto(page, origin, `?record${edition.query}`);
    await page.click("#play-demo");
  },
};

async function measure(policy, start, edition) {
  const s = await openSite({ autoplayPolicy: policy });
  try {
    await start(s.page, s.server.origin, edition);
    await waitRunning(s.page);
    await edition.show(s.page);
    return await s.page.evaluate(() => window.vballsWeb.speaker.toneLags());
  } finally {
    await s.close();
  }
}

const fmt = (xs) =>
  xs.length ? `${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)} ms` : "none";
console.log(
  `Each tone's lag from its place on the timeline to the output, ${runs} runs each, headless Chromium:\n`,
);
console.log("| Edition | Browser | Start | Tones | Lag | Worst |");
console.log("| --- | --- | --- | --- | --- | --- |");
for (const [name, edition] of Object.entries(editions)) {
  for (const [policy, browser] of [
    ["document-user-activation-required", "wants a gesture"],
    ["no-user-gesture-required", "plays without one"],
  ]) {
    for (const [how, start] of Object.entries(starts)) {
      if (policy === "no-user-gesture-required" && how.includes("asks")) continue;
      const all = [];
      const worst = [];
      let tones = 0;
      for (let i = 0; i < runs; ++i) {
        const lags = await measure(policy, start, edition);
        tones += lags.length;
        all.push(...lags);
        worst.push(Math.max(...lags));
      }
      console.log(`| ${name} | ${browser} | ${how} | ${tones} | ${fmt(all)} | ${fmt(worst)} |`);
    }
  }
}
