// The page: choose the engine and the game's directory, run VBALLS.COM in it,
// write the changed files back. index.html?game=demo starts the demo game at
// once; &backend=dosbox or dosbox-x chooses the engine; &asyncify runs
// DOSBox-X's Asyncify build where the browser could run the other; &record
// keeps the speaker's samples (window.vballsWeb.speaker) for the tests.

import { backends, runnable } from "./backends.js";
import { runChanges } from "./changes.js";
import {
  demoDirectory,
  FileError,
  HandleDirectory,
  offerZip,
  PickedFiles,
  storedDirectory,
} from "./game-dir.js";
import { Keyboard } from "./keys.js";
import { EngineStopped, Run } from "./run.js";
import { Screen } from "./screen.js";
import { Speaker } from "./speaker.js";
import { describeEngine, protectionNotice } from "./engine-notices.js";
import { EngineGame } from "../native/engine-game.js";
import { compileModule, NativeRun } from "../native/native-run.js";
import { fileStates, showFileStates, twinsStatus } from "./run-report.js";
import { checkFolder, looksLikeTheGame } from "./folder-check.js";
import { askAboutFolder } from "./folder-question.js";
import { askForGesture, soundNeedsGesture } from "./sound-gate.js";
import { lockControls, runIsOn } from "./run-controls.js";
import { hideRunOver, showRunOver } from "./end-screen.js";
import { volume, wireVolumeControls } from "./volume.js";
import { keepPageKeys } from "./page-keys.js";
import { PictureFit } from "./picture-fit.js";
import { offerTouchKeys } from "./touch-keys.js";

const params = new URLSearchParams(location.search);
// The page runs vballs itself, compiled to WebAssembly (web/native/), with
// the game alone in the engine; &edition=dos runs VBALLS.COM, the DOS
// program, in the engine instead.
const edition = params.get("edition") === "dos" ? "dos" : "native";
if (edition === "native") compileModule().catch(() => {});
const $ = (id) => document.getElementById(id);

// What the tests and the benchmark look at.
const web = {
  state: "idle", // idle, loading, running, writing, done, failed
  marks: {}, // performance.now() of the moments of a run
  error: null,
  result: null,
  run: null,
  keyboard: null,
  screen: null,
  speaker: null,
  volume,
  startRun,
};
volume.meter = params.has("record");
window.vballsWeb = web;

const site = await (await fetch("site.json")).json();
const defaultBackend = Object.values(backends).find((b) => b.protectsScores)?.id ?? "dosbox";

function chosenBackend() {
  return runnable(backends[$("backend").value] ?? backends[defaultBackend], {
    asyncify: params.has("asyncify"),
  });
}

function setState(state, text, failed = false) {
  web.state = state;
  document.body.classList.toggle("playing", state === "loading" || state === "running");
  $("status").textContent = text;
  $("status").classList.toggle("failed", failed);
  lockControls(runIsOn(state), {
    controls: ["backend", "play-demo", "open-dir", "pick-files"].map($),
    label: $("pick-label"),
    note: $("locked-note"),
  });
}

// Another folder, picked as the page's button would.
function pickAnother() {
  if (window.showDirectoryPicker) openFolder();
  else $("pick-files").click();
}

// What the player may do once a run is over, on the screen.
function offerAgain(directory, again) {
  showRunOver(
    $("run"),
    directory.writesInPlace
      ? {
          again: () => startRun(again),
          how: "Or choose another game above: the demo game, or your own folder.",
        }
      : {
          again: null,
          how:
            "To play on with this run's changes, unzip the download into your game's folder, " +
            "replacing the files there, and open the folder again; or choose another game above.",
        },
  );
}

// The run waiting for the player's answer (the folder's question, the
// sound's click), which a run asked for meanwhile takes the place of.
let pending = null;

function showProtection() {
  const backend = chosenBackend();
  $("protection").textContent = protectionNotice(backend);
  $("protection").classList.toggle("holds", backend.protectsScores);
}

function showProgress(loaded, total) {
  $("progress").hidden = false;
  $("progress-bar").max = total || 1;
  $("progress-bar").value = total ? loaded : 0;
  const mb = (n) => (n / 1e6).toFixed(1);
  $("progress-text").textContent = total
    ? `Loading the engine: ${mb(loaded)} of ${mb(total)} MB`
    : `Loading the engine: ${mb(loaded)} MB`;
}

async function fetchProgram(name) {
  const response = await fetch(`dos/${name}`);
  if (!response.ok) throw new Error(`${name} is missing from this site (${response.status})`);
  return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
}

// The files not written back, as one download.
async function offerNotWritten(directory, states) {
  const files = states.filter((s) => s.state === "not written");
  if (files.length === 0) return null;
  return await offerZip(
    files,
    `${directory.label}-not-written-back.zip`,
    "Download the files not written back",
  );
}

// The engine stopped in the middle of a run: what happened, that the folder
// is as it was, and the ways to start again.
function showStopped(error, directory, again) {
  $("stopped-text").textContent =
    `${error.message} The run cannot go on. Nothing in ${directory.label} ` +
    "was changed: the files a run changes are written back only when it ends.";
  $("run-again").onclick = () => startRun(again);
  $("stopped").hidden = false;
}

const kPlayersCommand = "d:\\VBALLS";

// One whole run on `directory`. extraPrograms and command are for the
// tests' own DOS programs; a player's run starts VBALLS.COM, once the folder
// is seen to be the game's (or the player says to run it anyway). input: for
// the native edition's tests, a redirected standard input's bytes.
async function startRun({
  directory,
  extraPrograms = [],
  command = kPlayersCommand,
  input = null,
}) {
  if (directory instanceof Promise) {
    try {
      directory = await directory;
    } catch (error) {
      setState(
        "failed",
        `The game's directory could not be opened: ${error?.message ?? error}`,
        true,
      );
      return;
    }
  }
  if (web.state === "loading" || web.state === "running" || web.state === "writing") return;
  pending?.abort();
  const asking = (pending = new AbortController());
  hideRunOver($("run"));
  const backend = chosenBackend();
  web.marks = { requested: performance.now() };
  web.edition = edition;
  web.error = null;
  web.result = null;
  $("result").replaceChildren();
  $("stopped").hidden = true;
  // This run's own: a failure ends these, never a later run's.
  let run = null;
  let speaker = null;
  try {
    setState("loading", `Reading ${directory.label}...`);
    let before;
    try {
      before = await directory.read();
    } catch (error) {
      if (!(error instanceof FileError)) throw error;
      throw new Error(
        `A file of ${directory.label} could not be read, so nothing was run and nothing ` +
          `changed: ${error.message}`,
      );
    }
    const paths = before.map((f) => f.name);
    const check = checkFolder(paths);
    if (check.twins.length) {
      askAboutFolder($("run"), $("result"), directory.label, check, paths, asking.signal).then(
        (choice) => choice === "pick" && pickAnother(),
        () => {},
      );
      web.error = twinsStatus(directory.label);
      web.result = { before, twins: check.twins };
      setState("failed", web.error, true);
      return;
    }
    if (command === kPlayersCommand && !looksLikeTheGame(check)) {
      web.result = { before, check };
      setState(
        "asked",
        `${directory.label} does not look like the game's folder (below): nothing is run yet.`,
      );
      if (
        (await askAboutFolder(
          $("run"),
          $("result"),
          directory.label,
          check,
          paths,
          asking.signal,
        )) === "pick"
      ) {
        setState("idle", "");
        pickAnother();
        return;
      }
      web.result = null;
    }
    if (soundNeedsGesture()) {
      setState(
        "waiting",
        "Waiting for a click or a key: the run starts then, with its sound on time.",
      );
      await askForGesture($("run"), asking.signal);
    }
    pending = null;
    setState("loading", `Starting the run in ${directory.label}...`);
    if (edition === "native") {
      const engine = new EngineGame({
        backend: backends[$("backend").value] ?? backends[defaultBackend],
        canvas: $("screen"),
        asyncify: params.has("asyncify"),
        record: params.has("record"),
      });
      run = new NativeRun({
        gameFiles: before,
        place: $("run"),
        before: $("screen"),
        record: params.has("record"),
        engine,
        input,
      });
      Object.assign(web, { run });
      for (const old of $("run").querySelectorAll(".text-screen")) old.remove();
      $("screen").classList.add("engine-hidden");
      await run.start();
      Object.assign(web, { screen: run.view, speaker: run.speaker, keyboard: run.keyboard });
      speaker = run.speaker;
      web.marks.engineReady = performance.now();
      setState("running", `Running vballs in ${directory.label}.`);
    } else {
      $("screen").classList.remove("engine-hidden");
      const programs = [await fetchProgram("VBALLS.COM"), ...extraPrograms];
      setState("loading", `Starting ${backend.name}...`);
      const screen = new Screen($("screen"));
      screen.onFrame = () => (web.marks.firstFrame ??= performance.now());
      speaker = new Speaker({ record: params.has("record") });
      run = new Run({
        backend,
        gameFiles: before,
        programFiles: programs,
        command,
        onProgress: showProgress,
      });
      Object.assign(web, { run, screen, speaker });
      const keyboard = new Keyboard(window);
      web.keyboard = keyboard;
      await run.start({ screen, speaker, keyboard });
      web.marks.engineReady = performance.now();
      $("progress").hidden = true;
      $("screen").focus({ preventScroll: true });
      setState("running", `Running on ${backend.name}: VBALLS.COM in ${directory.label}.`);
    }

    await run.waitForEnd();
    web.marks.ended = performance.now();
    web.marks.firstSound = speaker.firstSoundAt;
    setState("writing", "The run has ended: reading its files...");
    const after = await run.readGameFiles();
    const changes = runChanges(before, after);
    let failures = [];
    if (changes.writes.length) {
      if (!(await directory.mayWrite())) {
        failures = changes.writes.map((w) => ({
          fileName: w.name,
          reason: "the browser did not allow writing",
        }));
      } else {
        failures = await directory.writeBack(changes.writes);
      }
    }
    const states = fileStates(changes, failures);
    const notWritten = states.filter((s) => s.state === "not written");
    web.result = {
      before,
      after,
      changes,
      states,
      failures: notWritten.map((s) => `${s.name}: ${s.reason}`),
    };
    showFileStates($("result"), directory, states, await offerNotWritten(directory, states));
    await run.stop();
    speaker.close();
    setState(
      notWritten.length ? "failed" : "done",
      notWritten.length
        ? "Some files could not be written back: they are offered as a download (below)."
        : `The run has ended.${states.length ? "" : ` Nothing in ${directory.label} changed.`}`,
      notWritten.length > 0,
    );
    offerAgain(directory, { directory, extraPrograms, command, input });
  } catch (error) {
    // Another run was asked for while this one waited for an answer.
    if (asking.signal.aborted) return;
    const stopped =
      error instanceof EngineStopped && (web.state === "running" || web.state === "loading");
    const untouched =
      web.state !== "writing" && directory.writesInPlace
        ? ` Nothing in ${directory.label} was changed.`
        : "";
    web.error = String(error?.message ?? error) + untouched;
    setState("failed", stopped ? `${backend.name} stopped.` : web.error, true);
    if (stopped) showStopped(error, directory, { directory, extraPrograms, command });
    if (run) $("run").classList.add("run-over");
    $("progress").hidden = true;
    await run?.stop().catch(() => {});
    speaker?.close();
  }
}

async function openFolder() {
  if (window.showDirectoryPicker) {
    let handle;
    try {
      handle = await window.showDirectoryPicker({ id: "vballs-game", mode: "readwrite" });
    } catch (error) {
      if (error.name === "AbortError") return;
      setState("failed", `The folder could not be opened: ${error.message}`, true);
      return;
    }
    await startRun({ directory: new HandleDirectory(handle) });
  }
}

// A link to the page's other edition, the address otherwise as it is.
function offerTheOtherEdition() {
  const other = new URLSearchParams(location.search);
  other.set("edition", edition === "native" ? "dos" : "native");
  const link = document.createElement("a");
  link.href = `?${other}`;
  link.textContent =
    edition === "native"
      ? "Run VBALLS.COM, the DOS program, in the engine instead"
      : "Run vballs itself in the page instead (the game alone in the engine)";
  const p = document.createElement("p");
  p.className = "note";
  p.id = "edition";
  p.append(link);
  $("choose").append(p);
}

// The screen of the run, the engine's picture or the text page, whichever
// shows.
function focusTheScreen() {
  const text = $("run").querySelector(".text-screen:not(.engine-hidden)");
  (text ?? $("screen")).focus({ preventScroll: true });
}

// The run's full screen: the screen with its key buttons and status line.
function toggleFullscreen() {
  const done = document.fullscreenElement
    ? document.exitFullscreen()
    : $("run").requestFullscreen();
  done?.catch?.((error) => setState(web.state, `The full screen was refused: ${error.message}`));
}

function setUp() {
  web.fit = new PictureFit({ canvas: $("screen"), run: $("run"), last: $("status") });
  keepPageKeys({ release: () => $("fullscreen").focus({ preventScroll: true }), toggleFullscreen });
  $("fullscreen").addEventListener("click", toggleFullscreen);
  document.addEventListener("fullscreenchange", () => {
    $("fullscreen").textContent = document.fullscreenElement
      ? "Leave the full screen (Alt+Enter)"
      : "Full screen (Alt+Enter)";
  });
  offerTouchKeys($("touch-keys"), () => web.keyboard);
  for (const backend of Object.values(backends)) {
    const option = new Option(
      `${backend.name}${backend.protectsScores ? "" : " (score files not protected)"}`,
      backend.id,
    );
    $("backend").append(option);
  }
  $("backend").value = backends[params.get("backend")] ? params.get("backend") : defaultBackend;
  $("backend").addEventListener("change", showProtection);
  wireVolumeControls($("volume"), $("mute"));
  showProtection();
  $("licence").innerHTML = describeEngine(site);
  offerTheOtherEdition();

  if (window.showDirectoryPicker) {
    $("folder-note").textContent =
      "Your folder is only read until the run ends; then the files the run changed are written back to it, " +
      "each under its own name.";
  } else {
    $("open-dir").hidden = true;
    $("pick-label").hidden = false;
    $("folder-note").textContent =
      "This browser cannot write into a folder: yours is only read, and the files the run changed are " +
      "offered as one download (a zip) when it ends: unzip it into your game's folder, replacing the files " +
      "there, to keep the run's changes.";
  }
  for (const button of document.querySelectorAll("button.key")) {
    button.addEventListener("click", () => {
      web.keyboard?.tap(button.dataset.keys.split(" "));
      focusTheScreen();
    });
  }
  $("play-demo").addEventListener("click", () => startRun({ directory: demoDirectory() }));
  $("reload").addEventListener("click", () => location.reload());
  $("open-dir").addEventListener("click", openFolder);
  $("pick-files").addEventListener("change", (event) => {
    const files = event.target.files;
    if (files.length) startRun({ directory: new PickedFiles(files) });
    event.target.value = ""; // so that the same folder may be picked again
  });
  // Leaving in the middle of a run loses only the run: the folder is as it was.
  window.addEventListener("beforeunload", (event) => {
    if (web.state === "running") event.preventDefault();
  });
}

setUp();
const game = params.get("game");
if (game === "demo") {
  startRun({ directory: demoDirectory() });
} else if (game?.startsWith("stored:")) {
  // A directory kept in this browser's own storage under that name.
  startRun({ directory: storedDirectory(game.slice("stored:".length)) });
}
