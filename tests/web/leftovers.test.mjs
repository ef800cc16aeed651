// A browser test ended from outside leaves nothing behind: the throwaway
// process of support/browser-subject.mjs, ended in each of the ways that
// ctest, `timeout`, a terminal and a user end a test, leaves no browser
// running and no profile folder.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";

const subjectPath = fileURLToPath(new URL("./support/browser-subject.mjs", import.meta.url));
const patience = 30000;

const endings = [
  { name: "SIGTERM to its process group, as `timeout` sends it", signal: "SIGTERM", to: "group" },
  { name: "SIGINT to its process group, as Ctrl+C sends it", signal: "SIGINT", to: "group" },
  {
    name: "SIGHUP to its process group, as a closed terminal sends it",
    signal: "SIGHUP",
    to: "group",
  },
  { name: "SIGTERM to it alone", signal: "SIGTERM", to: "process" },
  { name: "SIGKILL to it alone", signal: "SIGKILL", to: "process" },
  {
    name: "SIGKILL to every process of its tree, as ctest's timeout sends it",
    signal: "SIGKILL",
    to: "tree",
  },
];

// Every process: its parent and whether it has ended (a zombie has).
function processTable() {
  const table = [];
  for (const name of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "latin1");
      const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const command = readFileSync(`/proc/${name}/cmdline`, "latin1").split("\0");
      table.push({
        pid: Number(name),
        parent: Number(parent),
        ended: state === "Z" || state === "X",
        command,
      });
    } catch {
      // Gone meanwhile.
    }
  }
  return table;
}

function treeOf(root) {
  const table = processTable();
  const tree = [root];
  for (let at = 0; at < tree.length; ++at) {
    for (const p of table) if (p.parent === tree[at]) tree.push(p.pid);
  }
  return tree;
}

// What is left running of `tree`, and every browser on `profile`.
function leftRunning(tree, profile) {
  return processTable().filter(
    (p) => !p.ended && (tree.includes(p.pid) || p.command.includes(`--user-data-dir=${profile}`)),
  );
}

describe("a browser test ended from outside", () => {
  for (const ending of endings) {
    it(`leaves no browser and no profile after ${ending.name}`, async () => {
      // A group of its own, as ctest and `timeout` give a test.
      const subject = spawn(process.execPath, [subjectPath], {
        detached: true,
        stdio: ["ignore", "pipe", "inherit"],
      });
      const ended = new Promise((resolve) =>
        subject.on("exit", (code, signal) => resolve({ code, signal })),
      );
      let said = "";
      subject.stdout.on("data", (chunk) => {
        said += chunk;
      });
      const deadline = Date.now() + patience;
      while (!said.includes("ready\n")) {
        assert.ok(
          Date.now() < deadline && subject.exitCode === null,
          `the subject did not get ready: ${said}`,
        );
        await sleep(20);
      }
      const profile = /^profile (.*)$/m.exec(said)[1];
      assert.ok(existsSync(profile), profile);
      const tree = treeOf(subject.pid);
      assert.ok(leftRunning([], profile).length > 0, "no browser runs on the profile");

      if (ending.to === "group") process.kill(-subject.pid, ending.signal);
      if (ending.to === "process") process.kill(subject.pid, ending.signal);
      if (ending.to === "tree")
        for (const pid of tree)
          try {
            process.kill(pid, ending.signal);
          } catch {}
      const end = await Promise.race([ended, sleep(patience, null, { ref: false })]);
      if (end === null) subject.kill("SIGKILL");
      assert.ok(end !== null, `the subject goes on after ${ending.signal}`);
      // It dies of the signal, as it would have without its cleanup.
      assert.equal(end.signal, ending.signal);

      let left;
      while ((left = leftRunning(tree, profile)).length > 0 || existsSync(profile)) {
        if (Date.now() > deadline) break;
        // An orphan's end wakes nothing of ours: look again soon.
        await sleep(50);
      }
      assert.deepEqual(
        left.map((p) => `${p.pid} ${p.command.join(" ").slice(0, 80)}`),
        [],
        "left running",
      );
      assert.ok(!existsSync(profile), `left behind: ${profile}`);
    });
  }
});
