// The keys on the screen, for a phone or a tablet, which has no keyboard of
// its own to type a count with: the digits, Backspace, Enter, Ctrl+Break and
// a key for the key gate (Space). Shown where the only pointer is a finger,
// or once the page is touched; each button gives its key to the PC as the
// key buttons do (Keyboard.tap, PageKeyboard.tap).

const keys = [
  ..."1234567890".split("").map((d) => ({ label: d, codes: [`Digit${d}`] })),
  { label: "\u232b", name: "Backspace", codes: ["Backspace"] },
  { label: "Enter", codes: ["Enter"] },
  { label: "Ctrl+Break", codes: ["ControlLeft", "Pause"] },
  { label: "Any key", name: "Any key (Space)", codes: ["Space"] },
];

export const noKeyboard = () =>
  matchMedia("(any-pointer: coarse)").matches && !matchMedia("(any-pointer: fine)").matches;

// Fills `row` with the keys; keyboard() gives the run's keyboard, or null.
export function offerTouchKeys(row, keyboard) {
  for (const key of keys) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "touch-key";
    button.textContent = key.label;
    if (key.name) button.setAttribute("aria-label", key.name);
    button.dataset.keys = key.codes.join(" ");
    button.addEventListener("click", () => keyboard()?.tap(key.codes));
    row.append(button);
  }
  row.hidden = !noKeyboard();
  window.addEventListener("touchstart", () => (row.hidden = false), { once: true, passive: true });
}
