// The browser edition's figures, for each engine of the DOS edition (and, at the end,
// the native edition's, from native-figures.mjs): the bytes the page
// downloads, the times from the page's start to the first tone and to the
// title drawn, the opening burst's and the show's lengths and pitch, the
// show's plainly timed tone changes against the ideal PIT timeline, and the
// CPU that the page (every process of the browser) uses while the prompt
// waits. Prints a table in the columns of docs/figures.md.
//   node bench/web/figures.mjs [BUILD_DIR] [--runs N] [--markdown FILE]   (BUILD_DIR: build/)
// FILE gets the browser's tables of docs/figures.md, with the machine they
// came from: the engines' captures, their loads, and the native edition's.

import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { cpus, loadavg, release, totalmem } from "node:os";
import { resolve } from "node:path";

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 3;
const markdownAt = args.indexOf("--markdown");
const markdown = markdownAt >= 0 ? args.splice(markdownAt, 2)[1] : null;
const build = resolve(args[0] ?? "build");
process.env.VBALLS_WEB_SITE ??= `${build}/web`;
process.env.VBALLS_WEB_MODULES ??= `${build}/web-npm`;

const { missingBrowser } = await import("../../tests/web/support/browser.mjs");
const page_ = await import("../../tests/web/support/page.mjs");
const { kTimerPeriodMs, pitch, soundStretches, sweepStarts } = await import(
  "../../tests/web/support/sound.mjs"
);
const { colour, goto, openSite, press, type, waitForCell, waitRunning } = page_;

// The machine, in the words of the C++ benchmarks' line (bench/machine.cpp).
function machine() {
  const field = (file, key) => {
    try {
      const line = readFileSync(file, "utf8")
        .split("\n")
        .find((l) => l.startsWith(key));
      return (
        line
          ?.slice(line.search(/[:=]/) + 1)
          .trim()
          .replace(/^"|"$/g, "") ?? ""
      );
    } catch {
      return "";
    }
  };
  const cores = cpus().length;
  const allowed = field("/proc/self/status", "Cpus_allowed_list")
    .split(",")
    .reduce((n, r) => {
      const [a, b = a] = r.split("-").map(Number);
      return n + b - a + 1;
    }, 0);
  const niceness = Number(readFileSync("/proc/self/stat", "utf8").split(") ")[1].split(" ")[16]);
  let share = "";
  if ((allowed > 0 && allowed < cores) || niceness !== 0) {
    share =
      ` (run on ${allowed > 0 && allowed < cores ? allowed : "all"} of them` +
      `${niceness !== 0 ? `, at nice ${niceness}` : ""})`;
  }
  return (
    `${cpus()[0].model.trim()}, ${cores} cores${share}, ${Math.floor(totalmem() / 2 ** 30)} GiB, ` +
    `${field("/etc/os-release", "PRETTY_NAME")}, Linux ${release()}, Node ${process.versions.node}, ` +
    `load ${loadavg()[0].toFixed(2)} at the start, ${new Date().toISOString().slice(0, 10)}`
  );
}
const machineLine = machine();

const kCaptureHead =
  "| Capture | Burst | Pitch | Show | Changes timed | Change error, median | Worst |\n" +
  "| --- | --- | --- | --- | --- | --- | --- |";
const kLoadHead =
  "| Engine | Bytes downloaded | Page's start to the first tone | To the title drawn | " +
  "CPU while the prompt waits |\n| --- | --- | --- | --- | --- |";
const kNativeHead = "| Figure | Native edition |\n| --- | --- |";
const kEngines = [
  ["dosbox", "DOSBox"],
  ["dosbox-x", "DOSBox-X (JSPI build)"],
  ["dosbox-x&asyncify", "DOSBox-X (Asyncify build)"],
];

const why = missingBrowser();
if (why) {
  console.log(`not measured: ${why}`);
  if (markdown) {
    const none = (cells) => `| not measured: ${why} |${" |".repeat(cells)}`;
    writeFileSync(
      markdown,
      `Not measured on ${machineLine}.\n\n${kCaptureHead}\n${none(6)}\n\n` +
        `${kLoadHead}\n${none(4)}\n\n${kNativeHead}\n${none(1)}\n`,
    );
  }
  process.exit(0);
}

// CPU seconds of the browser's processes, found by their profile's folder.
function browserCpuSeconds(profile) {
  const tick = 100; // USER_HZ
  let total = 0;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(profile)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      total += (Number(fields[11]) + Number(fields[12])) / tick;
    } catch {}
  }
  return total;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// The runs' spread: one value when they agree; "-" where a run found none
// (no sweep start in a capture cut short).
const range = (xs, digits = 2) => {
  const found = xs.filter(Number.isFinite);
  if (found.length === 0) return "-";
  const [least, most] = [Math.min(...found), Math.max(...found)].map((x) => x.toFixed(digits));
  return least === most ? least : `${least}-${most}`;
};

async function measure(backend) {
  const s = await openSite();
  try {
    const { page } = s;
    await goto(page, s.server.origin, `?game=demo&record&edition=dos&backend=${backend}`);
    // The title drawn: the prompt's "?" on the first frame that shows it.
    await page.evaluate(
      () =>
        new Promise((done) => {
          const look = () => {
            const screen = window.vballsWeb.screen;
            if (!screen) return requestAnimationFrame(look);
            const before = screen.onFrame;
            screen.onFrame = (image) => {
              before(image);
              if (window.vballsWeb.marks.title || image.height !== 400) return;
              const w = image.width / 80;
              for (let x = 36 * w; x < 37 * w; ++x) {
                for (let y = 11 * 16; y < 12 * 16; ++y) {
                  const i = (y * image.width + x) * 4;
                  if (image.data[i] === 0 && image.data[i + 1] === 170 && image.data[i + 2] === 0) {
                    window.vballsWeb.marks.title = performance.now();
                    return;
                  }
                }
              }
            };
            done();
          };
          look();
        }),
    );
    await waitRunning(page);
    await waitForCell(page, 12, 37, colour.green);
    const bytes = s.server.sent.bytes;
    // The prompt waits: the browser's CPU over five seconds.
    const cpu0 = browserCpuSeconds(s.browser.profile);
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, 5000));
    const cpu = (browserCpuSeconds(s.browser.profile) - cpu0) / ((Date.now() - t0) / 1000);
    await type(page, "42");
    await press(page, "Enter");
    await waitForCell(page, 14, 23, colour.yellow);
    const marks = await page.evaluate(() => ({
      ...window.vballsWeb.marks,
      firstSound: window.vballsWeb.speaker.firstSoundAt,
    }));
    const { rate, samples } = await page.evaluate(() => ({
      rate: window.vballsWeb.speaker.sampleRate,
      samples: [...window.vballsWeb.speaker.recorded()],
    }));
    const wave = Float32Array.from(samples);
    const [burst, show] = soundStretches(wave, rate);
    const period = (rate * kTimerPeriodMs) / 1000; // samples
    const starts = sweepStarts(wave, rate, show.start, show.end + 1);
    // The falling sweeps' starts, 20 periods apart, the first as the origin.
    const errors = starts.map((at, m) => Math.abs(at - starts[0] - m * 20 * period));
    return {
      bytes,
      cpu: cpu * 100,
      firstTone: marks.firstSound,
      title: marks.title,
      burst: (burst.end - burst.start) / period,
      pitch: pitch(wave, rate, burst.start, burst.end),
      show: (show.end - show.start) / period,
      changes: starts.length,
      errorMedian: median(errors.slice(1)),
      errorWorst: Math.max(...errors),
    };
  } finally {
    await s.close();
  }
}

const engine = JSON.parse(readFileSync(`${process.env.VBALLS_WEB_SITE}/site.json`, "utf8")).engine;
console.log(
  `The browser edition, ${runs} runs of each engine (${engine.package} ${engine.version}), headless Chromium:\n`,
);
const rows = [];
// DOSBox-X's JSPI build is the one Chromium runs; its Asyncify build, the
// one of browsers without JSPI.
for (const [backend, name] of kEngines) {
  const all = [];
  for (let i = 0; i < runs; ++i) all.push(await measure(backend));
  const pick = (k) => all.map((r) => r[k]);
  rows.push({ name, all, pick });
  console.log(
    `${name}: bytes downloaded ${median(pick("bytes"))} B; page start to the first tone ` +
      `${median(pick("firstTone")).toFixed(0)} ms (${range(pick("firstTone"))}), to the title drawn ` +
      `${median(pick("title")).toFixed(0)} ms (${range(pick("title"))}); CPU while the prompt waits ` +
      `${median(pick("cpu")).toFixed(1)}% of a core (${range(pick("cpu"))})`,
  );
}
const samplesAndPeriods = (xs) => {
  const p = (44100 * kTimerPeriodMs) / 1000;
  return `${range(xs)} samples (${range(xs.map((x) => x / p))} periods)`;
};
const captures = rows.map(
  ({ name, pick }) =>
    `| VBALLS.COM in the page, ${name} | ${range(pick("burst"))} | ` +
    `${range(pick("pitch"))} | ${range(pick("show"))} | ${median(pick("changes"))} sweep starts | ` +
    `${samplesAndPeriods(pick("errorMedian"))} | ${samplesAndPeriods(pick("errorWorst"))} |`,
);
const wholeRange = (xs) => range(xs, 0).replace("-", " to ");
const loads = rows.map(
  ({ name, pick }) =>
    `| ${name} | ${median(pick("bytes")).toLocaleString("en-US")} B | ` +
    `${median(pick("firstTone")).toFixed(0)} ms (${wholeRange(pick("firstTone"))}) | ` +
    `${median(pick("title")).toFixed(0)} ms (${wholeRange(pick("title"))}) | ` +
    `${median(pick("cpu")).toFixed(0)} % of a core (${wholeRange(pick("cpu"))}) |`,
);
console.log(`\n${kCaptureHead}\n${captures.join("\n")}\n\n${kLoadHead}\n${loads.join("\n")}`);

// And the native edition's, the page's default (bench/web/native-figures.mjs).
console.log("");
const { spawnSync } = await import("node:child_process");
const { mkdtempSync, rmSync } = await import("node:fs");
const scratch = mkdtempSync("/tmp/vballs-native-figures-");
const nativeJson = `${scratch}/native.json`;
spawnSync(
  process.execPath,
  [
    new URL("./native-figures.mjs", import.meta.url).pathname,
    build,
    "--runs",
    String(runs),
    "--json",
    nativeJson,
  ],
  { stdio: "inherit" },
);
let native;
try {
  native = JSON.parse(readFileSync(nativeJson, "utf8"));
} catch {
  native = { why: "native-figures.mjs gave no figures" };
}
rmSync(scratch, { recursive: true, force: true });
const nativeRows = native.rows?.map(([what, value]) => `| ${what} | ${value} |`) ?? [
  `| not measured: ${native.why} | |`,
];
if (markdown) {
  writeFileSync(
    markdown,
    `Measured on ${machineLine}, headless Chromium, ${runs} runs of each engine ` +
      `(${engine.package} ${engine.version}) and of the native edition.\n\n` +
      `${kCaptureHead}\n${captures.join("\n")}\n\n${kLoadHead}\n${loads.join("\n")}\n\n` +
      `${kNativeHead}\n${nativeRows.join("\n")}\n`,
  );
}
