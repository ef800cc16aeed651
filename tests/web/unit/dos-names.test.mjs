// Names that DOS takes for one: entries of one folder whose names differ
// only in letter case, files or folders, named once at the level they meet.

import assert from "node:assert/strict";
import { it } from "node:test";
import { dosTwins } from "../../../web/src/dos-names.js";

const cases = [
  { what: "no two alike", paths: ["user.txt", "param.dat", "levels/user.txt"], twins: [] },
  {
    what: "two files",
    paths: ["user.txt", "USER.TXT", "param.dat"],
    twins: [["USER.TXT", "user.txt"]],
  },
  {
    what: "three spellings are one group",
    paths: ["a.txt", "A.txt", "A.TXT"],
    twins: [["A.TXT", "A.txt", "a.txt"]],
  },
  // Their files meet in one DOS folder: the folders are named, not again each file.
  {
    what: "two folders",
    paths: ["Levels/one.lvl", "LEVELS/ONE.LVL", "LEVELS/two.lvl"],
    twins: [["LEVELS", "Levels"]],
  },
  { what: "a file and a folder", paths: ["saves", "SAVES/one.sav"], twins: [["SAVES", "saves"]] },
  {
    what: "two files in one folder",
    paths: ["levels/one.lvl", "levels/ONE.LVL"],
    twins: [["levels/ONE.LVL", "levels/one.lvl"]],
  },
  { what: "one name in two folders is no twin", paths: ["a/user.txt", "b/USER.TXT"], twins: [] },
];

for (const c of cases) {
  it(c.what, () => assert.deepEqual(dosTwins(c.paths), c.twins));
}
