// The PC's 80x25 text page as the module draws it: a code page 437 code and
// an attribute byte for each cell, the cursor and its shape. Rows and
// columns count from 1. The page's view draws it (screen-view.js); the
// command interpreter writes to it as the BIOS's teletype does.

export const kRows = 25;
export const kColumns = 80;

export const CursorShape = { hidden: 0, underline: 1, halfBlock: 2, normal: 3 };

export class TextScreen {
  constructor() {
    this.codes = new Uint8Array(kRows * kColumns).fill(0x20);
    this.attrs = new Uint8Array(kRows * kColumns).fill(0x07);
    this.cursor = { row: 1, column: 1 };
    this.cursorShape = CursorShape.normal;
    this.dirty = new Set(); // rows to draw again
    this.onChange = () => {};
  }

  at(row, column) {
    return (row - 1) * kColumns + (column - 1);
  }

  touch(row) {
    this.dirty.add(row);
    this.onChange();
  }

  putCell(row, column, code, attr) {
    const i = this.at(row, column);
    this.codes[i] = code;
    this.attrs[i] = attr;
    this.touch(row);
  }

  scrollUp(top, bottom, attr) {
    const from = this.at(top + 1, 1);
    const to = this.at(bottom + 1, 1);
    this.codes.copyWithin(this.at(top, 1), from, to);
    this.attrs.copyWithin(this.at(top, 1), from, to);
    this.codes.fill(0x20, this.at(bottom, 1), to);
    this.attrs.fill(attr, this.at(bottom, 1), to);
    for (let row = top; row <= bottom; ++row) this.dirty.add(row);
    this.onChange();
  }

  clear(attr) {
    this.codes.fill(0x20);
    this.attrs.fill(attr);
    for (let row = 1; row <= kRows; ++row) this.dirty.add(row);
    this.onChange();
  }

  moveCursor(row, column) {
    this.touch(this.cursor.row);
    this.cursor = { row, column };
    this.touch(row);
  }

  setCursorShape(shape) {
    this.cursorShape = shape;
    this.touch(this.cursor.row);
  }

  // The row's text, one character a code (codes as Latin-1), for tests.
  rowCodes(row) {
    return [...this.codes.subarray(this.at(row, 1), this.at(row, 1) + kColumns)];
  }

  rowAttrs(row) {
    return [...this.attrs.subarray(this.at(row, 1), this.at(row, 1) + kColumns)];
  }

  // Writes text as the BIOS's teletype output does, as DOS's console
  // writes a program's messages: a character takes the cell's place and
  // keeps its attribute, CR goes to column 1, LF to the next row, and the
  // row after the last scrolls the whole screen up, the new row in grey.
  teletype(text) {
    for (const ch of text) {
      const code = ch.charCodeAt(0) & 0xff;
      let { row, column } = this.cursor;
      if (code === 0x0d) {
        column = 1;
      } else if (code === 0x0a) {
        row += 1;
      } else if (code === 0x07) {
        continue;
      } else if (code === 0x08) {
        column = Math.max(1, column - 1);
      } else {
        const i = this.at(row, column);
        this.codes[i] = code;
        this.dirty.add(row);
        column += 1;
        if (column > kColumns) {
          column = 1;
          row += 1;
        }
      }
      if (row > kRows) {
        this.scrollUp(1, kRows, 0x07);
        row = kRows;
      }
      this.cursor = { row, column };
      this.dirty.add(row);
    }
    this.onChange();
  }

  // Every cell as [code, attr], row by row: what the tests compare.
  cells() {
    const out = [];
    for (let i = 0; i < kRows * kColumns; ++i) out.push([this.codes[i], this.attrs[i]]);
    return out;
  }
}
