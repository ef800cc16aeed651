
// vballs: added to each engine's worker script when the site is built. An
// error that no code of the worker catches (a trap of the WebAssembly, such
// as DOSBox-X's "null function" when a DOS program ends) stops the engine for
// good. The library's own report of it carries no session, and the page's
// side of the library drops it: this one carries the session, so that the
// page hears of it as the engine's error, tagged [stopped].
(() => {
  const report = (message) => {
    if (!self.Module?.sessionId) return;
    postMessage({ name: "ws-err", props: { sessionId: self.Module.sessionId, tag: "stopped", message } });
  };
  self.addEventListener("error", (event) => report(String(event.message ?? event.error)));
  self.addEventListener("unhandledrejection", (event) => report(String(event.reason?.message ?? event.reason)));
})();
