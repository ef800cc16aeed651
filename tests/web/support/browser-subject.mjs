// A throwaway test process for leftovers.test.mjs: it launches a browser as
// the tests do, says its profile ("profile PATH", then "ready") and waits to
// be ended from outside.

import { launch } from "./browser.mjs";

const browser = await launch();
await browser.page.goto("about:blank");
process.stdout.write(`profile ${browser.profile}\nready\n`);
setInterval(() => {}, 1 << 30);
