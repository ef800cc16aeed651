// The game in the engine: LOADHIGH's DOS program (vortano.exe) run in
// DOSBox-X (or DOSBox) compiled to WebAssembly, as the engine edition runs
// VBALLS.COM (web/src/). The engine is loaded and started in the background
// once the title shows (prepare()), and held (paused, so that it costs
// nothing) at its autoexec's wait for the page's batch file. When the
// program is to run, the folder's files go into the engine, the batch file
// mounts them as C:, makes the files read-only that attrib +r left so, and
// runs the program; the engine's picture, sound and keys are the player's
// until it has ended; then every file is read back into the folder.

import { machineSettings, runnable } from "../src/backends.js";
import { loadEngine } from "../src/engine-loader.js";
import { EngineWatch } from "../src/engine-watch.js";
import { Keyboard } from "../src/keys.js";
import { EngineStopped } from "../src/run.js";
import { Screen } from "../src/screen.js";
import { Speaker } from "../src/speaker.js";

const kGameDir = "game";
const kProgramsDir = "programs";
const kGo = "GO.BAT";
const kEnded = "ENDED.TXT";

// The engine's configuration: D: is the page's, where the batch file comes;
// the engine waits for it, runs it and leaves the mark of its end.
function conf(backend) {
  return [
    ...machineSettings(backend),
    "[autoexec]",
    "@echo off",
    `mount d ${kProgramsDir} >nul`,
    "d:",
    ":wait",
    `if not exist d:\\${kGo} goto wait`,
    `call d:\\${kGo}`,
    `echo end>d:\\${kEnded}`,
    "",
  ].join("\n");
}

const child = (node, name) => (node?.nodes ?? []).find((n) => n.name === name) ?? null;
const latin1Bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class EngineGame {
  // backend: one of web/src/backends.js's; canvas: the engine's picture.
  constructor({ backend, canvas, asyncify = false, record = false }) {
    this.backend = runnable(backend, { asyncify });
    this.canvas = canvas;
    this.record = record;
    this.ci = null;
    this.starting = null;
    this.marks = {};
  }

  // Loads and starts the engine, once; it waits, held, until run.
  prepare() {
    this.starting ??= (async () => {
      this.marks.loading = performance.now();
      const emulators = await loadEngine(this.backend);
      const ci = await this.backend.start(emulators, [conf(this.backend)], { audioWorklet: false });
      if (this.backend.protectsScores)
        ci.transport?.sendMessageToServer?.("vballs-honour-permissions", {});
      ci.pause();
      this.ci = ci;
      this.marks.ready = performance.now();
      return ci;
    })();
    return this.starting;
  }

  // The command interpreter's LOADHIGH: runs `entry` (a file of the folder)
  // with `tail`, and settles when it has ended. run: the native run, whose
  // folder, screen view and keyboard the engine stands in for meanwhile.
  async runProgram({ entry, tail }, run) {
    const ci = await this.prepare();
    const files = run.folder.dosFiles();
    for (const file of files) await ci.fsWriteFile(`${kGameDir}/${file.name}`, file.bytes.slice());
    // The screen is cleared first: the engine's picture is shown from its
    // first blank screen on (web/src/screen.js). DOS's ATTRIB +R writes
    // nothing; DOSBox-X's lists the file, so its report goes to NUL.
    const batch = [
      "@echo off",
      "cls",
      `mount c ${kGameDir} >nul`,
      "c:",
      "cd \\",
      ...files.filter((f) => f.readOnly).map((f) => `attrib +r ${f.name} >nul`),
      `${entry.name}${tail}`,
      "",
    ].join("\r\n");
    await ci.fsWriteFile(`${kProgramsDir}/${kGo}`, latin1Bytes(batch));

    const screen = new Screen(this.canvas);
    const speaker = new Speaker({ record: this.record });
    const keyboard = new Keyboard(window);
    const events = ci.events();
    screen.attach(events, ci);
    speaker.attach(events, ci.soundFrequency());
    run.keyboard.detach();
    keyboard.attach(ci);
    run.view.hidden = true;
    this.canvas.classList.remove("engine-hidden");
    this.canvas.focus({ preventScroll: true });
    this.screen = screen;
    this.speaker = speaker;
    this.marks.gameStarted = performance.now();
    // An engine that stops in the middle of the game (no picture and no
    // sound for a while, as web/src/engine-watch.js tells) ends the run with
    // the page's notice; the player's folder is as it was.
    let stop;
    const stopped = new Promise((_, reject) => (stop = reject));
    stopped.catch(() => {});
    const watch = new EngineWatch({
      onQuiet: (ms) =>
        stop(
          new EngineStopped(
            `${this.backend.name} stopped: it has sent no picture and no sound for ${Math.round(ms / 1000)} seconds.`,
          ),
        ),
    });
    events.onFrame(() => watch.heard());
    events.onSoundPush(() => watch.heard());
    watch.start();
    ci.resume();
    try {
      for (;;) {
        await Promise.race([sleep(250), stopped]);
        if (child(child(await Promise.race([ci.fsTree(), stopped]), kProgramsDir), kEnded)) break;
      }
      watch.stop();
      this.marks.gameEnded = performance.now();
      await this.readBack(ci, run.folder);
    } finally {
      watch.stop();
      keyboard.detach();
      speaker.close();
      this.canvas.classList.add("engine-hidden");
      run.view.hidden = false;
      run.keyboard.attach();
      run.view.focus();
      // Ended here, once: an engine is run for one program.
      this.ci = null;
      this.starting = null;
      ci.pause();
      await Promise.race([ci.exit(), sleep(2000)]);
    }
  }

  // The engine's files into the folder: a file of the folder takes the
  // engine's bytes under its own name; one the engine made comes under the
  // name it has there; one the engine no longer has is gone from the folder.
  async readBack(ci, folder) {
    const tree = child(await ci.fsTree(), kGameDir);
    const found = [];
    for (const node of tree?.nodes ?? []) {
      if (node.nodes !== null) continue;
      found.push({ name: node.name, bytes: await ci.fsReadFile(`${kGameDir}/${node.name}`) });
    }
    const kept = new Set();
    for (const file of found) {
      const entry = folder.find(file.name) ?? folder.add(file.name);
      entry.bytes = file.bytes;
      kept.add(entry);
    }
    for (const entry of folder.dosFiles()) if (!kept.has(entry)) folder.remove(entry);
  }

  // An engine started but never run is ended with the run.
  async close() {
    const starting = this.starting;
    this.starting = null;
    if (!starting) return;
    const ci = await starting.catch(() => null);
    if (ci) await Promise.race([ci.exit(), sleep(2000)]);
  }
}
