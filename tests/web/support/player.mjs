// The two editions as a player meets them, for the tests of the page around
// the run: where each shows the prompt and the typed reply, and the whole
// road's end, where the demo game's report tells the count it was given.

import assert from "node:assert/strict";
import { colour, fileNamed, listing, runResult, waitForCell, waitState } from "./page.mjs";
import { kKeyGate, kPrompt, waitForRow } from "./native.mjs";

export const editions = [
  {
    name: "the native edition",
    query: "",
    atThePrompt: (page) => waitForRow(page, 12, kPrompt),
    // The reply `text` on the prompt's row.
    replyShows: (page, text) => waitForRow(page, 12, new RegExp(`\\? ${text}$`)),
    atTheKeyGate: (page) => waitForRow(page, 14, kKeyGate),
  },
  {
    name: "VBALLS.COM on DOSBox-X",
    query: "&edition=dos&backend=dosbox-x",
    atThePrompt: (page) => waitForCell(page, 12, 37, colour.green),
    // The engine's picture shows that a character is there, not which: the
    // game's report tells (theCountWas).
    replyShows: async (page, text) => {
      for (let i = 0; i < text.length; ++i) await waitForCell(page, 12, 39 + i, colour.green);
    },
    atTheKeyGate: (page) => waitForCell(page, 14, 23, colour.yellow),
  },
];

// Waits for the run's end; the count that the game read from the settings
// file.
export async function theCountWas(page, count) {
  const { state, error } = await waitState(page, ["done", "failed"]);
  assert.equal(state, "done", error ?? "");
  const result = await runResult(page);
  const report = fileNamed(result.after, "RESULT.TXT");
  assert.ok(report, `the game left no RESULT.TXT: ${listing(result.after)}`);
  assert.match(
    report.bytes.toString("latin1"),
    new RegExp(`NUMBALLS line read: NUMBALLS = ${count}\\r\\n`),
  );
}
