// The site as tools/serve-web.py serves it to a player: each file compressed
// where the browser takes it (the build's .br and .gz copies), the web app's
// manifest and icon, and the service worker that keeps the site, so that a
// second visit with the network cut plays both editions to the title and
// the prompt, and the native edition's whole road with the game in the engine.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { get } from "node:http";
import { join, relative, sep } from "node:path";
import { after, before, describe, it } from "node:test";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { launch } from "./support/browser.mjs";
import { kKeyGate, kPrompt, waitForRow } from "./support/native.mjs";
import {
  colour,
  goto,
  patience,
  press,
  site,
  type,
  waitForCell,
  waitRunning,
  waitState,
} from "./support/page.mjs";
import { pagePolicy, startServeWeb } from "./support/server.mjs";

const decoders = { br: brotliDecompressSync, gzip: gunzipSync };

function siteFiles(dir = site) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory()
      ? siteFiles(join(dir, entry.name))
      : [relative(site, join(dir, entry.name)).split(sep).join("/")],
  );
}

// One request with the headers given: { status, headers, body }.
function request(url, headers = {}) {
  return new Promise((resolve, reject) => {
    get(url, { headers }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () =>
        resolve({
          status: response.statusCode,
          headers: response.headers,
          body: Buffer.concat(chunks),
        }),
      );
    }).on("error", reject);
  });
}

// The site's server is a Python script.
const noPython = spawnSync("python3", ["--version"]).error
  ? "python3 is not found: tools/serve-web.py cannot run"
  : false;

// For the tests of a describe(): serve-web.py on the site (`serving`), and a
// browser of its own (`browser`: a fresh profile, no service worker, no
// cache); the page's errors go to `problems`.
function servedSite() {
  const s = { serving: null, browser: null, problems: [] };
  before(async () => {
    s.serving = await startServeWeb(site);
    s.browser = await launch({ serviceWorkers: "allow" });
    s.browser.context.setDefaultTimeout(patience);
    s.browser.context.setDefaultNavigationTimeout(patience);
    s.browser.page.on("pageerror", (error) => s.problems.push(`page error: ${error.message}`));
    // Leaving in the middle of a run asks first.
    s.browser.page.on("dialog", (dialog) => dialog.accept().catch(() => {}));
  });
  after(async () => {
    await s.browser?.close();
    await s.serving?.stop();
  });
  return s;
}

// Whether the page's service worker has kept the site: "kept" or "not kept".
async function keptState(page) {
  await page.waitForFunction(() => window.vballsOffline?.state !== "keeping", null, {
    timeout: patience,
  });
  return page.evaluate(() => window.vballsOffline.state);
}

describe("the site served to a player", { skip: noPython }, () => {
  const s = servedSite();

  it("has a .br and a .gz beside each file worth compressing, each the file itself once decoded", () => {
    const files = siteFiles();
    const originals = files.filter((file) => !/\.(br|gz)$/.test(file));
    // The page, its scripts and the engines' modules are the bulk of a visit.
    for (const file of [
      "index.html",
      "src/main.js",
      "service-worker.js",
      "native/vballs.wasm",
      "emulators/emulators.js",
      "emulators/wdosbox-x-jspi.wasm",
      "emulators/wdosbox.wasm",
    ]) {
      assert.ok(
        files.includes(`${file}.br`) && files.includes(`${file}.gz`),
        `${file} has no compressed copies`,
      );
    }
    for (const file of originals) {
      const bytes = readFileSync(join(site, file));
      for (const [suffix, decode] of [
        [".br", brotliDecompressSync],
        [".gz", gunzipSync],
      ]) {
        if (!files.includes(file + suffix)) continue;
        const squeezed = readFileSync(join(site, file + suffix));
        assert.ok(squeezed.length < bytes.length, `${file}${suffix} is no smaller than ${file}`);
        assert.ok(decode(squeezed).equals(bytes), `${file}${suffix} is not ${file}`);
      }
    }
    for (const file of files.filter((f) => /\.(br|gz)$/.test(f))) {
      assert.ok(originals.includes(file.replace(/\.(br|gz)$/, "")), `${file} has no original`);
    }
  });

  it("sends a file compressed as the browser asks, with the original's type, the policy and Vary", async () => {
    const policy = pagePolicy(site);
    const cases = [
      // [path, Accept-Encoding, the encoding sent, the type]
      ["emulators/wdosbox.wasm", "gzip, deflate, br, zstd", "br", "application/wasm"],
      ["emulators/wdosbox.wasm", "gzip, deflate", "gzip", "application/wasm"],
      ["emulators/wdosbox.wasm", "br;q=0, gzip", "gzip", "application/wasm"],
      ["emulators/wdosbox.wasm", "gzip;q=0.5, br;q=0.8", "br", "application/wasm"],
      ["emulators/wdosbox.wasm", "*", "br", "application/wasm"],
      ["emulators/wdosbox.wasm", "identity", null, "application/wasm"],
      ["emulators/wdosbox.wasm", undefined, null, "application/wasm"],
      ["src/main.js", "gzip, br", "br", "text/javascript"],
      ["", "br", "br", "text/html"],
      ["index.html?game=demo", "gzip", "gzip", "text/html"],
      ["manifest.webmanifest", "br", null, "application/manifest+json"],
    ];
    for (const [path, accepts, encoding, type] of cases) {
      const what = `${path || "/"} for ${accepts}`;
      const response = await request(
        s.serving.address + path,
        accepts === undefined ? {} : { "Accept-Encoding": accepts },
      );
      assert.equal(response.status, 200, what);
      assert.equal(response.headers["content-encoding"], encoding ?? undefined, what);
      assert.match(
        response.headers["content-type"],
        new RegExp(`^${type.replace("+", "\\+")}`),
        what,
      );
      assert.equal(response.headers["content-security-policy"], policy, what);
      assert.equal(Number(response.headers["content-length"]), response.body.length, what);
      const file = path.replace(/\?.*/, "") || "index.html";
      const hasCopies = siteFiles().includes(`${file}.br`);
      assert.equal(response.headers.vary, hasCopies ? "Accept-Encoding" : undefined, what);
      const body = encoding ? decoders[encoding](response.body) : response.body;
      assert.ok(body.equals(readFileSync(join(site, file))), `${what}: not the file`);
    }
    // A copy unchanged since the browser's is not sent again.
    const first = await request(`${s.serving.address}emulators/emulators.js`, {
      "Accept-Encoding": "br",
    });
    const again = await request(`${s.serving.address}emulators/emulators.js`, {
      "Accept-Encoding": "br",
      "If-Modified-Since": first.headers["last-modified"],
    });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
  });

  it("shows the engine's load against the module's own size when it comes compressed", async () => {
    const { page } = s.browser;
    const sizes = JSON.parse(readFileSync(join(site, "site.json"), "utf8")).engine.sizes;
    await goto(page, s.serving.address.replace(/\/$/, ""), "?game=demo&edition=dos");
    await waitRunning(page);
    const shown = await page.evaluate(() => ({
      max: document.getElementById("progress-bar").max,
      value: document.getElementById("progress-bar").value,
      text: document.getElementById("progress-text").textContent,
    }));
    const size = sizes["wdosbox-x-jspi.wasm"];
    const mb = (size / 1e6).toFixed(1);
    assert.deepEqual(shown, {
      max: size,
      value: size,
      text: `Loading the engine: ${mb} of ${mb} MB`,
    });
  });

  it("names a valid web app manifest, with an icon, that Chromium finds installable", async () => {
    const { page, context } = s.browser;
    const manifest = await request(`${s.serving.address}manifest.webmanifest`);
    assert.equal(manifest.status, 200);
    const parsed = JSON.parse(manifest.body.toString("utf8"));
    for (const field of ["name", "short_name", "start_url", "display", "icons"])
      assert.ok(parsed[field], field);
    await goto(page, s.serving.address.replace(/\/$/, ""));
    const cdp = await context.newCDPSession(page);
    const { url, errors, manifest: seen } = await cdp.send("Page.getAppManifest");
    assert.equal(url, `${s.serving.address}manifest.webmanifest`);
    assert.deepEqual(errors, []);
    assert.equal(seen.name, parsed.name);
    assert.equal(seen.startUrl, `${s.serving.address}index.html`);
    assert.equal(seen.display, "kStandalone");
    // An SVG icon of any size, and PNGs for the systems that take no SVG,
    // each of the size it is named with.
    assert.deepEqual(seen.icons.map((icon) => icon.type).sort(), [
      "image/png",
      "image/png",
      "image/svg+xml",
    ]);
    for (const icon of seen.icons) {
      const response = await request(icon.url);
      assert.equal(response.status, 200, icon.url);
      assert.equal(response.headers["content-type"], icon.type, icon.url);
      if (icon.type === "image/svg+xml") {
        assert.match(response.body.toString("utf8"), /^<svg[^>]* viewBox="0 0 512 512"/, icon.url);
      } else {
        // The PNG's header: its width and height, big-endian, at 16 and 20.
        assert.equal(response.body.toString("latin1", 1, 4), "PNG", icon.url);
        assert.equal(
          `${response.body.readUInt32BE(16)}x${response.body.readUInt32BE(20)}`,
          icon.sizes,
          icon.url,
        );
      }
    }
    // The browser would offer to install the page: the manifest, its icon,
    // a secure origin (127.0.0.1), and the service worker.
    assert.equal(await keptState(page), "kept");
    assert.deepEqual((await cdp.send("Page.getInstallabilityErrors")).installabilityErrors, []);
    await cdp.detach();
    assert.deepEqual(s.problems, []);
  });
});

describe("the site on a second visit", { skip: noPython }, () => {
  const s = servedSite();

  it("plays both editions to the title and the prompt on a second visit with the network cut", async () => {
    const { page, context } = s.browser;
    const origin = s.serving.address.replace(/\/$/, "");
    // A cache of an older build, and one of another program on the origin,
    // laid in by a page that no service worker serves yet.
    await page.goto(`${origin}/site.json`);
    await page.evaluate(async () => {
      await (await caches.open("vballs-0000000000000000")).put("/old", new Response("old"));
      await (await caches.open("another-program")).put("/other", new Response("other"));
    });
    // The first visit: the page opened, nothing played.
    await goto(page, origin);
    assert.equal(await keptState(page), "kept");
    const version = readFileSync(join(site, "service-worker.js"), "utf8").match(
      /"version":"([0-9a-f]+)"/,
    )[1];
    assert.deepEqual((await page.evaluate(() => caches.keys())).sort(), [
      "another-program",
      `vballs-${version}`,
    ]);
    assert.match(await page.textContent("#offline-note"), /plays offline/);

    await s.serving.stop();
    s.serving = null;
    const cut = [];
    await context.route("**/*", (route) => {
      cut.push(route.request().url());
      route.abort("internetdisconnected");
    });
    try {
      await goto(page, origin, "?game=demo&edition=dos");
      await waitRunning(page);
      // The title drawn, then the prompt's green "?".
      await waitForCell(page, 6, 35, colour.brightRed);
      await waitForCell(page, 12, 37, colour.green);

      await goto(page, origin, "?game=demo&edition=native");
      await waitRunning(page);
      await waitForRow(page, 3, /V O R T A N O BALLS!/);
      await waitForRow(page, 12, kPrompt);
      // On to the game in the engine, its module from the cache.
      await type(page, "42");
      await press(page, "Enter");
      await waitForRow(page, 14, kKeyGate);
      await press(page, "Space");
      const { state, error } = await waitState(page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");
    } finally {
      await context.unroute("**/*");
    }
    // The network was asked, if at all, only whether the service worker has
    // a new build.
    assert.deepEqual(
      cut.filter((url) => !url.endsWith("/service-worker.js")),
      [],
    );
    assert.deepEqual(s.problems, []);
  });
});
