// Registers the site's service worker (service-worker.js at the site's top),
// which keeps the site for visits without a network, and tells the player
// under the page's footer whether it has: the page then plays offline and
// can be installed as an app (where the browser installs web apps).
// window.vballsOffline.state, for the tests: "keeping" until the worker has
// laid the site in its cache or failed, then "kept" or "not kept".

const note = document.createElement("p");
note.id = "offline-note";
note.className = "note";
document.querySelector("footer")?.after(note);

const offline = { state: "keeping" };
window.vballsOffline = offline;

// Resolves true once `worker` is the active one, false should it fail
// (its install's fetches, or a newer worker taking its place first).
function activated(worker) {
  return new Promise((resolve) => {
    const look = () => {
      if (worker.state === "activated") resolve(true);
      else if (worker.state === "redundant") resolve(false);
    };
    worker.addEventListener("statechange", look);
    look();
  });
}

async function keep() {
  if (!("serviceWorker" in navigator))
    return "This browser cannot keep the page for playing offline.";
  let kept;
  try {
    const registration = await navigator.serviceWorker.register(
      new URL("../service-worker.js", import.meta.url),
      { updateViaCache: "none" },
    );
    // A browser that blocks service workers may answer with none.
    if (!registration) return "This browser does not keep the page for playing offline.";
    kept =
      registration.active != null ||
      (await activated(registration.installing ?? registration.waiting));
  } catch (error) {
    // A page opened from a file, or a browser that keeps no site data.
    return `The page is not kept for playing offline: ${error.message}`;
  }
  return kept
    ? null
    : "The page could not be kept for playing offline; it tries again on the next visit.";
}

keep().then((failure) => {
  offline.state = failure ? "not kept" : "kept";
  note.textContent =
    failure ??
    "This page is kept in the browser: it plays offline from now on, and a " +
      "browser that installs web apps can install it as one.";
});
