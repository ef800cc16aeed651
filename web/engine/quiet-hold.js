// vballs: added to each engine's worker script when the site is built. A
// held engine (ci.pause()) sleeps in its loop, and its sleep looks every
// 16 ms whether the engine has been let go (an interval in the library's
// sync_sleep): about 1 % of a core while the page only waits. Here a sleep
// that begins while the engine is held waits, without any timer, for the
// resume itself, and then sleeps as the library would.
(() => {
  const hold = (module) => {
    let paused = module.paused;
    let sleep = module.sync_sleep;
    const onResume = [];
    Object.defineProperty(module, "paused", {
      configurable: true,
      enumerable: true,
      get: () => paused,
      set: (value) => {
        paused = value;
        if (paused !== true) for (const go of onResume.splice(0)) go();
      },
    });
    const heldSleep = (wakeUp) => {
      if (paused === true) onResume.push(() => sleep?.(wakeUp));
      else sleep(wakeUp);
    };
    // The library sets its sleep when its runtime starts and deletes it at
    // the end (which deletes this property too).
    Object.defineProperty(module, "sync_sleep", {
      configurable: true,
      enumerable: true,
      get: () => (sleep ? heldSleep : undefined),
      set: (value) => {
        sleep = value;
      },
    });
  };
  // The worker's script makes the engine's Module and names it self.Module
  // just before it starts the engine with it.
  let current;
  Object.defineProperty(self, "Module", {
    configurable: true,
    get: () => current,
    set: (module) => {
      current = module;
      if (module && typeof module === "object") hold(module);
    },
  });
})();
