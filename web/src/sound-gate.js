// The browser's leave to play sound. Chromium, by its autoplay policy,
// starts an AudioContext suspended until the player has clicked or pressed a
// key on the page (a page opened by a link, `?game=demo`, has had neither);
// sound queued meanwhile is played once the context runs, and every later
// tone as late (5.4 s, measured). So where the browser would hold the sound
// back, the run waits for that click or key first, and its sound then plays
// on time from the first tone.

// Tab and Escape move about the page and leave it; any other key, or a
// click anywhere, lets the sound start.
const kNotAGesture = new Set(["Tab", "Escape"]);

// Whether an AudioContext made now would stay suspended until a gesture.
// Firefox tells its policy; Chromium starts a context that may play as
// running at once, and one that may not as suspended. A page without audio
// plays silent and has nothing to wait for.
function soundWaitsForGesture() {
  if (typeof navigator.getAutoplayPolicy === "function") {
    try {
      return navigator.getAutoplayPolicy("audiocontext") === "disallowed";
    } catch {
      // an older form of the call: ask the context, below
    }
  }
  let context;
  try {
    context = new AudioContext();
  } catch {
    return false;
  }
  const waits = context.state === "suspended";
  context.close().catch(() => {});
  return waits;
}

// Asked once, as the page loads, before anything could count as a gesture;
// then the player's first click or key on the page lets the sound start.
const heldBack = soundWaitsForGesture();
let gestured = false;
const seen = (event) => {
  if (event.isTrusted && !kNotAGesture.has(event.key)) gestured = true;
};
window.addEventListener("pointerdown", seen, true);
window.addEventListener("keydown", seen, true);

// Whether a run starting now must first ask for a click or a key.
export const soundNeedsGesture = () => heldBack && !gestured;

// Asks for that gesture in `place` (before its first child) and resolves
// once it has come; `signal` (an AbortSignal) takes the question away.
export function askForGesture(place, signal) {
  const gate = document.createElement("div");
  gate.id = "sound-gate";
  gate.setAttribute("role", "alert");
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Click or press a key to start";
  const why = document.createElement("p");
  why.textContent =
    "This browser plays the page's sound only after a click or a key on it; the run starts then, " +
    "so that its sound is on time.";
  gate.append(button, why);
  place.prepend(gate);
  button.focus();
  return new Promise((resolve, reject) => {
    const end = () => {
      window.removeEventListener("pointerdown", onPointer, true);
      window.removeEventListener("keydown", onKey, true);
      gate.remove();
    };
    const go = () => {
      gestured = true;
      end();
      // Made in the gesture, the context starts; later ones may then too.
      try {
        const context = new AudioContext();
        context
          .resume()
          .finally(() => context.close())
          .catch(() => {});
      } catch {
        // no audio here
      }
      resolve();
    };
    const onPointer = () => go();
    const onKey = (event) => {
      if (kNotAGesture.has(event.key)) return;
      event.preventDefault();
      go();
    };
    window.addEventListener("pointerdown", onPointer, true);
    window.addEventListener("keydown", onKey, true);
    signal?.addEventListener("abort", () => {
      end();
      reject(signal.reason);
    });
  });
}
