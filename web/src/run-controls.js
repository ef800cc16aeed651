// The page's controls while a run is on: the engine menu and the ways to
// open a game are locked, since a run takes its engine and its folder at
// its start and keeps them to its end; the page says so beside them.

// The states in which a run holds the engine and the folder (main.js).
const kBusy = new Set(["waiting", "asked", "loading", "running", "writing"]);

export const runIsOn = (state) => kBusy.has(state);

// controls: the elements to lock; note: where the page says why.
export function lockControls(locked, { controls, note, label }) {
  for (const control of controls) control.disabled = locked;
  label?.classList.toggle("disabled", locked);
  note.hidden = !locked;
  note.textContent = locked
    ? "The engine and the folder are locked while this run is on: it keeps the ones it started with. " +
      "They are free again when the run has ended (or reload the page to give the run up; your folder " +
      "is written only at a run's end)."
    : "";
}
