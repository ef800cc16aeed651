// One run of VBALLS.COM in the engine: the game's files in, the screen, the
// speaker and the keyboard wired to the page, and, when VBALLS.COM has
// returned, every file of the game's directory read back out.

import { dosboxConf } from "./backends.js";
import { loadEngine } from "./engine-loader.js";
import { EngineWatch } from "./engine-watch.js";

const kGameDir = "game";
const kProgramsDir = "programs";
const kEndMark = "ENDED.TXT";

// The regular files under `dir` of the engine's tree, as [path, size].
function filesUnder(node, prefix = "") {
  const found = [];
  for (const child of node.nodes ?? []) {
    const path = prefix + child.name;
    if (child.nodes === null) found.push([path, child.size]);
    else found.push(...filesUnder(child, path + "/"));
  }
  return found;
}

function child(node, name) {
  return (node?.nodes ?? []).find((n) => n.name === name) ?? null;
}

// The engine stopped before VBALLS.COM returned: it said so (a crash of its
// worker, a panic), or it went quiet (engine-watch.js).
export class EngineStopped extends Error {}

// How long an engine, its module compiled, may take to come up: about 1.5 s
// here (docs/web.md). One whose worker never answers would leave the page
// starting for ever.
export const kStartLimitMs = 30000;

// How long an engine asked to exit may take to answer before its worker is
// ended all the same: a stopped engine may never answer, and one left
// running would go on using the processor unseen.
const kExitLimitMs = 2000;

// Ends the engine `ci`: asks it to exit, and ends its worker should it not
// answer within kExitLimitMs (the library ends the worker on the answer).
async function endEngine(ci) {
  let timer;
  const answered = await Promise.race([
    ci.exit().then(
      () => true,
      () => false,
    ),
    new Promise((resolve) => (timer = setTimeout(() => resolve(false), kExitLimitMs))),
  ]);
  clearTimeout(timer);
  if (!answered) ci.transport?.exit?.();
}

// The engine's events as a run passes them on: only while `isOn()`. An engine
// on its way out still sends its last frames, sound and reports (its exit's
// among them); once its run is over they reach neither this run's page nor a
// later run's, which draws on the same canvas.
function whileOn(events, isOn) {
  const gate = (subscribe) => (consumer) =>
    subscribe((...args) => {
      if (isOn()) consumer(...args);
    });
  return {
    onFrameSize: gate(events.onFrameSize),
    onFrame: gate(events.onFrame),
    onSoundPush: gate(events.onSoundPush),
    onMessage: gate(events.onMessage),
    onExit: gate(events.onExit),
  };
}

export class Run {
  // gameFiles and programFiles: [{ name, bytes }]; command: the line the
  // DOS shell runs in C:\ (normally "d:\\VBALLS").
  constructor({ backend, gameFiles, programFiles, command, onProgress }) {
    this.backend = backend;
    this.gameFiles = gameFiles;
    this.programFiles = programFiles;
    this.command = command;
    this.onProgress = onProgress ?? (() => {});
    this.ci = null;
    this.ended = false;
    // Set by stop(): from then on nothing of the engine reaches the page.
    this.over = false;
    this.watch = null;
    // Settles with the engine's end when it stops on its own (a crash of its
    // worker, a panic): every wait of the run gives up then.
    this.stopped = new Promise((_, reject) => (this.engineStopped = reject));
    this.stopped.catch(() => {});
  }

  // The engine's reports: its worker's uncaught errors come as "[undefined]"
  // (no tag) or, from engine/report-errors.js, "[stopped]"; its panics as
  // "[panic]". And its silence: no frame and no sound for a while.
  listen(events) {
    events.onMessage((type, ...args) => {
      const text = args.join(" ");
      if (type === "error" && /^\[(undefined|panic|stopped)\]/.test(text)) {
        const said = text.replace(/^\[\w+\]/, "").trim();
        this.stopWith(
          new EngineStopped(
            `${this.backend.name} stopped: ${said}${/[.!]$/.test(said) ? "" : "."}`,
          ),
        );
      }
    });
    events.onExit(() =>
      this.stopWith(new EngineStopped(`${this.backend.name} ended before VBALLS.COM returned.`)),
    );
    this.watch = new EngineWatch({
      onQuiet: (ms) =>
        this.stopWith(
          new EngineStopped(
            `${this.backend.name} stopped: it has sent no picture and no sound for ${Math.round(ms / 1000)} seconds.`,
          ),
        ),
    });
    events.onFrame(() => this.watch.heard());
    events.onSoundPush(() => this.watch.heard());
    this.watch.start();
  }

  // An engine that comes up after all once its run has been given up is
  // ended, so that it does not run on unseen.
  async withinStartLimit(starting) {
    let timer;
    const limit = new Promise((_, reject) => {
      timer = setTimeout(() => {
        starting.then(endEngine, () => {});
        reject(
          new EngineStopped(
            `${this.backend.name} did not start within ${kStartLimitMs / 1000} seconds.`,
          ),
        );
      }, kStartLimitMs);
    });
    try {
      return await Promise.race([starting, limit]);
    } finally {
      clearTimeout(timer);
    }
  }

  stopWith(error) {
    this.watch?.stop();
    this.engineStopped(error);
  }

  // `promise`, or the engine's stop if that comes first.
  unlessStopped(promise) {
    return Promise.race([promise, this.stopped]);
  }

  async start({ screen, speaker, keyboard }) {
    const emulators = await loadEngine(this.backend, this.onProgress);
    const init = [dosboxConf(this.backend, this.command)];
    for (const file of this.gameFiles)
      init.push({ path: `${kGameDir}/${file.name}`, contents: file.bytes });
    for (const file of this.programFiles) {
      init.push({ path: `${kProgramsDir}/${file.name}`, contents: file.bytes });
    }
    // The engine takes the buffers: give it copies, so the files as loaded stay.
    for (const entry of init.slice(1)) entry.contents = entry.contents.slice();
    this.ci = await this.withinStartLimit(
      this.backend.start(emulators, init, { audioWorklet: false }),
    );
    if (this.backend.protectsScores) this.honourPermissions();
    const events = whileOn(this.ci.events(), () => !this.over);
    this.listen(events);
    screen?.attach(events, this.ci);
    speaker?.attach(events, this.ci.soundFrequency());
    keyboard?.attach(this.ci);
    this.keyboard = keyboard;
    return this;
  }

  // Asks the engine's worker to honour the files' permission bits from now
  // on (engine/honour-permissions.js, built into the worker's script). The
  // engine passes messages not its own to the worker's other listeners.
  honourPermissions() {
    const transport = this.ci.transport;
    if (typeof transport?.sendMessageToServer !== "function") {
      throw new Error(
        `${this.backend.name} cannot be asked to protect the score files: the run is not started`,
      );
    }
    transport.sendMessageToServer("vballs-honour-permissions", {});
  }

  // Resolves when VBALLS.COM has returned to the shell: the mark it leaves.
  // The engine's file list is first asked for a while after its start:
  // asked every 200 ms from the start, DOSBox-X's Asyncify build trapped
  // more often (docs/web.md).
  async waitForEnd(pollMs = 250, firstPollMs = 2000) {
    await this.unlessStopped(new Promise((resolve) => setTimeout(resolve, firstPollMs)));
    for (;;) {
      const tree = await this.unlessStopped(this.ci.fsTree());
      if (child(child(tree, kProgramsDir), kEndMark)) break;
      await this.unlessStopped(new Promise((resolve) => setTimeout(resolve, pollMs)));
    }
    this.ended = true;
    this.watch?.stop();
    this.keyboard?.detach();
  }

  // Every regular file of the game's directory in the engine: [{ name, bytes }].
  // (A file is read only once it is seen in the tree: reading one that is not
  // there never settles.)
  async readGameFiles() {
    const tree = await this.unlessStopped(this.ci.fsTree());
    const files = [];
    for (const [path] of filesUnder(child(tree, kGameDir) ?? { nodes: [] })) {
      files.push({
        name: path,
        bytes: await this.unlessStopped(this.ci.fsReadFile(`${kGameDir}/${path}`)),
      });
    }
    return files;
  }

  async stop() {
    this.over = true;
    this.watch?.stop();
    this.keyboard?.detach();
    const ci = this.ci;
    this.ci = null;
    if (ci) await endEngine(ci);
  }
}
