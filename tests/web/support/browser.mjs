// Debian's Chromium, headless, driven through playwright-core (which never
// downloads a browser of its own), in a fresh profile of its own, which a
// keeper removes, with any browser still on it, should the test end
// without closing it (profile-keeper.mjs).

import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { constants, tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);

export const chromiumPath = process.env.VBALLS_CHROMIUM ?? "/usr/bin/chromium";

// Why the browser tests cannot run here, or null.
export function missingBrowser() {
  if (!existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (apt-get install chromium)`;
  try {
    require.resolve("playwright-core", {
      paths: [process.env.VBALLS_WEB_MODULES ?? process.cwd()],
    });
  } catch {
    return "playwright-core is not installed (npm ci in web/)";
  }
  return null;
}

function playwright() {
  return require(
    require.resolve("playwright-core", {
      paths: [process.env.VBALLS_WEB_MODULES ?? process.cwd()],
    }),
  );
}

// The keeper watches this process through a pipe that only we hold: it
// closes when this process ends, however it ends, or when we close it.
function keepProfile(profile) {
  const keeper = spawn(
    process.execPath,
    [fileURLToPath(new URL("./profile-keeper.mjs", import.meta.url)), profile],
    {
      detached: true,
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    },
  );
  const watch = keeper.stdio[3];
  keeper.on("error", () => {});
  watch.on("error", () => {});
  keeper.unref();
  watch.unref();
  return watch;
}

// The close() of every browser still open. SIGTERM, SIGINT and SIGHUP
// (`timeout`, Ctrl+C, a closed terminal) close them all, then end the
// process by the signal, as they would have: playwright's own handlers
// would close the browsers and leave the process running.
const open = new Set();
const closePatienceMs = 5000;
let signalsTaken = false;

const endingSignals = ["SIGTERM", "SIGINT", "SIGHUP"];

function takeEndingSignals() {
  if (signalsTaken) return;
  signalsTaken = true;
  let ending = false;
  const onSignal = async (signal) => {
    // Once: a second signal waits for the browsers like the first.
    if (ending) return;
    ending = true;
    await Promise.race([
      Promise.all([...open].map((close) => close())),
      sleep(closePatienceMs, null, { ref: false }),
    ]);
    for (const s of endingSignals) process.off(s, onSignal);
    // Where another listener keeps the signal from ending the process, it
    // ends as a shell reports a death by that signal.
    if (process.listenerCount(signal) > 0) process.exit(128 + constants.signals[signal]);
    process.kill(process.pid, signal);
  };
  for (const signal of endingSignals) process.on(signal, onSignal);
}

// serviceWorkers: "block" (the default) keeps the site's service worker out
// of the tests that are not about it: its install would fetch the site anew
// beside the run under test, and serve the page's later fetches from its
// cache, out of the tests' server's count; "allow" for the tests of it.
// autoplayPolicy: Chromium's, as its flag names it; the tests' own lets the
// page play sound without a click, "document-user-activation-required" is a
// player's browser.
// Anything else: more of the browser context's options (a phone's
// viewport, touch).
export async function launch({
  serviceWorkers = "block",
  autoplayPolicy = "no-user-gesture-required",
  ...device
} = {}) {
  takeEndingSignals();
  const profile = mkdtempSync(join(tmpdir(), "vballs-chromium-"));
  const watch = keepProfile(profile);
  const asRoot = process.getuid?.() === 0;
  const context = await playwright().chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    // The sandbox cannot start as root; elsewhere it stays on.
    chromiumSandbox: !asRoot,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      `--autoplay-policy=${autoplayPolicy}`,
    ],
    viewport: { width: 1100, height: 900 },
    serviceWorkers,
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
    ...device,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const close = async () => {
    open.delete(close);
    await context.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
    watch.destroy();
  };
  open.add(close);
  return { context, page, profile, close };
}
