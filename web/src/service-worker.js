// The site's service worker: it keeps the site's files in a cache of this
// build's own, so that the page, both editions, plays offline after a first
// visit. The build puts it at the site's top (its scope is the whole site)
// with `kSite` before this text: the build's version, the files laid in the
// cache at install (the page, its scripts, VBALLS.COM, the demo game, the
// engine's scripts), and the engines' modules, of which only the one that
// this browser runs by default is laid in at install (8 MB each); another is
// kept when the page first fetches it.
/* global kSite */

const kCachePrefix = "vballs-";
const kCacheName = kCachePrefix + kSite.version;
const kBase = new URL("./", self.location.href);

// The engine the page starts by default: DOSBox-X, its JSPI build where the
// browser has JavaScript Promise Integration (src/backends.js chooses alike).
const hasJspi =
  typeof WebAssembly?.Suspending === "function" && typeof WebAssembly?.promising === "function";
const kDefaultEngine = hasJspi ? "emulators/wdosbox-x-jspi.wasm" : "emulators/wdosbox-x.wasm";

const kept = new Set([...kSite.files, ...kSite.engines]);

self.addEventListener("install", (event) => {
  // "no-cache": what the HTTP cache holds is checked with the server first,
  // so that a new build's cache never takes an older build's file.
  const files = [...kSite.files, kDefaultEngine].map(
    (file) => new Request(new URL(file, kBase), { cache: "no-cache" }),
  );
  event.waitUntil(caches.open(kCacheName).then((cache) => cache.addAll(files)));
});

// The caches of other builds go. A new build takes over once no page of the
// old one is open (no skipWaiting): a run in a page keeps the files it
// started with.
self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(kCachePrefix) && name !== kCacheName) await caches.delete(name);
      }
      // The page of a first visit, loaded before this worker, is served from
      // now on, so that an engine it fetches later is kept too.
      await self.clients.claim();
    })(),
  );
});

// The site's path of `url` ("index.html" for the site's top), or null for an
// address outside the site.
function sitePath(url) {
  if (url.origin !== kBase.origin || !url.pathname.startsWith(kBase.pathname)) return null;
  const path = decodeURIComponent(url.pathname.slice(kBase.pathname.length));
  return path === "" ? "index.html" : path;
}

// A file fetched for the cache once at a time, however many ask at once.
const fetching = new Map();

async function fromNetwork(cache, request, path) {
  if (fetching.has(path)) {
    await fetching.get(path).catch(() => {});
    return (await cache.match(new URL(path, kBase))) ?? fetch(request);
  }
  const response = await fetch(request);
  if (response.ok && response.status === 200) {
    const stored = cache.put(new URL(path, kBase), response.clone());
    fetching.set(path, stored);
    stored.catch(() => {}).finally(() => fetching.delete(path));
  }
  return response;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const path = sitePath(url);
  // The page is the one address with a query (?game=demo, ?edition=dos);
  // the page's other files have none.
  if (path === null || !kept.has(path) || (url.search && request.mode !== "navigate")) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(kCacheName);
      return (await cache.match(new URL(path, kBase))) ?? fromNetwork(cache, request, path);
    })(),
  );
});
