// DOS 8.3 names and wildcards, by the rules that the launcher's file layer
// and vballs-shell keep (platform/dos_file_name.h, shell/dos_name.h): a name
// is 1 to 8 allowed bytes, optionally a dot and 1 to 3 more, in either letter
// case; a pattern is the 11 positions of base name and extension, upper
// case, '?' where any character (the blank padding included) will do.

export const kBaseLength = 8;
export const kExtensionLength = 3;
const kFields = kBaseLength + kExtensionLength;

const refused = new Set(' "*+,./:;<=>?[\\]|\x7f');

// Bytes from 128 on are taken, as DOS takes them; so are characters past
// Latin-1 in a name of the player's.
export function allowedInDosName(ch) {
  const code = ch.charCodeAt(0);
  return code >= 0x80 || (code >= 0x20 && !refused.has(ch));
}

const allAllowed = (text) => [...text].every(allowedInDosName);

export function isDosFileName(name) {
  const dot = name.indexOf(".");
  const base = dot < 0 ? name : name.slice(0, dot);
  if (base.length === 0 || base.length > kBaseLength || !allAllowed(base)) return false;
  if (dot < 0) return true;
  const extension = name.slice(dot + 1);
  return extension.length > 0 && extension.length <= kExtensionLength && allAllowed(extension);
}

export const dosUpper = (text) => text.replace(/[a-z]/g, (c) => c.toUpperCase());
const dosLower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

// A host name's 11 positions: { host, upper }, blank-padded; null when it is
// no DOS name.
export function dosNameOf(hostName) {
  if (!isDosFileName(hostName)) return null;
  const dot = hostName.indexOf(".");
  const base = dot < 0 ? hostName : hostName.slice(0, dot);
  const extension = dot < 0 ? "" : hostName.slice(dot + 1);
  const host = base.padEnd(kBaseLength, " ") + extension.padEnd(kExtensionLength, " ");
  return { host, upper: dosUpper(host) };
}

// One field of a pattern from its typed text, or null on a character that
// no name may hold. '*' fills the rest of the field with '?'; characters
// past the field's size are dropped.
function patternField(typed, size) {
  let upper = "";
  let asTyped = "";
  for (const ch of typed) {
    if (ch === "*") {
      while (upper.length < size) {
        upper += "?";
        asTyped += "?";
      }
      break;
    }
    if (ch !== "?" && !allowedInDosName(ch)) return null;
    if (upper.length < size) {
      upper += dosUpper(ch);
      asTyped += ch;
    }
  }
  return { upper: upper.padEnd(size, " "), typed: asTyped.padEnd(size, " ") };
}

// A name or pattern as typed in a command: { upper, typed }, or null for one
// DOS would refuse (empty, an empty base name, a second dot, a character no
// name may hold).
export function parsePattern(typed) {
  const dot = typed.indexOf(".");
  const base = dot < 0 ? typed : typed.slice(0, dot);
  const extension = dot < 0 ? "" : typed.slice(dot + 1);
  if (base.length === 0 || extension.includes(".")) return null;
  const b = patternField(base, kBaseLength);
  const e = patternField(extension, kExtensionLength);
  if (!b || !e) return null;
  return { upper: b.upper + e.upper, typed: b.typed + e.typed };
}

export const hasWildcards = (pattern) => pattern.upper.includes("?");
export const matchesEverything = (pattern) => /^\?+$/.test(pattern.upper);

export function matches(pattern, name) {
  for (let i = 0; i < kFields; ++i) {
    if (pattern.upper[i] !== "?" && pattern.upper[i] !== name.upper[i]) return false;
  }
  return true;
}

// The name a rename with `target` gives `source`, as DOS's REN builds it: a
// '?' of the target takes the source's character there. Its letters follow
// the source's case: all upper gives upper, all lower gives lower, mixed
// keeps them as they come. Null when the base name would be empty.
export function renamedHostName(source, target) {
  const hasLower = /[a-z]/.test(source.host);
  const hasUpper = /[A-Z]/.test(source.host);
  const letterCase = hasUpper && !hasLower ? dosUpper : hasLower && !hasUpper ? dosLower : (t) => t;
  const field = (from, length) => {
    let text = "";
    for (let i = from; i < from + length; ++i) {
      const ch = target.upper[i] === "?" ? source.host[i] : target.typed[i];
      if (ch !== " ") text += ch;
    }
    return letterCase(text);
  };
  const base = field(0, kBaseLength);
  const extension = field(kBaseLength, kExtensionLength);
  if (!base) return null;
  return extension ? `${base}.${extension}` : base;
}

// "USER.TXT" for the fields of USER.TXT.
export function dosText(fields) {
  const base = fields.slice(0, kBaseLength).replace(/ .*$/, "");
  const extension = fields.slice(kBaseLength).replace(/ .*$/, "");
  return extension ? `${base}.${extension}` : base;
}
