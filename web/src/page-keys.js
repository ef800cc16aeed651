// The keys the page keeps for itself while a run is on, and where the PC's
// keys stop. While the PC's screen (or nothing) has the focus, every key goes
// to the PC, Tab and Esc among them, as on a PC; two chords the PC has no
// use for are the page's:
// - Ctrl+F10 gives the keys back to the page: the focus moves to the first
//   control after the screen, from where Tab goes on. (DOSBox takes Ctrl+F10
//   to let the mouse go; VBALLS's line input only beeps at it.)
// - Alt+Enter switches the run to the full screen and back, as in DOSBox,
//   which keeps it from its DOS programs too (VBALLS's line input ignores it).
// A key pressed while a control of the page has the focus is the control's.

export const kReleaseChord = "Ctrl+F10";
export const kFullscreenChord = "Alt+Enter";

const isRelease = (e) => e.code === "F10" && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
const isFullscreen = (e) =>
  (e.code === "Enter" || e.code === "NumpadEnter") && e.altKey && !e.ctrlKey && !e.metaKey;

const kControls = "button, input, select, textarea, a[href], summary, [contenteditable]";

// Whether the focus is where the PC's keys go: the screen, or nothing.
export function keysForThePc(doc = document) {
  const focused = doc.activeElement;
  return !focused || focused === doc.body || !focused.matches(kControls);
}

// Listens on `target` ahead of the keyboards (registered before them, in the
// same phase), which then never see the page's chords; they look at
// keysForThePc() themselves. release(): moves the focus out of the screen;
// toggleFullscreen(): the run's full screen.
export function keepPageKeys({ target = window, release, toggleFullscreen }) {
  const onKeyDown = (event) => {
    if (isRelease(event)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) release();
    } else if (isFullscreen(event)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) toggleFullscreen();
    }
  };
  target.addEventListener("keydown", onKeyDown, true);
  return () => target.removeEventListener("keydown", onKeyDown, true);
}
