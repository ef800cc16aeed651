// Debian's Chromium, headless, driven through playwright-core (which never
// downloads a browser of its own), in a fresh profile of its own.

import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);

export const chromiumPath = process.env.VBALLS_CHROMIUM ?? "/usr/bin/chromium";

// Why the browser tests cannot run here, or null.
export function missingBrowser() {
  if (!existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (apt-get install chromium)`;
  try {
    require.resolve("playwright-core", { paths: [process.env.VBALLS_WEB_MODULES ?? process.cwd()] });
  } catch {
    return "playwright-core is not installed (npm ci in web/)";
  }
  return null;
}

function playwright() {
  return require(require.resolve("playwright-core", { paths: [process.env.VBALLS_WEB_MODULES ?? process.cwd()] }));
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), "vballs-chromium-"));
  const asRoot = process.getuid?.() === 0;
  const context = await playwright().chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    // The sandbox cannot start as root; elsewhere it stays on.
    chromiumSandbox: !asRoot,
    args: [
      "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
    ],
    viewport: { width: 1100, height: 900 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    profile,
    async close() {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
