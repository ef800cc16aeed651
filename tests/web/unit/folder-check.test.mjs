// The look at a folder before a run: the game's files found by their DOS
// names at its top only, the folders inside it that hold the game, and the
// names DOS takes for one; and what the page says of each.

import assert from "node:assert/strict";
import { it } from "node:test";
import { checkFolder, looksLikeTheGame } from "../../../web/src/folder-check.js";
import { describeFolder } from "../../../web/src/folder-question.js";

const game = ["user.txt", "param.dat", "vortano.exe", "score1.dat"];

const cases = [
  { what: "the game's folder", paths: game, missing: [], gameFolders: [], runs: true },
  {
    what: "the game's files in other letter cases",
    paths: ["USER.TXT", "Param.Dat", "VORTANO.EXE"],
    missing: [],
    gameFolders: [],
    runs: true,
  },
  {
    what: "no user.txt",
    paths: game.filter((p) => p !== "user.txt"),
    missing: ["user.txt"],
    gameFolders: [],
    says: /has no user\.txt \(the game's settings\)\. Without them/,
  },
  {
    what: "an empty folder",
    paths: [],
    missing: ["user.txt", "param.dat", "vortano.exe"],
    gameFolders: [],
    says: /^F is empty: it holds none of the game's files \(user\.txt, param\.dat and vortano\.exe\)\.$/,
  },
  {
    what: "the folder above the game's",
    paths: [...game.map((p) => `Game/${p}`), "readme.txt"],
    missing: ["user.txt", "param.dat", "vortano.exe"],
    gameFolders: ["Game"],
    says: /The game's files are in Game \(a folder inside F\): pick that folder instead\./,
  },
  {
    what: "the game's files spread over two folders",
    paths: ["a/user.txt", "a/param.dat", "b/vortano.exe"],
    missing: ["user.txt", "param.dat", "vortano.exe"],
    gameFolders: [],
  },
  {
    what: "the game's files only deeper down",
    paths: game.map((p) => `x/Game/${p}`),
    missing: ["user.txt", "param.dat", "vortano.exe"],
    gameFolders: ["x/Game"],
  },
];

for (const c of cases) {
  it(`checks ${c.what}`, () => {
    const check = checkFolder(c.paths);
    assert.deepEqual(check.missing, c.missing);
    assert.deepEqual(check.gameFolders, c.gameFolders);
    assert.equal(looksLikeTheGame(check), c.runs === true);
    if (c.says) assert.match(describeFolder("F", check).join(" "), c.says);
  });
}

it("does not run a game folder with twins, and names them", () => {
  const check = checkFolder([...game, "USER.TXT"]);
  assert.deepEqual(check.twins, [["USER.TXT", "user.txt"]]);
  assert.equal(looksLikeTheGame(check), false);
});
