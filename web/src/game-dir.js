// The game's directory as the page reaches it. Its files are read once,
// before the run; nothing in it is written until the run has ended, and then
// only the files the run changed or made (changes.js).
//
// HandleDirectory: a directory handle of the File System Access API, picked
// by the player (or kept in the browser's own storage, for the demo game),
// written back in place. PickedFiles: a folder picked for reading only,
// where that API is missing; the changed files are offered as one download.

import { dosKey } from "./dos-names.js";

// Names with their reason, for a file that could not be read or written.
// leftover: the name of a part-written copy that could not be removed.
export class FileError extends Error {
  constructor(name, cause, leftover = null) {
    super(`${name}: ${cause?.message ?? cause}`);
    this.fileName = name;
    this.reason = cause?.message ?? String(cause);
    this.leftover = leftover;
  }
}

// The suffix of the name a new file is written under before it is given its
// own (HandleDirectory.writeNew).
const kPartSuffix = ".vballs-part";

// Each file as { name, bytes, entry }, `entry` its handle, and each folder's
// handle in `dirs` by the DOS name of its path ("" the directory itself).
async function readHandleTree(dir, prefix, files, dirs) {
  dirs.set(dosKey(prefix.slice(0, -1)), dir);
  for await (const [name, entry] of dir.entries()) {
    const path = prefix + name;
    if (entry.kind === "directory") {
      await readHandleTree(entry, path + "/", files, dirs);
      continue;
    }
    try {
      const file = await entry.getFile();
      files.push({ name: path, bytes: new Uint8Array(await file.arrayBuffer()), entry });
    } catch (error) {
      throw new FileError(path, error);
    }
  }
  return files;
}

// Whether `dir` holds an entry called `name`, file or folder, in the
// folder's own sense of letter case (where it does not tell case apart,
// "NEW.TXT" finds "new.txt").
async function holds(dir, name) {
  try {
    await dir.getFileHandle(name);
    return true;
  } catch (error) {
    if (error.name === "TypeMismatchError") return true; // a folder
    if (error.name === "NotFoundError") return false;
    throw error;
  }
}

// Removes the file `name` of `dir`; false when it stays.
const removed = (dir, name) =>
  dir.removeEntry(name).then(
    () => true,
    () => false,
  );

// Writes `bytes` through the file handle `file`. The browser writes to a copy
// of its own and puts it in place on close, so a write that fails leaves the
// file as it was.
async function writeWhole(file, bytes) {
  const writable = await file.createWritable();
  try {
    await writable.write(bytes);
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => {});
    throw error;
  }
}

export class HandleDirectory {
  constructor(handle, label = handle.name) {
    this.handle = handle;
    this.label = label;
    this.writesInPlace = true;
    this.dirs = new Map([["", handle]]);
  }

  async read() {
    this.dirs = new Map();
    const files = await readHandleTree(this.handle, "", [], this.dirs);
    return files.sort((a, b) => (a.name < b.name ? -1 : 1));
  }

  // Asks for leave to write where it was not given with the pick; needs the
  // player's gesture in some browsers. True when writing may go ahead.
  async mayWrite() {
    const mode = { mode: "readwrite" };
    if (!this.handle.queryPermission) return true;
    if ((await this.handle.queryPermission(mode)) === "granted") return true;
    try {
      return (await this.handle.requestPermission(mode)) === "granted";
    } catch {
      return false;
    }
  }

  // Writes each file whole: a changed one to the entry it was read from
  // (`file.entry`, see writeWhole), a new one by writeNew. Returns the
  // failures; a file that failed is as it was, or, when new, not there. A
  // folder made for new files that all failed is removed again.
  async writeBack(writes) {
    const failures = [];
    const made = [];
    for (const { name, bytes, file } of writes) {
      try {
        if (file?.entry) await writeWhole(file.entry, bytes);
        else await this.writeNew(await this.folderOf(name, made), name, bytes);
      } catch (error) {
        failures.push(error instanceof FileError ? error : new FileError(name, error));
      }
    }
    // Innermost first; one that holds a file is not removed.
    for (const [parent, name] of made.reverse()) await parent.removeEntry(name).catch(() => {});
    return failures;
  }

  // The folder of `path`'s file: the one read, or one made (noted in `made`).
  async folderOf(path, made) {
    const parts = path.split("/").slice(0, -1);
    let dir = this.handle;
    for (let depth = 1; depth <= parts.length; ++depth) {
      const known = this.dirs.get(dosKey(parts.slice(0, depth).join("/")));
      if (known) {
        dir = known;
        continue;
      }
      const name = parts[depth - 1];
      const existed = await holds(dir, name);
      const child = await dir.getDirectoryHandle(name, { create: true });
      if (!existed) made.push([dir, name]);
      this.dirs.set(dosKey(parts.slice(0, depth).join("/")), child);
      dir = child;
    }
    return dir;
  }

  // A new file, `path` in `dir`: written whole under a name of its own
  // (NAME.vballs-part) and then given its name, so that a file whose write
  // fails is not there at all (a handle made with `create` is an empty file
  // at once). Where the browser cannot rename it (FileSystemHandle.move is
  // missing, or refused outside its private storage), the file is written
  // under its name, and removed again should that fail. A part-written copy
  // that cannot be removed is named in the failure.
  async writeNew(dir, path, bytes) {
    const name = path.split("/").at(-1);
    const folder = path.slice(0, -name.length);
    if (await holds(dir, name))
      throw new FileError(path, "a file of that name came into the folder during the run");
    if (typeof FileSystemFileHandle !== "undefined" && "move" in FileSystemFileHandle.prototype) {
      let temp = name + kPartSuffix;
      for (let n = 2; await holds(dir, temp); ++n) temp = `${name}${kPartSuffix}${n}`;
      const file = await dir.getFileHandle(temp, { create: true });
      let written = false;
      try {
        await writeWhole(file, bytes);
        written = true;
        await file.move(name);
        return;
      } catch (error) {
        const gone = await removed(dir, temp);
        if (!written || !gone) throw new FileError(path, error, gone ? null : folder + temp);
      }
    }
    const file = await dir.getFileHandle(name, { create: true });
    try {
      await writeWhole(file, bytes);
    } catch (error) {
      throw new FileError(path, error, (await removed(dir, name)) ? null : path);
    }
  }
}

export class PickedFiles {
  // fileList: an <input webkitdirectory>'s files, named "folder/path".
  constructor(fileList) {
    this.list = [...fileList];
    this.label = this.list[0]?.webkitRelativePath.split("/")[0] ?? "folder";
    this.writesInPlace = false;
  }

  async read() {
    const files = [];
    for (const file of this.list) {
      const name = file.webkitRelativePath.split("/").slice(1).join("/") || file.name;
      try {
        files.push({ name, bytes: new Uint8Array(await file.arrayBuffer()) });
      } catch (error) {
        throw new FileError(name, error);
      }
    }
    return files.sort((a, b) => (a.name < b.name ? -1 : 1));
  }

  async mayWrite() {
    return true;
  }

  // One zip of the changed files, offered as a download.
  async writeBack(writes) {
    this.download = await offerZip(
      writes,
      `${this.label}-changed-files.zip`,
      "Download the changed files",
    );
    return [];
  }
}

// Offers `files` ({ name, bytes }) as one zip called `fileName`, stored as
// they are, and returns the link to it, labelled `text` and the zip's name.
export async function offerZip(files, fileName, text) {
  // Loaded only here, where it is needed: the page's first bytes stay few.
  const { zipSync } = await import("../fflate/browser.js");
  const entries = {};
  for (const { name, bytes } of files) entries[name] = [bytes, { level: 0 }];
  const blob = new Blob([zipSync(entries)], { type: "application/zip" });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = fileName;
  link.textContent = `${text} (${fileName})`;
  link.click();
  return link;
}

// A directory held in the page only: the demo game where the browser has no
// private storage to write into.
export class MemoryDirectory {
  constructor(files, label) {
    this.files = files;
    this.label = label;
    this.writesInPlace = true;
  }

  async read() {
    return this.files.map((f) => ({ name: f.name, bytes: f.bytes.slice() }));
  }

  async mayWrite() {
    return true;
  }

  async writeBack(writes) {
    for (const write of writes) {
      const at = this.files.findIndex((f) => f.name === write.name);
      if (at >= 0) this.files[at] = { name: write.name, bytes: write.bytes };
      else this.files.push({ name: write.name, bytes: write.bytes });
    }
    return [];
  }
}

// The demo game, fetched from the site and laid fresh into a directory of
// the browser's private storage, which stands for the player's directory
// (or, where that storage cannot be written, kept in the page).
export async function demoDirectory() {
  const base = new URL("../demo/", import.meta.url);
  const names = await (await fetch(new URL("files.json", base))).json();
  const files = [];
  for (const name of names) {
    const response = await fetch(new URL(name, base));
    if (!response.ok) throw new FileError(name, `${response.status} ${response.statusText}`);
    files.push({ name, bytes: new Uint8Array(await response.arrayBuffer()) });
  }
  try {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry("vballs-demo", { recursive: true }).catch(() => {});
    const directory = new HandleDirectory(
      await root.getDirectoryHandle("vballs-demo", { create: true }),
      "the demo game",
    );
    const failures = await directory.writeBack(files);
    if (failures.length === 0) return directory;
  } catch {
    // no private storage here
  }
  return new MemoryDirectory(files, "the demo game");
}

// A directory that the browser's private storage keeps under `name`.
export async function storedDirectory(name) {
  const root = await navigator.storage.getDirectory();
  return new HandleDirectory(await root.getDirectoryHandle(name), name);
}
