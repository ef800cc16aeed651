// The module (vballs.wasm: launcher/ and host/ on platform/web/) and the
// page's parts of the machine it runs on, joined: each import module of
// platform/web/imports.h is one part. run() carries the run to its end and
// settles with the exit code.
//
// parts: {
//   screen: TextScreen, keyboard: KeyboardBuffer, clock: PitClock-like
//   { now(), wait(deadline, wake) }, speaker { sound, silenceFrom, release,
//   acquire }, folder: Folder, interpreter { run(interpreter, line, cursor)
//   -> { error, cursor } (or a promise of it), environment: [entries] },
//   printer { print(byte) -> bool } (optional), output { isConsole, write }
//   (optional) }

import { Suspender } from "./suspender.js";

// The module's way out: process.exit throws it through the module's stack.
export class ProgramExit extends Error {
  constructor(code) {
    super(`the program ended with code ${code}`);
    this.code = code;
  }
}

const latin1 = (bytes) => String.fromCharCode(...bytes);

export class Machine {
  constructor(module, parts) {
    this.module = module;
    this.parts = parts;
    this.suspender = new Suspender();
    this.output = "";
    this.exports = null;
  }

  static async compile(bytes) {
    return WebAssembly.compile(bytes);
  }

  bytes(address, length) {
    return new Uint8Array(this.exports.memory.buffer, address, length);
  }

  text(address, length) {
    return latin1(this.bytes(address, length));
  }

  imports() {
    const p = this.parts;
    const s = this.suspender;
    const interpreterRun = async (interpreter, line, cursor) => {
      const ran = await p.interpreter.run(interpreter, line, cursor);
      const error = ran.error ?? 0;
      if (!ran.cursor) return error;
      return error | 0x100 | (ran.cursor.row << 16) | (ran.cursor.column << 24);
    };
    return {
      display: {
        put_cell: (row, column, code, attr) => p.screen.putCell(row, column, code, attr),
        scroll_up: (top, bottom, attr) => p.screen.scrollUp(top, bottom, attr),
        clear: (attr) => p.screen.clear(attr),
        move_cursor: (row, column) => p.screen.moveCursor(row, column),
        cursor_shape: (shape) => p.screen.setCursorShape(shape),
      },
      printer: {
        print: (byte) => (p.printer ? (p.printer.print(byte) ? 1 : 0) : 1),
      },
      keyboard: {
        take_key: () => p.keyboard.takeKey(),
        take_note: () => p.keyboard.takeNote(),
        flush: () => p.keyboard.flush(),
        input_ended: () => (p.keyboard.inputEnded() ? 1 : 0),
        input_is_console: () => (p.keyboard.console ? 1 : 0),
      },
      clock: {
        now: () => p.clock.now(),
        wait: s.suspending((deadline, wake) => p.clock.wait(deadline, wake)),
      },
      speaker: {
        sound: (start, divisor, periods) => p.speaker.sound(start, divisor, periods),
        silence_from: (period) => p.speaker.silenceFrom(period),
        release: () => p.speaker.release(),
        acquire: () => (p.speaker.acquire() ? 1 : 0),
      },
      files: {
        open: (name, length, access) => p.folder.open(this.text(name, length), access),
        read: (handle, offset, into, length) =>
          p.folder.read(handle, offset, this.bytes(into, length)),
        write: (handle, offset, bytes, length) =>
          p.folder.write(handle, offset, this.bytes(bytes, length).slice()),
        size: (handle) => p.folder.size(handle),
        close: (handle) => p.folder.close(handle),
        find: (name, length) => p.folder.lookUp(this.text(name, length)),
      },
      interpreter: {
        run: s.suspending((interpreter, interpreterLength, line, lineLength, row, column) =>
          interpreterRun(this.text(interpreter, interpreterLength), this.text(line, lineLength), {
            row,
            column,
          }),
        ),
        environment: (index, into, capacity) => {
          const entry = (p.interpreter.environment ?? [])[index];
          if (entry === undefined) return -1;
          const bytes = Uint8Array.from(entry.slice(0, capacity), (c) => c.charCodeAt(0) & 0xff);
          this.bytes(into, bytes.length).set(bytes);
          return bytes.length;
        },
      },
      process: {
        output_is_console: () => ((p.output?.isConsole ?? true) ? 1 : 0),
        write_output: (text, length) => {
          const t = this.text(text, length);
          this.output += t;
          p.output?.write?.(t);
        },
        exit: (code) => {
          throw new ProgramExit(code);
        },
      },
    };
  }

  async instantiate() {
    const instance = await WebAssembly.instantiate(this.module, this.imports());
    this.exports = instance.exports;
    this.suspender.attach(this.exports);
    return this;
  }

  // The PC key of a key press (platform/posix/terminal/pc_keys.h's table, in the module):
  // { key: [code, scan] | null, note }.
  pcKey(named, character, functionNumber, modifiers) {
    const packed = this.exports.vballs_pc_key(named, character, functionNumber, modifiers) >>> 0;
    const key = packed & 0x10000 ? [packed & 0xff, (packed >> 8) & 0xff] : null;
    return { key, note: packed >>> 24 };
  }

  // Code page 437 as Unicode characters, code by code.
  codePage() {
    return Array.from({ length: 256 }, (_, code) =>
      String.fromCodePoint(this.exports.vballs_cp437(code)),
    );
  }

  // The run to its end: the exit code.
  async run(onSuspend = () => {}) {
    this.suspender.onSuspend = onSuspend;
    try {
      await this.suspender.call("vballs_run");
    } catch (error) {
      if (error instanceof ProgramExit) return error.code;
      throw error;
    }
    throw new Error("the run returned without ending");
  }
}
