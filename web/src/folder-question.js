// The page's question about a folder that is not the game's (folder-check.js):
// what is missing, and the two ways on, to run anyway or to pick another
// folder. A folder with twins (names DOS takes for one) is not run at all:
// only the second way is offered.

import { element, showTwins } from "./run-report.js";

function button(id, text) {
  const node = element("button", text);
  node.type = "button";
  node.id = id;
  return node;
}

const names = (list) =>
  list.length === 1 ? list[0] : `${list.slice(0, -1).join(", ")} and ${list.at(-1)}`;

// What each of the game's files is, for the player.
const kWhat = {
  "user.txt": "the game's settings",
  "param.dat": "its parameters",
  "vortano.exe": "the game itself",
};

// What the page says of the folder `label`, for the check `check`.
export function describeFolder(label, check) {
  if (check.empty)
    return [`${label} is empty: it holds none of the game's files (${names(check.missing)}).`];
  const said = [];
  if (check.missing.length) {
    said.push(
      `${label} does not look like the game's folder: it has no ` +
        `${names(check.missing.map((name) => `${name} (${kWhat[name]})`))}. ` +
        "Without them the run would end on a DOS error after the count.",
    );
  }
  if (check.gameFolders.length) {
    said.push(
      `The game's files are in ${names(check.gameFolders.map((f) => `${f} (a folder inside ${label})`))}: ` +
        "pick that folder instead.",
    );
  }
  return said;
}

// Shows the question at the top of `place`, the twins named in `container`;
// resolves with "run" or "pick", or rejects when `signal` aborts (another
// run was asked for meanwhile).
export function askAboutFolder(place, container, label, check, paths, signal) {
  container.replaceChildren();
  if (check.twins.length) showTwins(container, label, check.twins, paths);
  const box = element("div");
  box.id = "folder-question";
  box.setAttribute("role", "alert");
  if (check.twins.length)
    box.append(element("p", `${label} is not run: it holds names that DOS takes for one (below).`));
  else for (const text of describeFolder(label, check)) box.append(element("p", text));
  const pick = button("pick-another", "Pick another folder");
  const anyway = button("run-anyway", "Run it anyway");
  if (!check.twins.length) box.append(anyway);
  box.append(pick);
  place.prepend(box);
  (check.twins.length ? pick : anyway).focus();
  return new Promise((resolve, reject) => {
    anyway.onclick = () => resolve("run");
    pick.onclick = () => resolve("pick");
    signal?.addEventListener("abort", () => reject(signal.reason));
  }).finally(() => box.remove());
}
