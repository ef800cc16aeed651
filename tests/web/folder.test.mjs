// The player's folder, nothing of it lost: a folder with names that DOS takes
// for one is not run; a write-back refused partway leaves no file that the
// page reports as not written, and the page says what became of each file;
// a folder with a leftover backup (USER.BAK) ends with VBALLS.COM's own
// report and nothing changed.

import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  demoFiles,
  goto,
  listing,
  openSite,
  readStoredDirectory,
  startStoredRun,
  storeDirectory,
  testProgram,
  vballsCom,
  waitState,
} from "./support/page.mjs";

const require = createRequire(join(process.env.VBALLS_WEB_MODULES, "package.json"));
const { unzipSync } = require("fflate");

const text = (s) => Buffer.from(s, "latin1");
const named = (files, name) => files.find((f) => f.name === name) ?? null;

// The page's report of the run: each file's state, and its text.
async function report(page) {
  return page.evaluate(() => ({
    states: window.vballsWeb.result?.states?.map((s) => ({
      name: s.name,
      state: s.state,
      isNew: s.isNew ?? false,
    })),
    twins: window.vballsWeb.result?.twins,
    status: document.getElementById("status").textContent,
    text: document.getElementById("result").textContent,
  }));
}

describe("the player's folder", () => {
  let s;
  before(async () => {
    s = await openSite();
  });
  after(async () => s?.close());

  // Twins: the run would see one of each; DOS's upper-case names of the
  // run's files would land on one of them.
  const twinCases = [
    {
      what: "two files",
      files: [...demoFiles(), { name: "USER.TXT", bytes: text("NUMBALLS = 9\r\n") }],
      twins: [["USER.TXT", "user.txt"]],
      listed: /USER\.TXT and user\.txt/,
    },
    {
      what: "two folders",
      files: [
        ...demoFiles(),
        { name: "Saves/one.sav", bytes: text("1") },
        { name: "SAVES/two.sav", bytes: text("2") },
      ],
      twins: [["SAVES", "Saves"]],
      listed: /SAVES \(a folder\) and Saves \(a folder\)/,
    },
  ];
  for (const c of twinCases) {
    it(`with ${c.what} of one DOS name is not run, and the page names them and says what to do`, async () => {
      const { page, server } = s;
      await goto(page, server.origin);
      await storeDirectory(page, "twins-case", c.files);
      const before = await readStoredDirectory(page, "twins-case");
      await goto(page, server.origin, "?game=stored:twins-case&edition=dos&backend=dosbox-x");
      assert.equal((await waitState(page, ["done", "failed"])).state, "failed");
      const { twins, status, text } = await report(page);
      assert.deepEqual(twins, c.twins);
      assert.match(status, /Nothing was run and nothing in twins-case changed/);
      assert.match(text, c.listed);
      assert.match(text, /What to do: rename one of each/);
      assert.equal(await page.evaluate(() => window.vballsWeb.run), null, "an engine was started");
      assert.deepEqual(await readStoredDirectory(page, "twins-case"), before);
    });
  }

  // A write-back that fails partway, made to fail in the page under test:
  // the browser's file calls of the named kind refuse for the file that the
  // run wrote `target` into (or for the nth file), after doing half of it.
  // MAKE.BAT changes OLD.TXT and makes three new files.
  const make = [
    "echo changed>OLD.TXT",
    "echo first>NEW1.TXT",
    "echo second>NEW2.TXT",
    "echo third>NEW3.TXT",
    "",
  ];
  const refusals = [
    { what: "a new file's write refused halfway", write: "second", notWritten: ["NEW2.TXT"] },
    { what: "a changed file's write refused halfway", write: "changed", notWritten: ["OLD.TXT"] },
    { what: "a new file's close refused", close: "second", notWritten: ["NEW2.TXT"] },
    // Where the browser cannot rename a file outside its own storage: each
    // new file is written under its own name, and removed when that fails.
    { what: "every rename refused", move: true, notWritten: [] },
    {
      what: "every rename refused and a new file's write refused halfway",
      move: true,
      write: "second",
      notWritten: ["NEW2.TXT"],
    },
    // The permission taken back: the second file's writer refused, and then
    // every removal: what is left is named.
    {
      what: "the second file's writer refused, and then removing it",
      createWritable: 2,
      removeEntry: true,
      notWritten: 1,
      leftOver: 1,
    },
  ];
  for (const [index, c] of refusals.entries()) {
    it(`with ${c.what}: nothing reported as not written is there, and each file's state is listed`, async () => {
      const { page, server } = s;
      // A folder of its own: once in 120 cases the folder laid afresh under
      // the name of the case before was gone by the time of the write-back.
      const folderName = `refused-case-${index + 1}`;
      await goto(page, server.origin, "?edition=dos&backend=dosbox");
      const files = [
        { name: "MAKE.BAT", bytes: text(make.join("\r\n")) },
        { name: "OLD.TXT", bytes: text("old\r\n") },
      ];
      await storeDirectory(page, folderName, files);
      await page.evaluate(refuse, c);
      await startStoredRun(page, folderName, "call MAKE.BAT");
      const { state, error } = await waitState(page, ["done", "failed"]);
      const { states, status, text: said } = await report(page);
      const notWritten = states.filter((st) => st.state === "not written").map((st) => st.name);
      const leftOver = states.filter((st) => st.state === "left over").map((st) => st.name);
      if (Array.isArray(c.notWritten)) assert.deepEqual(notWritten, c.notWritten, said);
      else assert.equal(notWritten.length, c.notWritten, said);
      assert.equal(leftOver.length, c.leftOver ?? 0, said);
      assert.equal(state, notWritten.length ? "failed" : "done", error ?? status);

      const run = await page.evaluate(() =>
        window.vballsWeb.result.after.map((f) => ({ name: f.name, bytes: [...f.bytes] })),
      );
      const folder = await readStoredDirectory(page, folderName);
      for (const st of states) {
        const there = named(folder, st.name);
        const ran = Buffer.from(run.find((f) => f.name === st.name)?.bytes ?? []);
        if (st.state === "written")
          assert.deepEqual(there?.bytes, ran, `${st.name} was not written`);
        else if (st.state === "not written" && st.isNew)
          assert.equal(there, null, `${st.name} is there`);
        else if (st.state === "not written")
          assert.deepEqual(there?.bytes, named(files, st.name).bytes, `${st.name} changed`);
      }
      // Nothing else: the player's files, the ones written, the leftovers.
      const accounted = new Set([
        ...files.map((f) => f.name),
        ...states.filter((st) => st.state !== "not written").map((st) => st.name),
      ]);
      assert.deepEqual(
        folder.filter((f) => !accounted.has(f.name)).map((f) => f.name),
        [],
        listing(folder),
      );

      for (const name of notWritten)
        assert.match(said, new RegExp(`${name.replace(".", "\\.")}: not written back: `));
      if (notWritten.length) {
        assert.match(
          said,
          /What to do: take the run's copies of these files from the download below/,
        );
        const [download] = await Promise.all([
          page.waitForEvent("download"),
          page.click("#result a"),
        ]);
        const zip = unzipSync(
          new Uint8Array(Buffer.concat(await (await download.createReadStream()).toArray())),
        );
        assert.deepEqual(Object.keys(zip).sort(), [...notWritten].sort());
        for (const name of notWritten) {
          assert.deepEqual(
            Buffer.from(zip[name]),
            Buffer.from(run.find((f) => f.name === name).bytes),
            name,
          );
        }
      }
      for (const name of leftOver)
        assert.match(said, new RegExp(`${name.replace(/\./g, "\\.")}: a part-written copy of `));
      assert.match(said, new RegExp(`Every other file in ${folderName} is as it was\\.`));
    });
  }

  // VBALLS.COM refuses to run where a backup of an earlier run is left
  // (run-time error 58, "File already exists") and changes nothing. DUMP.COM
  // runs it, its input from D:\KEYS.TXT (a count, should the refusal come
  // at the prompt; with its input redirected it ends without waiting for a
  // key), and saves the screen on D:, off the player's folder.
  it("with a leftover USER.BAK ends with VBALLS.COM's own report, and the page says nothing changed", async () => {
    const { page, server } = s;
    await goto(page, server.origin, "?edition=dos&backend=dosbox-x");
    const user = named(demoFiles(), "user.txt");
    const files = [...demoFiles(), vballsCom(), { name: "USER.BAK", bytes: user.bytes }];
    await storeDirectory(page, "backup-case", files);
    const before = await readStoredDirectory(page, "backup-case");
    await page.evaluate(keepScreenDump);
    await startStoredRun(page, "backup-case", "d:\\DUMP.COM D:\\SCREEN.DAT < D:\\KEYS.TXT", [
      testProgram("DUMP.COM"),
      { name: "KEYS.TXT", bytes: text("42\r") },
    ]);
    const { state, error } = await waitState(page, ["done", "failed"]);
    assert.equal(state, "done", error ?? "");
    const dump = Buffer.from(await page.evaluate(() => window.screenDump ?? []));
    assert.ok(dump.length >= 4000, "DUMP.COM saved no screen");
    const screen = [...Array(25).keys()]
      .map((row) =>
        dump
          .subarray(row * 160, row * 160 + 160)
          .filter((_, i) => i % 2 === 0)
          .toString("latin1")
          .trimEnd(),
      )
      .join("\n");
    assert.match(screen, /File already exists in line \d+ of module VBALLS/, screen);
    const { states, status, text: said } = await report(page);
    assert.deepEqual(states, []);
    assert.match(status, /The run has ended\. Nothing in backup-case changed\./);
    assert.match(said, /^Nothing in backup-case changed\.$/);
    assert.deepEqual(await readStoredDirectory(page, "backup-case"), before);
  });
});

// In the page: makes the browser's file calls refuse as case `c` says.
function refuse(c) {
  const refusal = (what) => new DOMException(`a test's refusal of ${what}`, "NotAllowedError");
  const said = (data) =>
    new TextDecoder().decode(data instanceof Uint8Array ? data : new Uint8Array(0));
  const stream = FileSystemWritableFileStream.prototype;
  const { write, close } = stream;
  stream.write = async function (data) {
    if (c.close && said(data).startsWith(c.close)) this.refuseClose = true;
    if (!c.write || !said(data).startsWith(c.write)) return write.call(this, data);
    await write.call(this, data.subarray(0, data.length >> 1));
    throw refusal("a write");
  };
  stream.close = function () {
    return this.refuseClose ? Promise.reject(refusal("a close")) : close.call(this);
  };
  const file = FileSystemFileHandle.prototype;
  const { createWritable } = file;
  let writers = 0;
  file.createWritable = function (...args) {
    return ++writers === c.createWritable
      ? Promise.reject(refusal("a writer"))
      : createWritable.apply(this, args);
  };
  if (c.move) file.move = () => Promise.reject(refusal("a rename"));
  if (c.removeEntry)
    FileSystemDirectoryHandle.prototype.removeEntry = () => Promise.reject(refusal("a removal"));
}

// In the page: keeps D:\SCREEN.DAT of the engine as window.screenDump, read
// when the page reads the run's files, before it ends the engine.
async function keepScreenDump() {
  const { Run } = await import("./src/run.js");
  const readGameFiles = Run.prototype.readGameFiles;
  Run.prototype.readGameFiles = async function () {
    const tree = await this.ci.fsTree();
    const programs = tree.nodes.find((n) => n.name === "programs");
    if (programs?.nodes.some((n) => n.name === "SCREEN.DAT")) {
      window.screenDump = [...(await this.ci.fsReadFile("programs/SCREEN.DAT"))];
    }
    return readGameFiles.call(this);
  };
}
