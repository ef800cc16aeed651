// Lays out the site in OUT: the page and its scripts, the engine's files from
// node_modules, VBALLS.COM and the demo game, and site.json naming the engine.
//   node build.mjs OUT VBALLS.COM DEMO_DIR [NODE_MODULES [VBALLS_WASM]]
// NODE_MODULES: where `npm ci` installed the packages (web/node_modules when
// left out); VBALLS_WASM: the native edition's module, laid out with its
// scripts in native/. Each engine's worker script gets engine/report-errors.js at its
// end, which tells the page when the engine has stopped on an error,
// engine/quiet-hold.js, with which a held engine sleeps without a timer, and
// DOSBox-X's (both builds) engine/honour-permissions.js, which lets the score
// files' protection hold. The service worker (src/service-worker.js) goes to
// the site's top with the list of the site's files and the build's version;
// the web app's manifest and icon (app/) too. Last, every file worth it gets a
// brotli (.br) and a gzip (.gz) copy beside it, which tools/serve-web.py sends
// to a browser that takes them; the copies are kept by their content's hash in
// OUT-compressed/, since brotli's best takes a core 40 s for each engine.

import { createHash } from "node:crypto";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { brotliCompress, constants as zlib, gzip } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const [out, vballsCom, demoDir, modulesArg, vballsWasm] = process.argv.slice(2);
const modules = modulesArg ?? join(here, "node_modules");
if (!out || !vballsCom || !demoDir) {
  console.error("usage: node build.mjs OUT VBALLS.COM DEMO_DIR [NODE_MODULES]");
  process.exit(2);
}

const engine = JSON.parse(readFileSync(join(modules, "emulators/package.json"), "utf8"));
const engineFiles = ["emulators.js", "wdosbox.wasm", "wdosbox-x.wasm", "wdosbox-x-jspi.wasm"];
const workerScripts = {
  "wdosbox.js": ["quiet-hold.js", "report-errors.js"],
  "wdosbox-x.js": [
    "quiet-hold.js",
    "honour-permissions.js",
    "no-network-drives.js",
    "report-errors.js",
  ],
  "wdosbox-x-jspi.js": [
    "quiet-hold.js",
    "honour-permissions.js",
    "no-network-drives.js",
    "report-errors.js",
  ],
};

function copy(from, to) {
  mkdirSync(dirname(to), { recursive: true });
  copyFileSync(from, to);
}

rmSync(out, { recursive: true, force: true });
for (const name of ["index.html", "style.css"]) copy(join(here, name), join(out, name));
const serviceWorker = "service-worker.js";
for (const name of readdirSync(join(here, "src")).filter((n) => n !== serviceWorker)) {
  copy(join(here, "src", name), join(out, "src", name));
}
for (const name of readdirSync(join(here, "app"))) copy(join(here, "app", name), join(out, name));
const dist = join(modules, "emulators/dist");
for (const name of engineFiles) copy(join(dist, name), join(out, "emulators", name));
for (const [script, additions] of Object.entries(workerScripts)) {
  writeFileSync(
    join(out, "emulators", script),
    [
      readFileSync(join(dist, script), "utf8"),
      ...additions.map((name) => readFileSync(join(here, "engine", name), "utf8")),
    ].join("\n"),
  );
}
copy(join(modules, "fflate/esm/browser.js"), join(out, "fflate/browser.js"));
copy(join(modules, "fflate/LICENSE"), join(out, "fflate/LICENSE"));
copy(vballsCom, join(out, "dos/VBALLS.COM"));
for (const name of readdirSync(join(here, "native")))
  copy(join(here, "native", name), join(out, "native", name));
if (vballsWasm) copy(vballsWasm, join(out, "native/vballs.wasm"));

const demoFiles = readdirSync(demoDir)
  .filter((name) => statSync(join(demoDir, name)).isFile())
  .sort();
for (const name of demoFiles) copy(join(demoDir, name), join(out, "demo", name));
writeFileSync(join(out, "demo/files.json"), JSON.stringify(demoFiles) + "\n");

const source = (engine.repository?.url ?? "").replace(/^git\+/, "").replace(/\.git$/, "");
// The modules' sizes: a server that sends them compressed names the
// compressed size in Content-Length, and the page shows the load's progress.
const sizes = Object.fromEntries(
  engineFiles
    .filter((name) => name.endsWith(".wasm"))
    .map((name) => [name, statSync(join(out, "emulators", name)).size]),
);
writeFileSync(
  join(out, "site.json"),
  JSON.stringify(
    {
      engine: {
        package: engine.name,
        version: engine.version,
        license: engine.license,
        source,
        sizes,
      },
    },
    null,
    2,
  ) + "\n",
);

function siteFiles(dir) {
  return readdirSync(dir, { withFileTypes: true })
    .flatMap((entry) =>
      entry.isDirectory()
        ? siteFiles(join(dir, entry.name))
        : [relative(out, join(dir, entry.name)).split(sep).join("/")],
    )
    .sort();
}

// The service worker, with what it keeps and the version of its cache: the
// hash of every file of the site, so that any change makes a new cache.
const laidOut = siteFiles(out);
const hash = createHash("sha256");
for (const file of laidOut)
  hash
    .update(file)
    .update("\0")
    .update(readFileSync(join(out, file)))
    .update("\0");
const enginesModules = Object.keys(sizes).map((name) => `emulators/${name}`);
const kSite = {
  version: hash.digest("hex").slice(0, 16),
  files: laidOut.filter((file) => !enginesModules.includes(file)),
  engines: enginesModules,
};
writeFileSync(
  join(out, serviceWorker),
  `const kSite = ${JSON.stringify(kSite)};\n\n` +
    readFileSync(join(here, "src", serviceWorker), "utf8"),
);

// Compressed copies of the files that shrink by a tenth at least (of 1 KiB
// and more: below, the headers outweigh the saving).
const compressCache = `${out}-compressed`;
mkdirSync(compressCache, { recursive: true });
const brotli = promisify(brotliCompress);
const gzipped = promisify(gzip);
const encoders = {
  br: (bytes) =>
    brotli(bytes, {
      params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }),
  gz: (bytes) => gzipped(bytes, { level: 9 }),
};
const used = new Set();
async function compressed(bytes, suffix) {
  const name = createHash("sha256").update(bytes).digest("hex") + "." + suffix;
  const kept = join(compressCache, name);
  used.add(name);
  if (existsSync(kept)) return readFileSync(kept);
  const squeezed = await encoders[suffix](bytes);
  // Whole or not at all: a build cut off here leaves no half copy to be taken.
  writeFileSync(`${kept}.part`, squeezed);
  renameSync(`${kept}.part`, kept);
  return squeezed;
}
await Promise.all(
  siteFiles(out).flatMap((file) => {
    const bytes = readFileSync(join(out, file));
    if (bytes.length < 1024) return [];
    return Object.keys(encoders).map(async (suffix) => {
      const squeezed = await compressed(bytes, suffix);
      if (squeezed.length <= bytes.length * 0.9)
        writeFileSync(join(out, `${file}.${suffix}`), squeezed);
    });
  }),
);
for (const name of readdirSync(compressCache))
  if (!used.has(name)) rmSync(join(compressCache, name));
