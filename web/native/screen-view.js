// The text page drawn in the page as text: 25 rows of 80 characters in the
// PC's 16 colours, one element a row and one span a run of one attribute,
// so that it is crisp at any size, can be selected and copied, and is read
// by a screen reader. The codes are drawn as their code page 437 glyphs;
// blinking cells blink, and the cursor, drawn in its shape (text-screen.css).
// Rows are drawn again only when they changed, when the module waits.

import { CursorShape, kColumns, kRows } from "./text-screen.js";

const kCursorPhaseMs = 457;

const shapeClass = {
  [CursorShape.underline]: "cursor-underline",
  [CursorShape.halfBlock]: "cursor-half",
  [CursorShape.normal]: "cursor-underline",
};

export class ScreenView {
  constructor(screen, codePage, parent, before = null) {
    this.screen = screen;
    this.glyphs = codePage;
    this.element = document.createElement("div");
    this.element.className = "text-screen";
    this.element.tabIndex = 0;
    this.element.setAttribute("role", "log");
    this.element.setAttribute("aria-label", "The PC's screen");
    this.element.setAttribute("aria-live", "polite");
    this.rows = [];
    for (let row = 1; row <= kRows; ++row) {
      const line = document.createElement("div");
      line.className = "text-row";
      this.rows.push(line);
      this.element.append(line);
    }
    parent.insertBefore(this.element, before);
    // The cursor's phase every 457 ms, the blinking cells' every other one.
    let phase = 0;
    // Only the cursor's cell and the blinking cells are switched, so that
    // nothing else of the page is looked at again.
    this.blinker = setInterval(() => {
      phase = (phase + 1) % 4;
      for (const span of this.element.querySelectorAll(".cursor"))
        span.classList.toggle("off", phase % 2 === 1);
      if (phase % 2 === 0) {
        for (const span of this.element.querySelectorAll(".blink"))
          span.classList.toggle("off", phase >= 2);
      }
    }, kCursorPhaseMs);
    this.drawn = 0;
    this.firstDrawnAt = null;
    this.onDraw = () => {};
    this.draw(true);
  }

  // Draws the rows that changed (or all).
  draw(all = false) {
    const s = this.screen;
    const rows = all ? Array.from({ length: kRows }, (_, i) => i + 1) : [...s.dirty];
    s.dirty.clear();
    if (rows.length === 0) return;
    for (const row of rows) this.drawRow(row);
    this.drawn += 1;
    this.firstDrawnAt ??= performance.now();
    this.onDraw(rows);
  }

  drawRow(row) {
    const s = this.screen;
    const line = this.rows[row - 1];
    const spans = [];
    const cursorColumn =
      s.cursor.row === row && s.cursorShape !== CursorShape.hidden ? s.cursor.column : 0;
    let column = 1;
    while (column <= kColumns) {
      const attr = s.attrs[s.at(row, column)];
      let end = column;
      while (
        end + 1 <= kColumns &&
        s.attrs[s.at(row, end + 1)] === attr &&
        end + 1 !== cursorColumn &&
        column !== cursorColumn
      )
        end += 1;
      const span = document.createElement("span");
      span.className = `f${attr & 0x0f} b${(attr >> 4) & 0x07}${attr & 0x80 ? " blink" : ""}`;
      if (column === cursorColumn) span.className += ` cursor ${shapeClass[s.cursorShape]}`;
      let text = "";
      for (let c = column; c <= end; ++c) text += this.glyphs[s.codes[s.at(row, c)]];
      span.textContent = text;
      spans.push(span);
      column = end + 1;
    }
    line.replaceChildren(...spans);
  }

  // The rows' text as drawn, for the tests.
  text() {
    return this.rows.map((r) => r.textContent);
  }

  set hidden(hide) {
    this.element.classList.toggle("engine-hidden", hide);
  }

  focus() {
    this.element.focus({ preventScroll: true });
  }

  // The blinking stops; the screen stays as it is.
  close() {
    clearInterval(this.blinker);
  }
}
