#!/usr/bin/env node
// Draws the web app's PNG icons again from its SVG icon (web/app/icon.svg),
// for the systems that take no SVG icon: web/app/icon-192.png and
// icon-512.png, rendered by headless Chromium (Debian's, driven by the
// playwright-core that the site's build installs). The PNGs are kept in the
// repository, so that the site's build needs no browser.
//   node tools/make-icons.mjs [BUILD_DIR]      (BUILD_DIR: build/, for its web-npm/)

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const top = resolve(fileURLToPath(new URL("..", import.meta.url)));
const build = resolve(process.argv[2] ?? join(top, "build"));
const require = createRequire(import.meta.url);
const { chromium } = require(require.resolve("playwright-core", { paths: [join(build, "web-npm")] }));

const app = join(top, "web/app");
const svg = readFileSync(join(app, "icon.svg"), "utf8");
const browser = await chromium.launch({ executablePath: process.env.VBALLS_CHROMIUM ?? "/usr/bin/chromium",
  chromiumSandbox: process.getuid?.() !== 0 });
try {
  for (const size of [192, 512]) {
    const page = await browser.newPage({ viewport: { width: size, height: size } });
    await page.setContent(`<style>html,body{margin:0;background:transparent}svg{display:block;width:${size}px;` +
      `height:${size}px}</style>${svg}`);
    await page.screenshot({ path: join(app, `icon-${size}.png`), omitBackground: true });
    await page.close();
  }
} finally {
  await browser.close();
}
