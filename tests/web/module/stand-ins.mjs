// The page's parts of the machine, stood in for in node: a virtual clock
// that moves only while the module waits (to the wait's deadline or the
// next scripted key, whichever comes first), a speaker and an interpreter
// that record what they are given. The screen, the keyboard buffer and the
// folder are the page's own.

import { readFileSync } from "node:fs";
import { Machine } from "../../../web/native/machine.js";
import { KeyboardBuffer } from "../../../web/native/keyboard-buffer.js";
import { Folder } from "../../../web/native/folder.js";
import { TextScreen } from "../../../web/native/text-screen.js";
import { kNoDeadline, kPitHz, kTicksPerClockTick, Wake } from "../../../web/native/pit-clock.js";

export const wasmPath = process.env.VBALLS_WASM;

export class VirtualClock {
  constructor(keyboard) {
    this.keyboard = keyboard;
    this.ticks = kTicksPerClockTick;
    this.script = []; // { at, deliver }, in time order
    this.waits = 0;
  }

  now() {
    return this.ticks;
  }

  // `deliver` runs when the clock reaches `seconds` after its start.
  at(seconds, deliver) {
    this.script.push({ at: kTicksPerClockTick + Math.round(seconds * kPitHz), deliver });
    this.script.sort((a, b) => a.at - b.at);
  }

  deliverDue() {
    while (this.script.length && this.script[0].at <= this.ticks) this.script.shift().deliver();
  }

  woken(wake) {
    const k = this.keyboard;
    return k.hasNote() || (wake === Wake.keysAndNotes && (k.hasKey() || k.inputEnded()));
  }

  // Always through a promise, so that every wait suspends the module.
  wait(deadline, wake) {
    this.waits += 1;
    return new Promise((resolve, reject) =>
      setImmediate(() => {
        this.deliverDue();
        while (!this.woken(wake)) {
          const next = this.script[0]?.at ?? kNoDeadline;
          if (deadline <= next) {
            if (deadline >= kNoDeadline) {
              reject(new Error(`the module waits for ever at ${this.ticks} ticks`));
              return;
            }
            this.ticks = Math.max(this.ticks, deadline);
            break;
          }
          this.ticks = Math.max(this.ticks, next);
          this.deliverDue();
        }
        resolve();
      }),
    );
  }
}

export class RecordingSpeaker {
  constructor(clock) {
    this.clock = clock;
    this.events = [];
  }
  sound(start, divisor, periods) {
    this.events.push({ kind: "sound", start, divisor, periods, at: this.clock.now() });
  }
  silenceFrom(period) {
    this.events.push({ kind: "silence", period });
  }
  release() {
    this.events.push({ kind: "release" });
  }
  acquire() {
    this.events.push({ kind: "acquire" });
    return true;
  }
}

export class RecordingInterpreter {
  constructor() {
    this.runs = [];
    this.environment = [];
  }
  run(interpreter, line, cursor) {
    this.runs.push({ interpreter, line, cursor });
    return Promise.resolve({ error: 0, cursor });
  }
}

// A machine on the stand-ins with `files` in the folder.
export async function standInMachine(files) {
  const screen = new TextScreen();
  const keyboard = new KeyboardBuffer();
  const clock = new VirtualClock(keyboard);
  const speaker = new RecordingSpeaker(clock);
  const folder = new Folder(files);
  const interpreter = new RecordingInterpreter();
  const module = await WebAssembly.compile(readFileSync(wasmPath));
  const machine = await new Machine(module, {
    screen,
    keyboard,
    clock,
    speaker,
    folder,
    interpreter,
  }).instantiate();
  return { machine, screen, keyboard, clock, speaker, folder, interpreter };
}

// The keys of a text, each as the character key the BIOS buffers.
export function typeAt(clock, keyboard, seconds, text) {
  clock.at(seconds, () => {
    for (const ch of text) keyboard.press(ch.charCodeAt(0), 0);
  });
}

export const rowText = (screen, row) => String.fromCharCode(...screen.rowCodes(row)).trimEnd();
