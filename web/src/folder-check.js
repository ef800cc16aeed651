// A look at the player's folder before a run: whether it is the game's
// folder at all. VBALLS.COM opens user.txt first, renames param.dat and
// runs vortano.exe: without them a run would ask for the count and then end
// on a DOS run-time error. So the page names what is missing, where the
// game's files are when the folder above the game's was picked, and the
// entries DOS would take for one (which no run may be given), before any
// run starts.

import { dosKey, dosTwins } from "./dos-names.js";

// The files the launcher reaches by name, as DOS names them.
export const kGameFiles = ["user.txt", "param.dat", "vortano.exe"];

// paths: the folder's files, "folder/name". Returns { empty, missing, twins,
// gameFolders }: the game's files missing at its top, the twins' groups
// (dosTwins), and the folders inside it that hold all of kGameFiles.
export function checkFolder(paths) {
  const top = new Set(paths.filter((p) => !p.includes("/")).map(dosKey));
  const missing = kGameFiles.filter((name) => !top.has(dosKey(name)));
  const inside = new Map(); // folder path -> DOS names of its files
  for (const path of paths) {
    const at = path.lastIndexOf("/");
    if (at < 0) continue;
    const folder = path.slice(0, at);
    if (!inside.has(folder)) inside.set(folder, new Set());
    inside.get(folder).add(dosKey(path.slice(at + 1)));
  }
  const gameFolders = [...inside]
    .filter(([, names]) => kGameFiles.every((n) => names.has(dosKey(n))))
    .map(([folder]) => folder)
    .sort();
  return {
    empty: paths.length === 0,
    missing: paths.length ? missing : [...kGameFiles],
    twins: dosTwins(paths),
    gameFolders,
  };
}

// Whether a run may go ahead without asking.
export const looksLikeTheGame = (check) => check.missing.length === 0 && check.twins.length === 0;
