// DOS names are not case-sensitive; the player's directory may be. A file of
// the run is matched to the player's file by its name in upper case, and
// keeps the player's spelling.

export const dosKey = (name) => name.toUpperCase();

// The files of `files` by DOS name: a Map of [file, ...], in their order.
export function byDosName(files) {
  const map = new Map();
  for (const file of files) {
    const key = dosKey(file.name);
    if (!map.has(key)) map.set(key, []);
    map.get(key).push(file);
  }
  return map;
}

// Entries of a directory that DOS would take for one: names in one folder
// that differ only in letter case ("user.txt" and "USER.TXT"), whether of
// files or of folders ("Levels/a.lvl" and "LEVELS/b.lvl"). `paths` are files'
// paths, "folder/name". Returns the groups of such names, each as the paths
// of its entries, sorted: [["USER.TXT", "user.txt"], ["LEVELS", "Levels"]].
// Entries inside two such folders are not named again: the folders are.
export function dosTwins(paths) {
  const entries = new Map(); // "parent/" + DOS name -> Set of paths
  for (const path of paths) {
    const parts = path.split("/");
    for (let depth = 1; depth <= parts.length; ++depth) {
      const parent = parts.slice(0, depth - 1).join("/");
      const key = `${parent}/${dosKey(parts[depth - 1])}`;
      if (!entries.has(key)) entries.set(key, new Set());
      entries.get(key).add(parts.slice(0, depth).join("/"));
    }
  }
  return [...entries.values()].filter((names) => names.size > 1).map((names) => [...names].sort());
}

export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}
