// What a run changed in the game's directory: the files as the player had
// them against the files as the engine holds them when VBALLS.COM has
// returned. A changed file keeps the player's name and letter case; a new one
// takes the name DOS gave it. A file of the player's that the run left absent
// is kept as it was: nothing the player had vanishes.

import { byDosName, dosKey, sameBytes } from "./dos-names.js";

export function runChanges(before, after) {
  const found = byDosName(after);
  const had = byDosName(before);
  const writes = []; // { name, bytes, isNew }
  const absent = []; // names of the player's files the run left absent
  for (const file of before) {
    const now = found.get(dosKey(file.name));
    if (!now) absent.push(file.name);
    else if (!sameBytes(now.bytes, file.bytes)) writes.push({ name: file.name, bytes: now.bytes, isNew: false });
  }
  for (const file of after) {
    if (!had.has(dosKey(file.name))) writes.push({ name: file.name, bytes: file.bytes, isNew: true });
  }
  return { writes, absent };
}
