// DOS names are not case-sensitive; the player's directory may be. A file of
// the run is matched to the player's file by its name in upper case, and
// keeps the player's spelling.

export const dosKey = (name) => name.toUpperCase();

export function byDosName(files) {
  const map = new Map();
  for (const file of files) map.set(dosKey(file.name), file);
  return map;
}

export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}
