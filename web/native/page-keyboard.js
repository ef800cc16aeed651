// The page's key events for the module: each key press, by the key the
// browser reports (KeyboardEvent.key and .code, with Shift, Ctrl and Alt),
// becomes what the PC's BIOS would put in its keyboard buffer, or what its
// keyboard handler would note (Ctrl+Break, which is Ctrl+Pause, Pause,
// Ctrl+PrtSc), by the PC key table of the module (machine.pcKey). Key
// releases and the modifier keys alone give nothing, as on the PC. NumLock
// is the PC's own, on from the start as a PC's BIOS sets it, and switched by
// the NumLock key: the keypad's keys give digits or move by it, whatever the
// browser's own NumLock (a browser without it on reports the keypad's keys
// as the cursor keys).

import { keysForThePc } from "../src/page-keys.js";

// platform/posix/terminal/pc_keys.h's NamedKey, by number.
const Named = {
  character: 0,
  keypadCharacter: 1,
  escape: 2,
  enter: 3,
  tab: 4,
  backspace: 5,
  insert: 6,
  del: 7,
  home: 8,
  end: 9,
  pageUp: 10,
  pageDown: 11,
  up: 12,
  down: 13,
  left: 14,
  right: 15,
  centre: 16,
  function: 17,
  kpEnter: 18,
  kpDivide: 19,
  kpMultiply: 20,
  kpMinus: 21,
  kpPlus: 22,
  printScreen: 23,
  pause: 24,
  scrollLock: 25,
  numLock: 26,
};

const byCode = {
  Escape: Named.escape,
  Enter: Named.enter,
  Tab: Named.tab,
  Backspace: Named.backspace,
  Insert: Named.insert,
  Delete: Named.del,
  Home: Named.home,
  End: Named.end,
  PageUp: Named.pageUp,
  PageDown: Named.pageDown,
  ArrowUp: Named.up,
  ArrowDown: Named.down,
  ArrowLeft: Named.left,
  ArrowRight: Named.right,
  NumpadEnter: Named.kpEnter,
  NumpadDivide: Named.kpDivide,
  NumpadMultiply: Named.kpMultiply,
  NumpadSubtract: Named.kpMinus,
  NumpadAdd: Named.kpPlus,
  PrintScreen: Named.printScreen,
  Pause: Named.pause,
  ScrollLock: Named.scrollLock,
  NumLock: Named.numLock,
};

// The keypad's keys without NumLock: the cursor keys they are.
const keypadMoves = {
  Home: Named.home,
  End: Named.end,
  PageUp: Named.pageUp,
  PageDown: Named.pageDown,
  ArrowUp: Named.up,
  ArrowDown: Named.down,
  ArrowLeft: Named.left,
  ArrowRight: Named.right,
  Insert: Named.insert,
  Delete: Named.del,
  Clear: Named.centre,
};

const kShift = 1;
const kCtrl = 2;
const kAlt = 4;

// The keypad's keys with NumLock off, by their place.
const keypadMoveOf = {
  Numpad7: Named.home,
  Numpad8: Named.up,
  Numpad9: Named.pageUp,
  Numpad4: Named.left,
  Numpad5: Named.centre,
  Numpad6: Named.right,
  Numpad1: Named.end,
  Numpad2: Named.down,
  Numpad3: Named.pageDown,
  Numpad0: Named.insert,
  NumpadDecimal: Named.del,
};

// The key press of an event: { named, character, functionNumber } or null
// for a key the PC has no code for (a modifier alone, a dead key). numLock:
// the PC's; null leaves the keypad's keys as the browser gives them.
export function keyPress({ code, key, shiftKey = false }, numLock = null) {
  if (code in keypadMoveOf) {
    if (numLock !== null) {
      // Shift turns NumLock round for the key, as on the PC.
      if (numLock === shiftKey)
        return { named: keypadMoveOf[code], character: 0, functionNumber: 0 };
      return {
        named: Named.keypadCharacter,
        character: code === "NumpadDecimal" ? 0x2e : code.charCodeAt(6),
        functionNumber: 0,
      };
    }
    if (key in keypadMoves) return { named: keypadMoves[key], character: 0, functionNumber: 0 };
    return { named: Named.keypadCharacter, character: key.codePointAt(0), functionNumber: 0 };
  }
  if (code in byCode) return { named: byCode[code], character: 0, functionNumber: 0 };
  const f = /^F([0-9]{1,2})$/.exec(code);
  if (f && Number(f[1]) <= 12)
    return { named: Named.function, character: 0, functionNumber: Number(f[1]) };
  if ([...key].length === 1)
    return { named: Named.character, character: key.codePointAt(0), functionNumber: 0 };
  return null;
}

// The character a key by its place gives, for the page's buttons
// ("KeyT" is t).
function characterOfCode(code) {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  return code === "Space" ? " " : null;
}

export class PageKeyboard {
  constructor(machine, buffer, target = window) {
    this.machine = machine;
    this.buffer = buffer;
    this.target = target;
    this.onKeyDown = (event) => this.handle(event);
    this.attached = false;
    this.numLock = true;
  }

  attach() {
    if (this.attached) return;
    this.target.addEventListener("keydown", this.onKeyDown, true);
    this.attached = true;
  }

  detach() {
    if (!this.attached) return;
    this.target.removeEventListener("keydown", this.onKeyDown, true);
    this.attached = false;
  }

  modifiers({ shiftKey, ctrlKey, altKey }) {
    return (shiftKey ? kShift : 0) | (ctrlKey ? kCtrl : 0) | (altKey ? kAlt : 0);
  }

  handle(event) {
    if (event.isComposing || !keysForThePc()) return;
    const press = keyPress(event, this.numLock);
    if (!press) return;
    event.preventDefault();
    if (press.named === Named.numLock && !event.ctrlKey) this.numLock = !this.numLock;
    this.deliver(press, this.modifiers(event));
  }

  deliver({ named, character, functionNumber }, modifiers) {
    const { key, note } = this.machine.pcKey(named, character, functionNumber, modifiers);
    if (note) this.buffer.note(note);
    else if (key) this.buffer.press(key[0], key[1]);
  }

  // A combination the browser keeps for itself, from the page's buttons:
  // the modifiers of the list held, its last key pressed ("ControlLeft
  // KeyT" is Ctrl+T).
  tap(codes) {
    const held = { shiftKey: false, ctrlKey: false, altKey: false };
    for (const code of codes.slice(0, -1)) {
      if (code.startsWith("Shift")) held.shiftKey = true;
      if (code.startsWith("Control")) held.ctrlKey = true;
      if (code.startsWith("Alt")) held.altKey = true;
    }
    const code = codes.at(-1);
    const press = keyPress({ code, key: characterOfCode(code) ?? code });
    if (press) this.deliver(press, this.modifiers(held));
  }
}
