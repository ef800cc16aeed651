// vballs: added to each engine's worker script when the site is built. An
// error that no code of the worker catches (a trap of the WebAssembly, such
// as DOSBox-X's "null function" when a DOS program ends) stops the engine for
// good. The library's own report of it carries no session, and the page's
// side of the library drops it: this one carries the session, so that the
// page hears of it as the engine's error, tagged [stopped].
//
// The engine's runtime ends by throwing Emscripten's ExitStatus from exit().
// In DOSBox-X's JSPI build that rejects the promise of the engine's loop
// (runRuntime), which nothing awaits; the browser would report it as the
// worker's uncaught error, into the page, whenever the page has not ended
// the worker before it gets round to that. It is the end the page asked for
// (or one it is told of all the same, below), never a fault of the page.
(() => {
  const report = (message) => {
    if (!self.Module?.sessionId) return;
    postMessage({
      name: "ws-err",
      props: { sessionId: self.Module.sessionId, tag: "stopped", message },
    });
  };
  self.addEventListener("error", (event) => report(String(event.message ?? event.error)));
  self.addEventListener("unhandledrejection", (event) => {
    if (event.reason?.name === "ExitStatus") event.preventDefault();
    report(String(event.reason?.message ?? event.reason));
  });
})();
