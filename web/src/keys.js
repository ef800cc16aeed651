// The page's keyboard to the engine's: each key press and release of the
// page, by its place on the keyboard (KeyboardEvent.code), becomes the
// engine's key number (the GLFW key numbers that the engine uses). Ctrl+Break
// is Ctrl+Pause, as on a PC keyboard.
//
// A key is held for the engine at least kMinHoldMs: the engine looks at the
// keyboard once per emulated frame, and DOSBox-X loses a key pressed and let
// go between two looks (a fast typist's, or a test's).

const kMinHoldMs = 50;

const named = {
  Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59, Equal: 61,
  BracketLeft: 91, Backslash: 92, BracketRight: 93, Backquote: 96, IntlBackslash: 162,
  Escape: 256, Enter: 257, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
  ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266, PageDown: 267,
  Home: 268, End: 269, CapsLock: 280, ScrollLock: 281, NumLock: 282, PrintScreen: 283, Pause: 284,
  NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333, NumpadAdd: 334,
  NumpadEnter: 335, NumpadEqual: 336,
  ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, MetaLeft: 343,
  ShiftRight: 344, ControlRight: 345, AltRight: 346, MetaRight: 347, ContextMenu: 348,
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
    this.down = new Map(); // engine key: when pressed
    this.releases = new Map(); // engine key: its deferred release
    this.onKeyDown = (event) => this.handle(event, true);
    this.onKeyUp = (event) => this.handle(event, false);
    // Keys held when the page loses the focus are let go, or the engine
    // would see them held for ever.
    this.onBlur = () => this.releaseAll();
  }

  attach(ci) {
    this.ci = ci;
    this.target.addEventListener("keydown", this.onKeyDown, true);
    this.target.addEventListener("keyup", this.onKeyUp, true);
    window.addEventListener("blur", this.onBlur);
  }

  detach() {
    if (!this.ci) return;
    this.releaseAll();
    this.target.removeEventListener("keydown", this.onKeyDown, true);
    this.target.removeEventListener("keyup", this.onKeyUp, true);
    window.removeEventListener("blur", this.onBlur);
    this.ci = null;
  }

  handle(event, pressed) {
    const key = engineKey(event.code);
    if (key === null || !this.ci) return;
    event.preventDefault();
    if (pressed) this.press(key, event.repeat);
    else this.release(key);
  }

  press(key, repeat) {
    if (this.releases.has(key)) this.releaseNow(key);
    if (!repeat || !this.down.has(key)) this.down.set(key, performance.now());
    // A held key's repeats are further presses, as on the PC.
    this.ci.sendKeyEvent(key, true);
  }

  release(key) {
    const since = this.down.get(key);
    if (since === undefined) return;
    const left = kMinHoldMs - (performance.now() - since);
    if (left <= 0) {
      this.releaseNow(key);
    } else if (!this.releases.has(key)) {
      this.releases.set(key, setTimeout(() => this.releaseNow(key), left));
    }
  }

  releaseNow(key) {
    clearTimeout(this.releases.get(key));
    this.releases.delete(key);
    this.down.delete(key);
    this.ci?.sendKeyEvent(key, false);
  }

  releaseAll() {
    for (const key of [...this.down.keys()]) this.releaseNow(key);
  }
}
