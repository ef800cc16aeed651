// The bytes a player's browser downloads from tools/serve-web.py: a first
// visit that plays the demo game to the prompt (each edition), and a second
// visit of the same browser. Measured as the bytes the server sends
// (headers included), through a relay that counts them, for the site as
// built (compressed copies, the service worker) and for the site as it was
// before them (a copy without the .br and .gz files and the service worker).
//   node bench/web/first-visit.mjs [BUILD_DIR]      (BUILD_DIR: build/)

import { cpSync, mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { createConnection, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const build = resolve(process.argv[2] ?? "build");
process.env.VBALLS_WEB_SITE ??= `${build}/web`;
process.env.VBALLS_WEB_MODULES ??= `${build}/web-npm`;

const { launch, missingBrowser } = await import("../../tests/web/support/browser.mjs");
const { colour, waitForCell, waitRunning } = await import("../../tests/web/support/page.mjs");
const { kPrompt, waitForRow } = await import("../../tests/web/support/native.mjs");
const { startServeWeb } = await import("../../tests/web/support/server.mjs");

const why = missingBrowser();
if (why) {
  console.log(`not measured: ${why}`);
  process.exit(0);
}

// A relay on a free port to `target` ({ host, port }): counts what the server sends.
async function countingRelay(target) {
  const sent = { bytes: 0 };
  const relay = createServer((client) => {
    const server = createConnection(target);
    server.on("data", (chunk) => (sent.bytes += chunk.length));
    client.pipe(server).pipe(client);
    client.on("error", () => server.destroy());
    server.on("error", () => client.destroy());
  });
  await new Promise((done) => relay.listen(0, "127.0.0.1", done));
  return { sent, origin: `http://127.0.0.1:${relay.address().port}`, close: () => relay.close() };
}

// Until nothing more has been sent for a second.
async function quiet(sent) {
  for (let last = -1; last !== sent.bytes; ) {
    last = sent.bytes;
    await sleep(1000);
  }
  return sent.bytes;
}

async function toThePrompt(page, origin, edition) {
  await page.goto(`${origin}/index.html?game=demo&edition=${edition}`);
  await page.waitForFunction(() => window.vballsWeb !== undefined);
  await waitRunning(page);
  if (edition === "native") await waitForRow(page, 12, kPrompt);
  else await waitForCell(page, 12, 37, colour.green);
  await page.waitForFunction(() => window.vballsOffline?.state !== "keeping");
}

async function visits(site, edition) {
  const serving = await startServeWeb(site);
  const relay = await countingRelay({
    host: "127.0.0.1",
    port: Number(new URL(serving.address).port),
  });
  const browser = await launch({ serviceWorkers: "allow" });
  try {
    await toThePrompt(browser.page, relay.origin, edition);
    const first = await quiet(relay.sent);
    const kept = await browser.page.evaluate(() => window.vballsOffline.state);
    await toThePrompt(browser.page, relay.origin, edition);
    const second = (await quiet(relay.sent)) - first;
    return { first, second, kept };
  } finally {
    await browser.close();
    relay.close();
    await serving.stop();
  }
}

// The site as it was: no compressed copies, no service worker.
function plainCopy(site) {
  const copy = join(mkdtempSync(join(tmpdir(), "vballs-plain-site-")), "web");
  cpSync(site, copy, {
    recursive: true,
    filter: (path) => !/\.(br|gz)$/.test(path) && !path.endsWith("/service-worker.js"),
  });
  return copy;
}

function siteBytes(dir, keep) {
  return readdirSync(dir, { withFileTypes: true }).reduce((sum, entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sum + siteBytes(path, keep);
    return keep(entry.name) ? sum + statSync(path).size : sum;
  }, 0);
}

const site = process.env.VBALLS_WEB_SITE;
const plain = plainCopy(site);
const kB = (n) => `${Math.round(n / 1000).toLocaleString("en")} kB`;
console.log(
  `site: ${kB(siteBytes(site, (name) => !/\.(br|gz)$/.test(name)))}; its brotli copies ` +
    `${kB(siteBytes(site, (name) => name.endsWith(".br")))}, gzip ${kB(siteBytes(site, (name) => name.endsWith(".gz")))}`,
);
try {
  for (const edition of ["native", "dos"]) {
    for (const [what, dir] of [
      ["before (plain files, no service worker)", plain],
      ["now", site],
    ]) {
      const { first, second, kept } = await visits(dir, edition);
      console.log(
        `${edition} edition, ${what}: first visit ${kB(first)} (${first} B), second visit ${kB(second)} ` +
          `(${second} B); the site ${kept}`,
      );
    }
  }
} finally {
  rmSync(join(plain, ".."), { recursive: true, force: true });
}
