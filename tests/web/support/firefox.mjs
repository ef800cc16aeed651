// Debian's Firefox ESR, headless, driven over WebDriver BiDi by
// puppeteer-core (playwright-core drives only a Firefox of its own build,
// which cannot be had here), in a fresh profile, its sound allowed to start
// without a click.

import { existsSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);

export const firefoxPath = process.env.VBALLS_FIREFOX ?? "/usr/bin/firefox-esr";

function puppeteerPath() {
  return require.resolve("puppeteer-core", {
    paths: [process.env.VBALLS_WEB_MODULES ?? process.cwd()],
  });
}

// Why Firefox cannot be driven here, or null.
export function missingFirefox() {
  if (!existsSync(firefoxPath)) return `no Firefox at ${firefoxPath} (apt-get install firefox-esr)`;
  try {
    puppeteerPath();
  } catch {
    return "puppeteer-core is not installed (npm ci in web/)";
  }
  return null;
}

export async function launchFirefox() {
  const { default: puppeteer } = await import(puppeteerPath());
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: firefoxPath,
    headless: true,
    // Service workers off, as in the Chromium tests (browser.mjs says why).
    extraPrefsFirefox: {
      "media.autoplay.default": 0,
      "media.autoplay.block-webaudio": false,
      "dom.serviceWorkers.enabled": false,
    },
  });
  const page = await browser.newPage();
  return { browser, page, close: () => browser.close().catch(() => {}) };
}
