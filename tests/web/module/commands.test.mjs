// The table of command cases (tests/support/command-cases.json) run on
// vballs-shell, in a real directory, and on the page's command interpreter,
// on the folder in memory: the same messages and the same files after, by
// name and letter case, read-only ones included.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { CommandInterpreter } from "../../../web/native/command-interpreter.js";
import { Folder } from "../../../web/native/folder.js";

const table = JSON.parse(
  readFileSync(new URL("../../support/command-cases.json", import.meta.url), "utf8"),
);
const shell = process.env.VBALLS_SHELL;
const encode = (text) => new TextEncoder().encode(text);
const decode = (bytes) => new TextDecoder().decode(bytes);

function expected(c, dir) {
  return {
    output: c.output.map((l) => l.replace("{dir}", dir)),
    after: c.after,
    readOnly: [...(c.readOnlyAfter ?? [])].sort(),
  };
}

function onThePage(c) {
  const folder = new Folder(
    Object.entries(c.files).map(([name, text]) => ({ name, bytes: encode(text) })),
    { readOnly: c.readOnly ?? [] },
  );
  let out = "";
  const interpreter = new CommandInterpreter(folder, { out: (text) => (out += text) });
  return interpreter.run(c.line).then(() => ({
    output: out.split("\r\n").filter((l, i, all) => l !== "" || i < all.length - 1),
    after: Object.fromEntries(folder.files().map((f) => [f.name, decode(f.bytes)])),
    readOnly: folder.entries
      .filter((e) => e.readOnly)
      .map((e) => e.name)
      .sort(),
  }));
}

const dirs = [];
function inVballsShell(c) {
  const dir = mkdtempSync(join(tmpdir(), "vballs-cases-"));
  dirs.push(dir);
  for (const [name, text] of Object.entries(c.files)) writeFileSync(join(dir, name), text);
  for (const name of c.readOnly ?? []) chmodSync(join(dir, name), 0o444);
  const out = execFileSync(shell, ["/C", c.line], { cwd: dir, encoding: "latin1" });
  const names = readdirSync(dir).sort();
  const result = {
    output: out.split("\n").filter((l, i, all) => l !== "" || i < all.length - 1),
    after: Object.fromEntries(names.map((n) => [n, readFileSync(join(dir, n), "utf8")])),
    readOnly: names.filter((n) => (statSync(join(dir, n)).mode & 0o222) === 0).sort(),
  };
  // attrib +r as root also makes a file immutable: lifted, so that the
  // folder can go.
  execFileSync(shell, ["/C", "attrib -r *.*"], { cwd: dir });
  return { result, dir: `${dir}/` };
}

describe("the command cases on the page's interpreter", () => {
  for (const c of table.cases) {
    it(c.what, async () => {
      assert.deepEqual(await onThePage(c), expected(c, "C:\\"), c.line);
    });
  }
});

describe(
  "the command cases on vballs-shell",
  { skip: shell ? false : "VBALLS_SHELL is not set" },
  () => {
    after(() => dirs.forEach((dir) => rmSync(dir, { recursive: true, force: true })));
    for (const c of table.cases) {
      it(c.what, () => {
        const { result, dir } = inVballsShell(c);
        assert.deepEqual(result, expected(c, dir), c.line);
      });
    }
  },
);
