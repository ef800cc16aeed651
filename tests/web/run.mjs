// Runs one browser test file with node's test runner, or says why it cannot
// run here and exits 77, which ctest reports as skipped.
//   node run.mjs FILE.test.mjs

import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { missingBrowser } from "./support/browser.mjs";

const site = process.env.VBALLS_WEB_SITE;
const why = !site || !existsSync(`${site}/index.html`)
  ? `the site is not built (${site ?? "VBALLS_WEB_SITE unset"}): build the target vballs_web`
  : missingBrowser();
if (why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}
const run = spawnSync(process.execPath, ["--test", "--test-reporter=spec", process.argv[2]], { stdio: "inherit" });
process.exit(run.status ?? 1);
