// What the page tells the player about the folder: after a run, the state of
// each file the run changed, made or left absent, and what to do about the
// ones not written back; before a run, the entries that DOS would take for
// one, for which the run is not started.

// Each file's state after the write-back, in the order of `changes.writes`:
// [{ name, state, reason, isNew, bytes }], `state` one of
//   "written"      written back (or, for a folder read only, in the download);
//   "not written"  not in the folder (a new file) or as it was there (a
//                  changed one); the run's copy is offered as a download;
//   "left over"    a part-written copy (`name`) of the file `of`, which could
//                  not be removed;
//   "as it was"    a file of the player's that the run left absent, kept.
// failures: FileError-like { fileName, reason, leftover }.
export function fileStates(changes, failures) {
  const states = [];
  for (const write of changes.writes) {
    const failure = failures.find((f) => f.fileName === write.name);
    states.push({
      name: write.name,
      state: failure ? "not written" : "written",
      reason: failure?.reason ?? null,
      isNew: write.isNew,
      bytes: write.bytes,
    });
    if (failure?.leftover)
      states.push({ name: failure.leftover, state: "left over", of: write.name });
  }
  for (const clash of changes.clashes) {
    states.push({
      name: clash.name,
      state: "not written",
      isNew: true,
      bytes: clash.bytes,
      reason: `DOS takes it for ${clash.with.join(" and ")}, which the run also left`,
    });
  }
  for (const name of changes.absent) states.push({ name, state: "as it was" });
  return states;
}

export function element(tag, text) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  return node;
}

function list(items) {
  const ul = element("ul");
  for (const text of items) ul.append(element("li", text));
  return ul;
}

// The run's report in `container`. directory: { label, writesInPlace,
// download }; download: the link to the files not written back, or null.
export function showFileStates(container, directory, states, download) {
  const label = directory.label;
  container.replaceChildren();
  if (states.length === 0) {
    container.append(element("p", `Nothing in ${label} changed.`));
    return;
  }
  const of = (state) => states.filter((s) => s.state === state);
  const written = of("written");
  if (written.length) {
    container.append(
      element(
        "p",
        directory.writesInPlace
          ? `Written back to ${label}:`
          : "The changed files are in the download:",
      ),
    );
    container.append(
      list(written.map((s) => `${s.name}${s.isNew ? " (new)" : ""}, ${s.bytes.length} bytes`)),
    );
    if (directory.download) container.append(directory.download);
    if (!directory.writesInPlace) {
      container.append(
        element(
          "p",
          `To keep them, unzip the download into ${label}, your game's folder, ` +
            "replacing the files of the same names.",
        ),
      );
    }
  }
  const notWritten = of("not written");
  if (notWritten.length) {
    container.append(element("p", "Not written back:"));
    container.append(
      list(
        notWritten.map(
          (s) =>
            `${s.name}: not written back: ${s.reason}. ` +
            (s.isNew ? `It is not in ${label}.` : `Your copy in ${label} is as it was.`),
        ),
      ),
    );
    container.append(
      element(
        "p",
        `What to do: take the run's copies of these files from the download below ` +
          `and put them into ${label} yourself (a changed file in place of yours).`,
      ),
    );
    if (download) container.append(download);
  }
  const leftOver = of("left over");
  if (leftOver.length) {
    container.append(element("p", `Left in ${label}, as they could not be removed:`));
    container.append(
      list(leftOver.map((s) => `${s.name}: a part-written copy of ${s.of}; delete it.`)),
    );
  }
  const kept = of("as it was");
  if (kept.length) {
    container.append(element("p", "Kept as they were:"));
    container.append(
      list(kept.map((s) => `${s.name}: not there at the end of the run; kept as it was`)),
    );
  }
  if (directory.writesInPlace)
    container.append(element("p", `Every other file in ${label} is as it was.`));
}

// The notice for a folder with entries that DOS would take for one (twins:
// dosTwins's groups of `paths`, the folder's files).
export function showTwins(container, label, twins, paths) {
  const named = (name) =>
    paths.some((path) => path.startsWith(`${name}/`)) ? `${name} (a folder)` : name;
  container.replaceChildren(
    element(
      "p",
      `DOS does not tell upper from lower case in names, so it takes each of these groups in ${label} ` +
        "for one file or folder: a run would use only one of each, and its changes could overwrite the other.",
    ),
    list(twins.map((group) => group.map(named).join(" and "))),
    element(
      "p",
      `What to do: rename one of each group (or move it out of ${label}), keeping the name the game ` +
        "should use, and open the folder again.",
    ),
  );
}

// The status line for such a folder.
export const twinsStatus = (label) =>
  `Nothing was run and nothing in ${label} changed: it holds names that DOS takes for one (below).`;
