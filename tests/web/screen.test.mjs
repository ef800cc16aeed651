// The engine's screens against the POSIX build's, for the same replies: the
// text page that DUMP.COM saves in the engine when VBALLS.COM, its input
// redirected, has ended, and the cells that the POSIX program shows in a
// pseudo-terminal (vballs_posix_screen). Every glyph and attribute must be
// equal, blinking included, and the cursor's place; of a space only the
// background counts (the terminal is sent only that).

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import {
  demoFiles,
  fileNamed,
  goto,
  listing,
  openSite,
  runResult,
  startStoredRun,
  storeDirectory,
  testProgram,
  vballsCom,
  waitState,
} from "./support/page.mjs";

const kScreenBytes = 4000;
const kCursorColumn = kScreenBytes + 3;
const kCursorRow = kScreenBytes + 4;

const cases = [
  { name: "the title and the prompt", keys: "" },
  { name: "the refusal screen", keys: "300\r" },
  { name: "the blinking key gate", keys: "42\r" },
  { name: "the function-key line (Ctrl+T)", keys: "\x14", row25: /^1 +2 +3/ },
];

function posixScreen(keys) {
  const escaped = keys.replace(/\r/g, "\\r");
  return JSON.parse(execFileSync(process.env.VBALLS_POSIX_SCREEN, [escaped], { encoding: "utf8" }));
}

function differences(dump, posix) {
  const lines = [];
  for (let i = 0; i < 2000; ++i) {
    const code = dump[2 * i];
    const attribute = dump[2 * i + 1];
    const [posixCode, posixAttribute] = posix.cells[i];
    const shown = code === 0x20 ? 0xf0 : 0xff;
    if (code !== posixCode || (attribute & shown) !== (posixAttribute & shown)) {
      lines.push(
        `row ${Math.floor(i / 80) + 1} column ${(i % 80) + 1}: engine ${code}/${attribute.toString(16)}, ` +
          `POSIX ${posixCode}/${posixAttribute.toString(16)}`,
      );
    }
  }
  return lines.join("\n");
}

function rows(dump) {
  const out = [];
  for (let r = 0; r < 25; ++r) {
    let line = "";
    for (let c = 0; c < 80; ++c) line += String.fromCharCode(dump[2 * (r * 80 + c)]);
    out.push(line.trimEnd());
  }
  return out.join("\n");
}

for (const backend of ["dosbox-x", "dosbox"]) {
  describe(`the screens on ${backend}`, () => {
    let s;
    before(async () => {
      s = await openSite();
    });
    after(async () => s?.close());

    for (const c of cases) {
      it(`${c.name} equals the POSIX build's, cell for cell`, async () => {
        const { page } = s;
        await goto(page, s.server.origin, `?edition=dos&backend=${backend}`);
        const files = [
          ...demoFiles(),
          vballsCom(),
          testProgram("DUMP.COM"),
          { name: "KEYS.TXT", bytes: Buffer.from(c.keys, "latin1") },
        ];
        await storeDirectory(page, "screen-case", files);
        await startStoredRun(page, "screen-case", "DUMP.COM < KEYS.TXT > OUT.TXT");
        const { state, error } = await waitState(page, ["done", "failed"]);
        assert.equal(state, "done", error ?? "");
        const result = await runResult(page);
        const dump = fileNamed(result.after, "SCREEN.DAT");
        assert.ok(dump, `DUMP.COM left no SCREEN.DAT: ${listing(result.after)}`);

        if (c.row25)
          assert.match(rows(dump.bytes).split("\n")[24] ?? "", c.row25, "the function-key line");
        const posix = posixScreen(c.keys);
        const differing = differences(dump.bytes, posix);
        assert.ok(differing === "", `${differing}\n${rows(dump.bytes)}`);
        assert.equal(dump.bytes[kCursorRow] + 1, posix.cursor.row, "the cursor's row");
        assert.equal(dump.bytes[kCursorColumn] + 1, posix.cursor.column, "the cursor's column");
      });
    }
  });
}
