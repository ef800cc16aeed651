// Loads the emulator engine from the site's own emulators/ folder: the
// `emulators` script, then the backend's WebAssembly with its progress shown.
// The library would fetch the .wasm itself without telling how far it got; it
// first looks in its cache of compiled modules (window.compiled, by module
// name), so the module compiled here is put there and the library takes it.

const enginePath = new URL("../emulators/", import.meta.url);

let scriptLoaded = null;

function loadScript() {
  scriptLoaded ??= new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = new URL("emulators.js", enginePath).href;
    script.onload = () => resolve(window.emulators);
    script.onerror = () =>
      reject(new Error(`the engine's script ${script.src} could not be loaded`));
    document.head.append(script);
  });
  return scriptLoaded;
}

// The modules' sizes, from the site's site.json: a module sent compressed
// comes with the compressed size as its Content-Length.
let sizes = null;

function moduleSizes() {
  sizes ??= fetch(new URL("../site.json", import.meta.url))
    .then((response) => response.json())
    .then(
      (site) => site.engine?.sizes ?? {},
      () => ({}),
    );
  return sizes;
}

// Fetches `url` whole, calling onProgress(loaded, total) as bytes arrive;
// `size`: the file's size where known.
async function fetchWithProgress(url, onProgress, size) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const encoded = (response.headers.get("Content-Encoding") ?? "identity") !== "identity";
  const total = size ?? (encoded ? 0 : Number(response.headers.get("Content-Length")) || 0);
  const reader = response.body.getReader();
  const chunks = [];
  let loaded = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    loaded += value.length;
    onProgress(loaded, total);
  }
  const bytes = new Uint8Array(loaded);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

// The engine's `emulators` object, ready to start `backend` (backends.js) in
// a worker: its module compiled, its path set to this site.
export async function loadEngine(backend, onProgress = () => {}) {
  const emulators = await loadScript();
  emulators.pathPrefix = enginePath.href;
  window.compiled ??= {};
  if (!window.compiled[backend.moduleName]) {
    window.compiled[backend.moduleName] = (async () => {
      const size = (await moduleSizes())[backend.wasm];
      const wasm = await fetchWithProgress(
        new URL(backend.wasm, enginePath).href,
        onProgress,
        size,
      );
      const wasmModule = await WebAssembly.compile(wasm);
      return {
        wasmModule,
        // Only the worker is used, which instantiates the module itself.
        instantiate: () => Promise.reject(new Error("the engine runs in a worker only")),
      };
    })();
  }
  try {
    await window.compiled[backend.moduleName];
  } catch (error) {
    delete window.compiled[backend.moduleName];
    throw error;
  }
  return emulators;
}
