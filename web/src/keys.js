// The page's keyboard to the engine's: each key press and release of the
// page, by its place on the keyboard (KeyboardEvent.code), becomes the
// engine's key number (the GLFW key numbers that the engine uses). Ctrl+Break
// is Ctrl+Pause, as on a PC keyboard.
//
// The engine looks at the keyboard once per emulated frame, and DOSBox-X
// loses a key pressed and let go between two looks (a fast typist's, or a
// test's): the key events go to the engine in their order, each at least
// kEventGapMs after the one before.

import { keysForThePc } from "./page-keys.js";

const kEventGapMs = 30;

const named = {
  Space: 32,
  Quote: 39,
  Comma: 44,
  Minus: 45,
  Period: 46,
  Slash: 47,
  Semicolon: 59,
  Equal: 61,
  BracketLeft: 91,
  Backslash: 92,
  BracketRight: 93,
  Backquote: 96,
  IntlBackslash: 162,
  Escape: 256,
  Enter: 257,
  Tab: 258,
  Backspace: 259,
  Insert: 260,
  Delete: 261,
  ArrowRight: 262,
  ArrowLeft: 263,
  ArrowDown: 264,
  ArrowUp: 265,
  PageUp: 266,
  PageDown: 267,
  Home: 268,
  End: 269,
  CapsLock: 280,
  ScrollLock: 281,
  NumLock: 282,
  PrintScreen: 283,
  Pause: 284,
  NumpadDecimal: 330,
  NumpadDivide: 331,
  NumpadMultiply: 332,
  NumpadSubtract: 333,
  NumpadAdd: 334,
  NumpadEnter: 335,
  NumpadEqual: 336,
  ShiftLeft: 340,
  ControlLeft: 341,
  AltLeft: 342,
  MetaLeft: 343,
  ShiftRight: 344,
  ControlRight: 345,
  AltRight: 346,
  MetaRight: 347,
  ContextMenu: 348,
};

export function engineKey(code) {
  if (code in named) return named[code];
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].charCodeAt(0);
  m = /^Digit([0-9])$/.exec(code);
  if (m) return 48 + Number(m[1]);
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return 320 + Number(m[1]);
  m = /^F([0-9]{1,2})$/.exec(code);
  if (m && Number(m[1]) >= 1 && Number(m[1]) <= 12) return 289 + Number(m[1]);
  return null;
}

export class Keyboard {
  constructor(target = window) {
    this.target = target;
    this.ci = null;
    this.down = new Set(); // engine keys held, as the engine will have them
    this.queue = []; // [engine key, pressed] not yet sent
    this.timer = null;
    this.lastSentAt = -Infinity;
    this.onKeyDown = (event) => this.handle(event, true);
    this.onKeyUp = (event) => this.handle(event, false);
    // Keys held when the page loses the focus are let go, or the engine
    // would see them held for ever.
    this.onBlur = () => this.releaseAll();
  }

  // Both engines start with NumLock off, so that the keypad's digits are
  // its cursor keys; a PC's BIOS turns it on at the start, which a NumLock
  // press here does.
  attach(ci) {
    this.ci = ci;
    this.target.addEventListener("keydown", this.onKeyDown, true);
    this.target.addEventListener("keyup", this.onKeyUp, true);
    window.addEventListener("blur", this.onBlur);
    this.tap(["NumLock"]);
  }

  detach() {
    if (!this.ci) return;
    this.releaseAll();
    this.flush();
    this.target.removeEventListener("keydown", this.onKeyDown, true);
    this.target.removeEventListener("keyup", this.onKeyUp, true);
    window.removeEventListener("blur", this.onBlur);
    this.ci = null;
  }

  handle(event, pressed) {
    const key = engineKey(event.code);
    if (key === null || !this.ci) return;
    // A key for a control of the page is the control's; a key held from
    // before is still let go.
    if (pressed && !keysForThePc()) return;
    event.preventDefault();
    // A held key's repeats are further presses, as on the PC.
    if (!pressed && !this.down.has(key)) return;
    if (pressed) this.down.add(key);
    else this.down.delete(key);
    this.send(key, pressed);
  }

  // Presses the keys in order and lets them go in the reverse: a combination
  // that the browser keeps for itself (Ctrl+T opens a tab), from a button.
  tap(codes) {
    if (!this.ci) return;
    const keys = codes.map(engineKey);
    for (const key of keys) this.send(key, true);
    for (const key of keys.reverse()) this.send(key, false);
  }

  releaseAll() {
    for (const key of this.down) this.send(key, false);
    this.down.clear();
  }

  send(key, pressed) {
    this.queue.push([key, pressed]);
    this.pump();
  }

  pump() {
    if (this.timer !== null || !this.ci) return;
    while (this.queue.length) {
      const wait = this.lastSentAt + kEventGapMs - performance.now();
      if (wait > 0) {
        this.timer = setTimeout(() => {
          this.timer = null;
          this.pump();
        }, wait);
        return;
      }
      const [key, pressed] = this.queue.shift();
      this.ci.sendKeyEvent(key, pressed);
      this.lastSentAt = performance.now();
    }
  }

  // Sends what is queued at once: the run is ending.
  flush() {
    clearTimeout(this.timer);
    this.timer = null;
    for (const [key, pressed] of this.queue.splice(0)) this.ci?.sendKeyEvent(key, pressed);
  }
}
