// What the engine shows before the DOS program: nothing, as on a PC whose
// DOS has booted quietly. DOSBox-X, left to itself, shows its BIOS screen
// (its name and web addresses) and a welcome banner, which its settings turn
// off. DOSBox shows a welcome box, which no setting of it turns off (a
// language file with its messages empty keeps it from starting): the page
// shows the engine's picture only from the first blank screen on, which the
// autoexec's `cls` gives (screen.js), and the mounts' reports go to NUL
// (docs/web.md).

// The lines of the configuration's [dosbox] section for `backend`.
export function quietStartSettings(backend) {
  return backend.id === "dosbox-x" ? ["startbanner=false", "fastbioslogo=true"] : [];
}
