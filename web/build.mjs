// Lays out the site in OUT: the page and its scripts, the engine's files from
// node_modules, VBALLS.COM and the demo game, and site.json naming the engine.
//   node build.mjs OUT VBALLS.COM DEMO_DIR [NODE_MODULES [VBALLS_WASM]]
// NODE_MODULES: where `npm ci` installed the packages (web/node_modules when
// left out); VBALLS_WASM: the native edition's module, laid out with its
// scripts in native/. Each engine's worker script gets engine/report-errors.js at its
// end, which tells the page when the engine has stopped on an error,
// engine/quiet-hold.js, with which a held engine sleeps without a timer, and
// DOSBox-X's (both builds) engine/honour-permissions.js, which lets the score
// files' protection hold.

import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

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
  "wdosbox-x.js": ["quiet-hold.js", "honour-permissions.js", "no-network-drives.js", "report-errors.js"],
  "wdosbox-x-jspi.js": ["quiet-hold.js", "honour-permissions.js", "no-network-drives.js", "report-errors.js"],
};

function copy(from, to) {
  mkdirSync(dirname(to), { recursive: true });
  copyFileSync(from, to);
}

rmSync(out, { recursive: true, force: true });
for (const name of ["index.html", "style.css"]) copy(join(here, name), join(out, name));
for (const name of readdirSync(join(here, "src"))) copy(join(here, "src", name), join(out, "src", name));
const dist = join(modules, "emulators/dist");
for (const name of engineFiles) copy(join(dist, name), join(out, "emulators", name));
for (const [script, additions] of Object.entries(workerScripts)) {
  writeFileSync(join(out, "emulators", script), [readFileSync(join(dist, script), "utf8"),
    ...additions.map((name) => readFileSync(join(here, "engine", name), "utf8"))].join("\n"));
}
copy(join(modules, "fflate/esm/browser.js"), join(out, "fflate/browser.js"));
copy(join(modules, "fflate/LICENSE"), join(out, "fflate/LICENSE"));
copy(vballsCom, join(out, "dos/VBALLS.COM"));
for (const name of readdirSync(join(here, "native"))) copy(join(here, "native", name), join(out, "native", name));
if (vballsWasm) copy(vballsWasm, join(out, "native/vballs.wasm"));

const demoFiles = readdirSync(demoDir).filter((name) => statSync(join(demoDir, name)).isFile()).sort();
for (const name of demoFiles) copy(join(demoDir, name), join(out, "demo", name));
writeFileSync(join(out, "demo/files.json"), JSON.stringify(demoFiles) + "\n");

const source = (engine.repository?.url ?? "").replace(/^git\+/, "").replace(/\.git$/, "");
writeFileSync(join(out, "site.json"), JSON.stringify({
  engine: { package: engine.name, version: engine.version, license: engine.license, source },
}, null, 2) + "\n");
