// The PC keyboard as the module reads it: the BIOS's keyboard buffer, which
// holds 15 keys (a key pressed while it is full is lost, as on the PC), and
// the keyboard handler's notes of Ctrl+Break, Pause and Ctrl+PrtSc, which
// never reach the buffer. The pause is kept as the BIOS keeps it: from a
// Pause on, the next key that would reach the buffer ends it and is
// swallowed (noted as the pause's end); an Ins is swallowed and the pause
// stays; a Ctrl+Break or another Pause ends it too.

export const kBufferKeys = 15;

export const Note = { none: 0, ctrlBreak: 1, pause: 2, printerEcho: 3, pauseReleased: 4 };

const kInsScan = 0x52;

export class KeyboardBuffer {
  constructor() {
    this.keys = []; // [code, scan]
    this.notes = [];
    this.paused = false;
    this.ended = false; // no key will come any more (a redirected input's end)
    this.console = true;
    this.lost = 0;
    this.onInput = () => {};
  }

  // Standard input redirected: its bytes are the keys, and once they are
  // all taken the input has ended.
  redirect(text) {
    this.console = false;
    this.ended = true;
    this.keys = [...text].map((c) => [c.charCodeAt(0) & 0xff, 0]);
  }

  // A key for the buffer, as the BIOS would put it there.
  press(code, scan) {
    if (this.paused) {
      if (code === 0 && scan === kInsScan) return;
      this.paused = false;
      this.notes.push(Note.pauseReleased);
    } else if (this.keys.length >= kBufferKeys) {
      this.lost += 1;
      return;
    } else {
      this.keys.push([code, scan]);
    }
    this.onInput();
  }

  note(note) {
    if (note === Note.pause) this.paused = !this.paused;
    if (note === Note.ctrlBreak) this.paused = false;
    this.notes.push(note);
    this.onInput();
  }

  // code | scan << 8, or -1.
  takeKey() {
    const key = this.keys.shift();
    return key ? key[0] | (key[1] << 8) : -1;
  }

  takeNote() {
    return this.notes.shift() ?? Note.none;
  }

  flush() {
    this.keys.length = 0;
  }

  hasKey() {
    return this.keys.length > 0;
  }

  hasNote() {
    return this.notes.length > 0;
  }

  inputEnded() {
    return !this.console && this.ended && this.keys.length === 0;
  }
}
