// Notices an engine that has stopped without saying so: while a run is on,
// the engine sends a frame whenever the screen changes (the text cursor's
// blink alone changes it every few hundred milliseconds) and a block of
// samples many times a second, sound or silence (docs/web.md has the
// measured gaps). When neither has come for `limitMs`, onQuiet is called,
// once. A hidden page's engine may be held back by the browser: the clock
// starts again when the page is shown.

export const kQuietLimitMs = 10000;

export class EngineWatch {
  constructor({ limitMs = kQuietLimitMs, onQuiet, checkMs = 500 }) {
    this.limitMs = limitMs;
    this.onQuiet = onQuiet;
    this.checkMs = checkMs;
    this.lastHeardAt = performance.now();
    this.timer = null;
    this.onVisibility = () => {
      if (!document.hidden) this.heard();
    };
  }

  // Something came from the engine.
  heard() {
    this.lastHeardAt = performance.now();
  }

  quietForMs() {
    return performance.now() - this.lastHeardAt;
  }

  start() {
    this.heard();
    document.addEventListener("visibilitychange", this.onVisibility);
    this.timer = setInterval(() => {
      if (document.hidden || this.quietForMs() < this.limitMs) return;
      this.stop();
      this.onQuiet(this.quietForMs());
    }, this.checkMs);
  }

  stop() {
    clearInterval(this.timer);
    this.timer = null;
    document.removeEventListener("visibilitychange", this.onVisibility);
  }
}
