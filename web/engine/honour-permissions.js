// vballs: added to the engine's worker script when the site is built. The
// engine's file system ignores the files' permission bits, so a file that
// ATTRIB +R has made read-only still opens for writing. On this message, sent
// once the engine has laid the game's files out, the file system honours them
// from then on, and DOS's open for writing of a read-only file is refused.
// (The engine's own messages are named "wc-..."; it passes others by.)
self.addEventListener("message", (event) => {
  if (event.data?.name === "vballs-honour-permissions" && self.Module?.FS) {
    self.Module.FS.ignorePermissions = false;
  }
});
