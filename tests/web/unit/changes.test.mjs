// What a run changed, by DOS's rules for names: the player's files against
// the engine's after the run. Nothing of the player's changes its name's case
// or vanishes; a file DOS made keeps the name DOS gave it.

import assert from "node:assert/strict";
import { it } from "node:test";
import { runChanges } from "../../../web/src/changes.js";

const file = (name, text) => ({ name, bytes: new TextEncoder().encode(text) });
const names = (writes) =>
  writes.map((w) => `${w.name}${w.isNew ? " (new)" : ""}=${new TextDecoder().decode(w.bytes)}`);

const cases = [
  {
    what: "a file renamed away and back by DOS comes back upper-cased: same bytes, nothing to write",
    before: [file("user.txt", "a"), file("param.dat", "p")],
    after: [file("USER.TXT", "a"), file("PARAM.DAT", "p")],
    writes: [],
    absent: [],
  },
  {
    what: "a changed file is written under the player's own name and case",
    before: [file("Score1.Dat", "10"), file("notes.txt", "n")],
    after: [file("SCORE1.DAT", "99"), file("notes.txt", "n")],
    writes: ["Score1.Dat=99"],
    absent: [],
  },
  {
    what: "a file the run made keeps DOS's name",
    before: [file("user.txt", "a")],
    after: [file("user.txt", "a"), file("RESULT.TXT", "r"), file("USER.BAK", "a")],
    writes: ["RESULT.TXT (new)=r", "USER.BAK (new)=a"],
    absent: [],
  },
  {
    what: "a file of the player's that the run left absent is kept, not removed",
    before: [file("user.txt", "a"), file("param.dat", "p")],
    after: [file("USER.BAK", "a"), file("PARAM.BAK", "p")],
    writes: ["USER.BAK (new)=a", "PARAM.BAK (new)=p"],
    absent: ["user.txt", "param.dat"],
  },
  {
    what: "files in a subdirectory are matched by their whole path",
    before: [file("levels/one.lvl", "1")],
    after: [file("LEVELS/ONE.LVL", "2")],
    writes: ["levels/one.lvl=2"],
    absent: [],
  },
  {
    what: "of two run's files of one DOS name, the one of the player's spelling goes back to the player's file",
    before: [file("user.txt", "a")],
    after: [file("USER.TXT", "b"), file("user.txt", "c")],
    writes: ["user.txt=c"],
    absent: [],
    clashes: ["USER.TXT=b (user.txt)"],
  },
  {
    what: "two new files of one DOS name are neither written, nor one over the other",
    before: [],
    after: [file("NEW.TXT", "1"), file("new.txt", "2")],
    writes: [],
    absent: [],
    clashes: ["NEW.TXT=1 (new.txt)", "new.txt=2 (NEW.TXT)"],
  },
];

for (const c of cases) {
  it(c.what, () => {
    const { writes, absent, clashes } = runChanges(c.before, c.after);
    assert.deepEqual(names(writes), c.writes);
    assert.deepEqual(absent, c.absent);
    assert.deepEqual(
      clashes.map((f) => `${f.name}=${new TextDecoder().decode(f.bytes)} (${f.with.join(", ")})`),
      c.clashes ?? [],
    );
  });
}

it("a changed file carries the player's own file, whose entry it is written back to", () => {
  const mine = { ...file("Score1.Dat", "10"), entry: "the handle read" };
  const [write] = runChanges([mine], [file("SCORE1.DAT", "99")]).writes;
  assert.equal(write.file, mine);
});
