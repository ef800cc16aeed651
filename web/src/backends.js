// The two DOSBox builds that the `emulators` package ships, what each is
// started with, and whether it keeps the game's score files write-protected
// (docs/web.md tells what was found).

// The DOSBox configuration of a run: the game's directory as drive C:, the
// page's programs (VBALLS.COM) as drive D:, VBALLS.COM started in C:\, and
// a mark left on D: when it has returned, which the page waits for.
export function dosboxConf(backend, command) {
  return [
    "[sdl]",
    "autolock=false",
    "[dosbox]",
    "machine=svga_s3",
    "memsize=16",
    "[cpu]",
    "core=auto",
    "cycles=" + backend.cycles,
    "[mixer]",
    "rate=44100",
    "[speaker]",
    "pcspeaker=true",
    "pcrate=44100",
    "[autoexec]",
    "@echo off",
    "mount c game",
    "mount d programs",
    "c:",
    "cd \\",
    command,
    "echo end>d:\\ENDED.TXT",
    "",
  ].join("\n");
}

export const backends = {
  dosbox: {
    id: "dosbox",
    name: "DOSBox",
    moduleName: "WDOSBOX",
    wasm: "wdosbox.wasm",
    files: ["wdosbox.js", "wdosbox.wasm"],
    cycles: "max",
    start: (emulators, init, options) => emulators.dosboxWorker(init, options),
    // Its ATTRIB does nothing: the score files stay writable.
    protectsScores: false,
  },
  "dosbox-x": {
    id: "dosbox-x",
    name: "DOSBox-X",
    moduleName: "WDOSBOXX",
    wasm: "wdosbox-x.wasm",
    files: ["wdosbox-x.js", "wdosbox-x.wasm"],
    cycles: "max",
    start: (emulators, init, options) => emulators.dosboxXWorker(init, options),
    // Its ATTRIB sets the read-only bit, which holds once the engine's file
    // system honours it (engine/honour-permissions.js).
    protectsScores: true,
  },
};
