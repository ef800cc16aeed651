// Runs one browser test file with node's test runner, or says why it cannot
// run here and exits 77, which ctest reports as skipped.
//   node run.mjs FILE.test.mjs

import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { constants } from "node:os";
import { missingBrowser } from "./support/browser.mjs";

const site = process.env.VBALLS_WEB_SITE;
const why =
  !site || !existsSync(`${site}/index.html`)
    ? `the site is not built (${site ?? "VBALLS_WEB_SITE unset"}): build the target vballs_web`
    : missingBrowser();
if (why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}
const run = spawn(process.execPath, ["--test", "--test-reporter=spec", process.argv[2]], {
  stdio: "inherit",
});
// A signal that ends this process goes on to the tests (whatever they leave
// goes, support/browser.mjs), and this process ends as they did.
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(signal, () => run.kill(signal));
run.on("exit", (code, signal) => process.exit(code ?? 128 + (constants.signals[signal] ?? 0)));
