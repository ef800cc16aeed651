// The two DOSBox builds that the `emulators` package ships, what each is
// started with, and whether it keeps the game's score files write-protected
// (docs/web.md tells what was found).

import { quietStartSettings } from "./quiet-start.js";

// The machine both editions' engines are: every section of the
// configuration but the autoexec. Nothing of the engine's own is shown
// (quiet-start.js).
export function machineSettings(backend) {
  return [
    "[sdl]",
    "autolock=false",
    "[dosbox]",
    "machine=svga_s3",
    "memsize=16",
    ...quietStartSettings(backend),
    "[cpu]",
    "core=auto",
    `cycles=${backend.cycles}`,
    "[mixer]",
    "rate=44100",
    "[speaker]",
    "pcspeaker=true",
    "pcrate=44100",
  ];
}

// The DOSBox configuration of a run: the game's directory as drive C:, the
// page's programs (VBALLS.COM) as drive D:, VBALLS.COM started in C:\, and
// a mark left on D: when it has returned, which the page waits for.
export function dosboxConf(backend, command) {
  return [
    ...machineSettings(backend),
    "[autoexec]",
    "@echo off",
    "mount c game >nul",
    "mount d programs >nul",
    "cls",
    "c:",
    "cd \\",
    command,
    "echo end>d:\\ENDED.TXT",
    "",
  ].join("\n");
}

// Whether this browser can run a WebAssembly module built for JavaScript
// Promise Integration (Chromium does since version 137).
export const hasJspi =
  typeof WebAssembly?.Suspending === "function" && typeof WebAssembly?.promising === "function";

export const backends = {
  dosbox: {
    id: "dosbox",
    name: "DOSBox",
    moduleName: "WDOSBOX",
    wasm: "wdosbox.wasm",
    script: "wdosbox.js",
    cycles: "max",
    start: (emulators, init, options) => emulators.dosboxWorker(init, options),
    // Its ATTRIB does nothing: the score files stay writable.
    protectsScores: false,
  },
  "dosbox-x": {
    id: "dosbox-x",
    name: "DOSBox-X",
    cycles: "max",
    // Its ATTRIB sets the read-only bit, which holds once the engine's file
    // system honours it (engine/honour-permissions.js).
    protectsScores: true,
    // Two builds of it: the one that waits through JavaScript Promise
    // Integration, and the one that waits through Asyncify, which now and
    // then traps for good when a DOS program ends (docs/web.md), for the
    // browsers without the first.
    builds: {
      jspi: {
        build: "jspi",
        moduleName: "WDOSBOXXJSPI",
        wasm: "wdosbox-x-jspi.wasm",
        script: "wdosbox-x-jspi.js",
        start: (emulators, init, options) => emulators.dosboxXJspiWorker(init, options),
      },
      asyncify: {
        build: "asyncify",
        moduleName: "WDOSBOXX",
        wasm: "wdosbox-x.wasm",
        script: "wdosbox-x.js",
        start: (emulators, init, options) => emulators.dosboxXWorker(init, options),
      },
    },
  },
};

// `backend` with the build that this browser runs: the JSPI build where the
// browser has it and `asyncify` is not asked for (the tests ask for it).
export function runnable(backend, { asyncify = false } = {}) {
  if (!backend.builds) return backend;
  const build = hasJspi && !asyncify ? backend.builds.jspi : backend.builds.asyncify;
  return { ...backend, ...build };
}
