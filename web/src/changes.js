// What a run changed in the game's directory: the files as the player had
// them against the files as the engine holds them when VBALLS.COM has
// returned. A changed file keeps the player's name and letter case, and is
// written back to the very entry it was read from; a new one takes the name
// DOS gave it. A file of the player's that the run left absent is kept as it
// was: nothing the player had vanishes.
//
// One DOS name is never written to two entries, nor two of the run's files
// to one: the page runs no directory with two entries of one DOS name
// (dosTwins), and should the engine hold two files of one DOS name all the
// same, only the one of the player's own spelling goes back to the player's
// file; the other clashes with it, and is not written.

import { byDosName, sameBytes } from "./dos-names.js";

// writes: [{ name, bytes, isNew, file }], `file` the player's (absent for a
// new one); absent: names of the player's files the run left absent;
// clashes: [{ name, bytes, with }], files of the run not written because
// another file has their DOS name (`with`: those files' names).
export function runChanges(before, after) {
  const had = byDosName(before);
  const found = byDosName(after);
  const writes = [];
  const absent = [];
  const clashes = [];
  for (const [key, files] of had) {
    const now = found.get(key) ?? [];
    const pairs = files.map((file) => [file, now.find((f) => f.name === file.name)]);
    const unmatched = now.filter((f) => !pairs.some(([, a]) => a === f));
    const unpaired = pairs.filter(([, a]) => !a);
    // A name whose case DOS changed (REN user.txt to USER.TXT): one to one.
    if (unpaired.length === 1 && unmatched.length === 1) unpaired[0][1] = unmatched.pop();
    for (const [file, now] of pairs) {
      if (!now) absent.push(file.name);
      else if (!sameBytes(now.bytes, file.bytes))
        writes.push({ name: file.name, bytes: now.bytes, isNew: false, file });
    }
    for (const f of unmatched)
      clashes.push({ name: f.name, bytes: f.bytes, with: files.map((file) => file.name) });
  }
  for (const [key, files] of found) {
    if (had.has(key)) continue;
    if (files.length === 1)
      writes.push({ name: files[0].name, bytes: files[0].bytes, isNew: true });
    else
      for (const f of files)
        clashes.push({
          name: f.name,
          bytes: f.bytes,
          with: files.filter((g) => g !== f).map((g) => g.name),
        });
  }
  return { writes, absent, clashes };
}
