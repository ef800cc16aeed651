// The game's directory as the page reaches it. Its files are read once,
// before the run; nothing in it is written until the run has ended, and then
// only the files the run changed or made (changes.js).
//
// HandleDirectory: a directory handle of the File System Access API, picked
// by the player (or kept in the browser's own storage, for the demo game),
// written back in place. PickedFiles: a folder picked for reading only,
// where that API is missing; the changed files are offered as one download.


// Names with their reason, for a file that could not be read or written.
export class FileError extends Error {
  constructor(name, cause) {
    super(`${name}: ${cause?.message ?? cause}`);
    this.fileName = name;
    this.reason = cause?.message ?? String(cause);
  }
}

async function readHandleTree(dir, prefix, files) {
  for await (const [name, entry] of dir.entries()) {
    const path = prefix + name;
    if (entry.kind === "directory") {
      await readHandleTree(entry, path + "/", files);
      continue;
    }
    try {
      const file = await entry.getFile();
      files.push({ name: path, bytes: new Uint8Array(await file.arrayBuffer()) });
    } catch (error) {
      throw new FileError(path, error);
    }
  }
  return files;
}

export class HandleDirectory {
  constructor(handle, label = handle.name) {
    this.handle = handle;
    this.label = label;
    this.writesInPlace = true;
  }

  async read() {
    const files = await readHandleTree(this.handle, "", []);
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

  // Writes each file whole (the browser writes it aside and puts it in place
  // on close, so a file is never left half written). Returns the failures.
  async writeBack(writes) {
    const failures = [];
    for (const { name, bytes } of writes) {
      try {
        let dir = this.handle;
        const parts = name.split("/");
        for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create: true });
        const file = await dir.getFileHandle(parts.at(-1), { create: true });
        const writable = await file.createWritable();
        try {
          await writable.write(bytes);
          await writable.close();
        } catch (error) {
          await writable.abort().catch(() => {});
          throw error;
        }
      } catch (error) {
        failures.push(new FileError(name, error));
      }
    }
    return failures;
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

  // One zip of the changed files, stored as they are, offered as a download.
  async writeBack(writes) {
    // Loaded only here, where it is needed.
    const { zipSync } = await import("../fflate/browser.js");
    const entries = {};
    for (const { name, bytes } of writes) entries[name] = [bytes, { level: 0 }];
    const blob = new Blob([zipSync(entries)], { type: "application/zip" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = `${this.label}-changed-files.zip`;
    link.textContent = `Download the changed files (${link.download})`;
    this.download = link;
    link.click();
    return [];
  }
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
    const directory = new HandleDirectory(await root.getDirectoryHandle("vballs-demo", { create: true }),
      "the demo game");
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
