// The native edition's figures (index.html?edition=native: vballs.wasm on
// the page's own parts), beside the engine edition's of figures.mjs: the
// navigation to the first tone heard and to the title drawn, the bytes
// before the title, the CPU of every process of the browser while the
// prompt waits 5 s (and the 5 s after), each tone boundary as the worklet rendered it against
// the ideal PIT timeline, the falling sweeps' starts found in its samples,
// the output's latency, and the tones that reached the worklet late.
//   node bench/web/native-figures.mjs [BUILD_DIR] [--runs N] [--json FILE]
// FILE gets the figures as the rows of docs/figures.md's table, for
// figures.mjs --markdown.

import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 5;
const jsonAt = args.indexOf("--json");
const json = jsonAt >= 0 ? args.splice(jsonAt, 2)[1] : null;
const build = resolve(args[0] ?? "build");
process.env.VBALLS_WEB_SITE ??= `${build}/web`;
process.env.VBALLS_WEB_MODULES ??= `${build}/web-npm`;

const { missingBrowser } = await import("../../tests/web/support/browser.mjs");
const { goto, openSite, waitRunning } = await import("../../tests/web/support/page.mjs");
const { kPrompt, playTheShow, renderedTimeline, soundOnTheTimeline, waitForRow } = await import(
  "../../tests/web/support/native.mjs"
);
const { sweepStarts } = await import("../../tests/web/support/sound.mjs");

const why = missingBrowser();
if (why) {
  console.log(`not measured: ${why}`);
  if (json) writeFileSync(json, JSON.stringify({ runs, why }));
  process.exit(0);
}

function browserCpuSeconds(profile) {
  let total = 0;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(profile)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      total += (Number(fields[11]) + Number(fields[12])) / 100;
    } catch {}
  }
  return total;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs, d = 1) => {
  const [least, most] = [Math.min(...xs), Math.max(...xs)].map((x) => x.toFixed(d));
  return least === most ? least : `${least} to ${most}`;
};
const kBurstReturn = 98; // periods: the fifth request's return, when the title is drawn

async function oneLoad(s, query) {
  const { page } = s;
  const logBefore = s.server.log.length;
  await goto(page, s.server.origin, query);
  await waitRunning(page);
  await waitForRow(page, 12, kPrompt);
  await page.waitForFunction(() => window.vballsWeb.speaker?.firstSoundAt);
  const marks = await page.evaluate(() => {
    const run = window.vballsWeb.run;
    return {
      title: run.titleAt,
      titleTicks: run.titleTicks,
      firstSound: run.speaker.firstSoundAt,
      titleEpoch: performance.timeOrigin + run.titleAt,
      firstTone: run.speaker.sent.find((m) => m.type === "sound")?.start,
    };
  });
  // What the page had asked for by the time the title was drawn.
  const before = s.server.log.slice(logBefore).filter((r) => r.at <= marks.titleEpoch);
  return {
    marks,
    bytes: before.reduce((n, r) => n + r.bytes, 0),
    engineRequests: before.filter((r) => r.path.startsWith("/emulators/")).length,
  };
}

async function measure() {
  const s = await openSite();
  try {
    const { page } = s;
    const cold = await oneLoad(s, "?game=demo&edition=native&record");
    // The prompt waits (the engine loaded meanwhile and held): 5 s, and
    // the 5 s after them, when the browser has long put the engine's files
    // in its cache.
    await new Promise((r) => setTimeout(r, 1500));
    const cpuOver5s = async () => {
      const cpu0 = browserCpuSeconds(s.browser.profile);
      const t0 = Date.now();
      await new Promise((r) => setTimeout(r, 5000));
      return ((browserCpuSeconds(s.browser.profile) - cpu0) / ((Date.now() - t0) / 1000)) * 100;
    };
    const cpu = await cpuOver5s();
    const cpuLater = await cpuOver5s();
    await playTheShow(page);
    const got = await renderedTimeline(page);
    const { unitsPerSample: ups, unitsPerPeriod: upp } = got.report;
    // Every boundary between silence and sound, off its ideal place in
    // samples: the first and last nonzero samples against the boundary.
    const { rendered: stretches, queued: sounding } = soundOnTheTimeline(got);
    const boundaryErrors = [];
    sounding.forEach((w, i) => {
      const st = stretches[i];
      if (!st) return;
      boundaryErrors.push(Math.abs((w.start * upp - st.start) / ups - 0.5) - 0.5);
      boundaryErrors.push(Math.abs((w.end * upp - st.end) / ups - 0.5) - 0.5);
    });
    // The falling sweeps' starts (a 4000 Hz tone after a low one) found in
    // the wave, against their periods' boundaries.
    const wave = Float32Array.from(got.blocks.flatMap((b) => b.samples));
    const positionOf = (i) => got.blocks[Math.floor(i / 128)].position + (i % 128) * ups;
    const starts = sweepStarts(wave, got.rate, 0, wave.length);
    const sweepTones = got.sent.filter(
      (t, k) => k > 0 && t.divisor === Math.floor(1193180 / 4000) && got.sent[k - 1].divisor > 1000,
    );
    // Each start found against the nearest sweep's boundary; one more than
    // a period from any is no sweep's start (the finder's mistake).
    const sweepErrors = starts
      .map((i) => {
        const at = positionOf(i);
        return (
          sweepTones.reduce((best, t) => Math.min(best, Math.abs(at - t.start * upp)), Infinity) /
          ups
        );
      })
      .filter((e) => e * ups < upp);
    const titleAfterBurst = cold.marks.titleTicks / 2048 - cold.marks.firstTone;
    // Again in the same browser: its caches warm.
    const warm = await oneLoad(s, "?game=demo&edition=native");
    return {
      firstTone: cold.marks.firstSound,
      title: cold.marks.title,
      titleAfterBurst,
      titleMinusHeard: cold.marks.title - cold.marks.firstSound,
      warmFirstTone: warm.marks.firstSound,
      warmTitle: warm.marks.title,
      bytes: cold.bytes,
      engineRequestsBeforeTitle: cold.engineRequests,
      cpu,
      cpuLater,
      boundaryWorst: Math.max(...boundaryErrors),
      boundaries: boundaryErrors.length,
      boundariesHeld: boundaryErrors.filter((e) => e <= 0).length,
      sweepMedian: median(sweepErrors),
      sweepWorst: Math.max(...sweepErrors),
      sweeps: sweepErrors.length,
      late: got.report.late,
      outputLatency: got.latency.output,
      baseLatency: got.latency.base,
      rate: got.rate,
    };
  } finally {
    await s.close();
  }
}

const all = [];
for (let i = 0; i < runs; ++i) all.push(await measure());
const pick = (k) => all.map((r) => r[k]);
// The bytes vary only where a run's requests do.
const bytesSpread = new Set(pick("bytes")).size > 1 ? ` (${range(pick("bytes"), 0)})` : "";
const msAfterReturn = (periods) => ((periods - kBurstReturn) * 2048 * 1000) / 1193180;
// Each figure, as a row of the native edition's table in docs/figures.md.
const rows = [
  [
    "navigation to the first tone heard, cold",
    `${median(pick("firstTone")).toFixed(0)} ms (${range(pick("firstTone"), 0)})`,
  ],
  [
    "the same, the page loaded again in the same browser",
    `${median(pick("warmFirstTone")).toFixed(0)} ms`,
  ],
  [
    "navigation to the title drawn, cold",
    `${median(pick("title")).toFixed(0)} ms (${range(pick("title"), 0)})`,
  ],
  ["the same, loaded again", `${median(pick("warmTitle")).toFixed(0)} ms`],
  [
    "the title on the module's clock, after the burst's start",
    `${median(pick("titleAfterBurst")).toFixed(1)} periods (${range(pick("titleAfterBurst"))}), ` +
      `${msAfterReturn(median(pick("titleAfterBurst"))).toFixed(1)} ms (${range(pick("titleAfterBurst").map(msAfterReturn))}) after the fifth request's return at ${kBurstReturn}; ` +
      `${median(pick("titleMinusHeard")).toFixed(1)} ms after the first tone was heard`,
  ],
  [
    "bytes before the title",
    `${median(pick("bytes")).toLocaleString("en-US")} B${bytesSpread}; engine files asked for by then: ${Math.max(...pick("engineRequestsBeforeTitle"))}`,
  ],
  [
    "CPU of the browser's processes while the prompt waits 5 s",
    `${median(pick("cpu")).toFixed(2)} % of a core (${range(pick("cpu"), 2)}); the 5 s after: ${median(pick("cpuLater")).toFixed(2)} % (${range(pick("cpuLater"), 2)})`,
  ],
  [
    "silence/sound boundaries in the sample that holds their period boundary",
    `${all.reduce((n, r) => n + r.boundariesHeld, 0)} of ${all.reduce((n, r) => n + r.boundaries, 0)} (a boundary's distance outside it, worst: ${Math.max(0, ...pick("boundaryWorst")).toFixed(2)} samples)`,
  ],
  [
    "the falling sweeps' starts found in the samples, off their period boundary",
    `median ${median(pick("sweepMedian")).toFixed(2)}, worst ${Math.max(...pick("sweepWorst")).toFixed(2)} samples (${median(pick("sweeps"))} found a run)`,
  ],
  [
    "tones that reached the worklet after the render had passed their start",
    `${Math.max(...pick("late"))}`,
  ],
  [
    "outputLatency, baseLatency",
    `${Math.round(median(pick("outputLatency")) * 1000)} ms, ${Math.round(median(pick("baseLatency")) * 1000)} ms at ${all[0].rate} Hz`,
  ],
];
console.log(`The native edition (vballs.wasm), ${runs} runs, headless Chromium:`);
for (const [what, value] of rows) console.log(`- ${what}: ${value}`);
if (json) writeFileSync(json, JSON.stringify({ runs, rows }));
