// The player's folder as the module and the command interpreter see it
// while the run lasts: every file in the page's memory, found by its DOS
// name in any letter case (a file keeps the name and case it had, and one
// that is made takes the name as it is asked for). The folder in the
// player's own storage is written only when the run has ended.
//
// Files in subfolders stay as they are: DOS names in the current directory
// do not reach them.

import { isDosFileName } from "./dos-name.js";

// The run-time errors' numbers (platform/run_error.h).
export const RunError = {
  none: 0,
  illegalFunctionCall: 5,
  badFileNameOrNumber: 52,
  fileNotFound: 53,
  fileAlreadyOpen: 55,
  diskFull: 61,
  badFileName: 64,
  pathFileAccessError: 75,
  pathNotFound: 76,
};

export const FileAccess = { read: 0, append: 1 };

export const dosKey = (name) => name.replace(/[a-z]/g, (c) => c.toUpperCase());

export class Folder {
  // files: [{ name, bytes }]; readOnly names, as attrib +r left them.
  constructor(files = [], { readOnly = [] } = {}) {
    this.entries = files.map((f) => ({
      name: f.name,
      bytes: Uint8Array.from(f.bytes),
      readOnly: false,
    }));
    for (const name of readOnly) {
      const entry = this.find(name);
      if (entry) entry.readOnly = true;
    }
    this.handles = new Map();
    this.nextHandle = 5;
  }

  // The file of the current directory with that DOS name, or null.
  find(name) {
    if (name.includes("/")) return null;
    const key = dosKey(name);
    return this.entries.find((e) => !e.name.includes("/") && dosKey(e.name) === key) ?? null;
  }

  // Whether the current directory holds a file or a folder of that DOS
  // name: 1 or 0, or minus the run-time error of a name that two entries
  // share (75, "Path/File access error", as an open refuses it).
  lookUp(name) {
    if (name.includes("/")) return 0;
    const key = dosKey(name);
    const spellings = new Set(
      this.entries.map((e) => e.name.split("/")[0]).filter((n) => dosKey(n) === key),
    );
    if (spellings.size > 1) return -75;
    return spellings.size;
  }

  // The files of the current directory that have DOS names, in name order.
  dosFiles() {
    return this.entries
      .filter((e) => !e.name.includes("/") && isDosFileName(e.name))
      .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  }

  add(name, bytes = new Uint8Array(0)) {
    const entry = { name, bytes, readOnly: false };
    this.entries.push(entry);
    return entry;
  }

  remove(entry) {
    this.entries = this.entries.filter((e) => e !== entry);
  }

  // Every file as { name, bytes }, for the write back.
  files() {
    return this.entries.map((e) => ({ name: e.name, bytes: e.bytes }));
  }

  // ---- The module's file calls -------------------------------------------

  open(name, access) {
    if (!isDosFileName(name)) return -RunError.badFileName;
    let entry = this.find(name);
    if (access === FileAccess.read) {
      if (!entry) return -RunError.fileNotFound;
    } else {
      if (entry?.readOnly) return -RunError.pathFileAccessError;
      entry ??= this.add(name);
    }
    const handle = this.nextHandle++;
    this.handles.set(handle, entry);
    return handle;
  }

  read(handle, offset, into) {
    const entry = this.handles.get(handle);
    if (!entry) return -RunError.badFileNameOrNumber;
    if (offset >= entry.bytes.length) return 0;
    const part = entry.bytes.subarray(offset, offset + into.length);
    into.set(part);
    return part.length;
  }

  write(handle, offset, bytes) {
    const entry = this.handles.get(handle);
    if (!entry) return RunError.badFileNameOrNumber;
    const end = offset + bytes.length;
    if (end > entry.bytes.length) {
      const grown = new Uint8Array(end);
      grown.set(entry.bytes);
      entry.bytes = grown;
    }
    entry.bytes.set(bytes, offset);
    return RunError.none;
  }

  size(handle) {
    const entry = this.handles.get(handle);
    return entry ? entry.bytes.length : -RunError.badFileNameOrNumber;
  }

  close(handle) {
    return this.handles.delete(handle) ? RunError.none : RunError.badFileNameOrNumber;
  }
}
