// The machine's clock in PIT ticks (1193180 a second), and the module's
// waits on it: a wait ends at its deadline, or earlier at a keyboard note
// or, where it asks, a key (or the end of the input). A wait is a promise
// and a timer, never a loop: the page is idle while it lasts.
//
// A timer set from a timer's callback is held to 4 ms or more once such
// callbacks nest five deep, which a wait for every timer period would soon
// be: each timer's end is passed on through a message, whose callback starts
// a new nesting.

export const kPitHz = 1193180;
export const kPeriodShift = 11;
export const kTicksPerPeriod = 2048;
export const kTicksPerClockTick = 65536;
// The module's "no deadline".
export const kNoDeadline = 2 ** 64;

export const Wake = { notes: 0, keysAndNotes: 1 };

// 15 ms: well within the worklet's lead.
const kLongestHoldTicks = Math.round(0.015 * kPitHz);

// Chromium ends a timer of 32 ms or more when it suits it, up to 8 ms late
// (measured: 3 to 8 ms, where one of 31 ms ends within 0.3 ms), so that
// timers end together. A longer wait's timer ends 20 ms early, and a short
// one, which ends on time, is set for the rest.
const kPreciseTimerMs = 31;
const kEarlyMs = 20;

export class PitClock {
  // The clock starts a system clock tick in, so that the sound may be
  // rendered from a little before its first tone (timeline-speaker.js).
  constructor(keyboard, { now = () => performance.now() } = {}) {
    this.keyboard = keyboard;
    this.ms = now;
    this.originMs = this.ms();
    this.startTicks = kTicksPerClockTick;
    this.last = 0;
    this.tonesEnd = null;
    this.waiter = null;
    this.timer = null;
    this.channel = new MessageChannel();
    this.channel.port1.onmessage = () => this.check();
    keyboard.onInput = () => this.check();
    this.waits = 0;
  }

  // While tones are queued the clock stands in the last period of the last
  // one until the player has queued the next, for at most kLongestHold:
  // a wait of the player's that the page ends late (a busy machine's
  // timers) then still finds its turn, and the next tone joins the one
  // before without a gap. The sound, which the worklet renders some 40 ms
  // behind the clock, is late by as much more, until the tones end.
  now() {
    let ticks = this.startTicks + Math.floor(((this.ms() - this.originMs) * kPitHz) / 1000);
    const end = this.tonesEnd;
    if (end !== null && ticks >= end && ticks - end < kLongestHoldTicks) ticks = end - 1;
    this.last = Math.max(this.last, ticks);
    return this.last;
  }

  // The end of the last tone queued, in ticks, or null when none sounds.
  holdFor(tonesEnd) {
    this.tonesEnd = tonesEnd;
  }

  // The page's time (performance.now()) at which the clock reads `ticks`.
  msAt(ticks) {
    return this.originMs + ((ticks - this.startTicks) * 1000) / kPitHz;
  }

  woken(wake) {
    const k = this.keyboard;
    return k.hasNote() || (wake === Wake.keysAndNotes && (k.hasKey() || k.inputEnded()));
  }

  wait(deadline, wake) {
    this.waits += 1;
    if (this.woken(wake) || (deadline < kNoDeadline && this.now() >= deadline)) return undefined;
    return new Promise((resolve) => {
      this.waiter = { deadline, wake, resolve };
      this.arm();
    });
  }

  arm() {
    clearTimeout(this.timer);
    this.timer = null;
    const w = this.waiter;
    if (!w || w.deadline >= kNoDeadline) return;
    const ms = Math.max(0, this.msAt(w.deadline) - this.ms());
    this.timer = setTimeout(
      () => this.channel.port2.postMessage(0),
      ms > kPreciseTimerMs ? ms - kEarlyMs : ms,
    );
  }

  check() {
    const w = this.waiter;
    if (!w) return;
    if (this.woken(w.wake) || (w.deadline < kNoDeadline && this.now() >= w.deadline)) {
      clearTimeout(this.timer);
      this.timer = null;
      this.waiter = null;
      w.resolve();
    } else {
      // A key that does not end this wait, or a timer that ended early
      // (on purpose, or a moment early): the timer is set again for the rest.
      this.arm();
    }
  }

  close() {
    clearTimeout(this.timer);
    this.channel.port1.close();
  }
}
