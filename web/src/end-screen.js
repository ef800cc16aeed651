// The screen once a run is over: the PC's last picture stays (it may show
// the DOS prompt or the key gate, which take no more keys), dimmed, with the
// word that the run is over and the ways to play again.

import { element } from "./run-report.js";

// Shows it in `place` (the run's section). again: starts the same folder
// again, or null where that cannot be (a folder read only: its changes came
// as a download); how: what else to do.
export function showRunOver(place, { again, how }) {
  hideRunOver(place);
  place.classList.add("run-over");
  const box = element("div");
  box.id = "run-over";
  box.setAttribute("role", "status");
  box.append(
    element(
      "p",
      "The run is over: the PC's screen below is its last picture and takes no more keys.",
    ),
  );
  if (again) {
    const button = element("button", "Play again");
    button.type = "button";
    button.id = "play-again";
    button.onclick = again;
    box.append(button);
  }
  box.append(element("p", how));
  place.prepend(box);
}

export function hideRunOver(place) {
  place.classList.remove("run-over");
  place.querySelector("#run-over")?.remove();
}
