// One run of the native edition: vballs.wasm on the page's own parts of the
// machine (machine.js), the player's folder in memory until the run ends,
// the commands by the page's interpreter. The same life as the engine's run
// (web/src/run.js): start, wait for the end, the game's files read back,
// stop.

import { CommandInterpreter, PageInterpreter } from "./command-interpreter.js";
import { Folder } from "./folder.js";
import { KeyboardBuffer } from "./keyboard-buffer.js";
import { Machine } from "./machine.js";
import { PageKeyboard } from "./page-keyboard.js";
import { PitClock, Wake } from "./pit-clock.js";
import { ScreenView } from "./screen-view.js";
import { TextScreen } from "./text-screen.js";
import { TimelineSpeaker } from "./timeline-speaker.js";

const kModule = new URL("./vballs.wasm", import.meta.url);
const kStyle = new URL("./text-screen.css", import.meta.url);

let compiled = null;

// The module, fetched and compiled once for the page.
export function compileModule() {
  compiled ??= (async () => {
    const response = await fetch(kModule);
    if (!response.ok)
      throw new Error(`${kModule.pathname} is missing from this site (${response.status})`);
    return WebAssembly.compile(await response.arrayBuffer());
  })();
  compiled.catch(() => (compiled = null));
  return compiled;
}

function addStyle() {
  if (document.querySelector(`link[href="${kStyle.href}"]`)) return;
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.href = kStyle.href;
  document.head.append(link);
}

export class NativeRun {
  // gameFiles: [{ name, bytes }]; place: the element the screen goes into,
  // before `before` (the engine's canvas, hidden while the module draws).
  // input: the bytes of a redirected standard input (a text), for the
  // tests; the keyboard's otherwise.
  constructor({
    gameFiles,
    place,
    before = null,
    record = false,
    audioContext = null,
    engine = null,
    input = null,
  }) {
    this.input = input;
    this.gameFiles = gameFiles;
    this.place = place;
    this.before = before;
    this.record = record;
    this.audioContext = audioContext;
    this.engine = engine;
    this.ended = false;
    this.exitCode = null;
  }

  async start() {
    addStyle();
    this.screen = new TextScreen();
    this.buffer = new KeyboardBuffer();
    if (this.input !== null) this.buffer.redirect(this.input);
    this.clock = new PitClock(this.buffer);
    this.speaker = new TimelineSpeaker(this.clock, { record: this.record });
    // The audio starts while the module compiles, so that it plays before
    // the first tone is queued.
    const [module] = await Promise.all([compileModule(), this.speaker.open(this.audioContext)]);
    this.folder = new Folder(this.gameFiles);
    const commands = new CommandInterpreter(this.folder, {
      out: (text) => this.screen.teletype(text),
      runProgram: this.engine ? (program) => this.engine.runProgram(program, this) : null,
    });
    this.interpreter = new PageInterpreter(commands, this.screen);
    this.machine = await new Machine(module, {
      screen: this.screen,
      keyboard: this.buffer,
      clock: this.clock,
      speaker: this.speaker,
      folder: this.folder,
      interpreter: this.interpreter,
      // A redirected input comes with a redirected output, as in the
      // tests' DOS runs: the reports are the output's, not the screen's.
      output: { isConsole: this.input === null },
    }).instantiate();
    this.view = new ScreenView(this.screen, this.machine.codePage(), this.place, this.before);
    this.keyboard = new PageKeyboard(this.machine, this.buffer, window);
    this.keyboard.attach();
    this.view.focus();
    // The rows that changed are drawn whenever the module waits. The engine,
    // for the game, is loaded once the title is drawn, at the first wait for
    // a key.
    const waitForKeys = this.clock.wait.bind(this.clock);
    this.clock.wait = (deadline, wake) => {
      // After the rows are drawn, which the suspension does first.
      if (wake === Wake.keysAndNotes && this.engine)
        setTimeout(() => this.engine.prepare().catch(() => {}));
      return waitForKeys(deadline, wake);
    };
    // The moment the title and prompt are first drawn, for the figures.
    this.view.onDraw = (rows) => {
      if (
        this.titleAt === undefined &&
        rows.includes(12) &&
        this.screen.rowCodes(12).includes(0x3f)
      ) {
        this.titleAt = performance.now();
        this.titleTicks = this.clock.now();
      }
    };
    this.finished = this.machine
      .run(() => this.view.draw())
      .then((code) => {
        this.view.draw();
        this.exitCode = code;
        return code;
      });
    this.finished.catch(() => {});
    return this;
  }

  async waitForEnd() {
    await this.finished;
    this.ended = true;
    this.keyboard.detach();
  }

  // The folder as the run left it: [{ name, bytes }].
  async readGameFiles() {
    return this.folder.files();
  }

  async stop() {
    this.keyboard?.detach();
    this.view?.close();
    await this.engine?.close();
    this.clock?.close();
    this.speaker?.close();
  }
}
