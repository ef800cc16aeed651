// Keeps a browser's profile folder from outliving the test that made it,
// however the test ends: ctest's timeout kills the whole tree with SIGKILL,
// and `timeout` or Ctrl+C end node before its own cleanup runs. Once the
// test's process has ended (its end of our pipe closes), every
// browser still running on the profile is killed and the folder removed.
//   node profile-keeper.mjs FOLDER
// The test's process holds the one other end of our descriptor 3, a pipe
// (not standard input: node closes a child's standard input when the child
// ends). It ends the keeper early by closing it once it has removed the
// profile itself. The keeper starts itself again outside the test's tree
// (in a session of its own, its parent gone at once) and returns, so that
// whoever kills the tree misses it; the copy keeps the same descriptor 3.

import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { Socket } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const [folder, stage] = process.argv.slice(2);

if (stage !== "kept") {
  spawn(process.execPath, [fileURLToPath(import.meta.url), folder, "kept"], {
    detached: true,
    stdio: ["ignore", "ignore", "ignore", 3],
  }).unref();
  process.exit(0);
}

// The processes whose command line names the profile: the browser, and
// those of its helpers that carry the flag.
function browsersOn(profile) {
  const flag = `--user-data-dir=${profile}`;
  const found = [];
  for (const name of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if (!readFileSync(`/proc/${name}/cmdline`, "latin1").split("\0").includes(flag)) continue;
      // The group (field 5) follows the name in parentheses, which may hold spaces.
      const stat = readFileSync(`/proc/${name}/stat`, "latin1");
      const group = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
      found.push({ pid: Number(name), group });
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

function kill(target) {
  try {
    process.kill(target, "SIGKILL");
  } catch {
    // Gone already.
  }
}

async function cleanUp() {
  // Playwright starts the browser as the leader of a group of its own: the
  // group takes its helpers along.
  for (const { pid, group } of browsersOn(folder)) {
    if (group > 1) kill(-group);
    kill(pid);
  }
  // A browser being killed may still write a last file into the folder.
  for (let tries = 0; tries < 10 && existsSync(folder); ++tries) {
    try {
      rmSync(folder, { recursive: true, force: true });
    } catch {
      await sleep(100);
    }
  }
  process.exit(0);
}

const watch = new Socket({ fd: 3, readable: true, writable: false });
watch.on("data", () => {});
watch.on("end", cleanUp);
watch.on("error", cleanUp);
