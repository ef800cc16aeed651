// A static server for the tests on 127.0.0.1, on a free port: the built site
// at /, and more folders under their own paths (the DOS test programs).
// Every request is noted by path, and the bytes sent counted, for the tests
// and the benchmark that look at what the page asked for. Every answer
// carries the page's Content-Security-Policy as a header, as a site serving
// the page should: the one its index.html names in a meta tag.

import { spawn } from "node:child_process";
import { createReadStream, existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const serveWeb = fileURLToPath(new URL("../../../tools/serve-web.py", import.meta.url));

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".wasm": "application/wasm",
};

// The policy of the page `dir`/index.html, from its meta tag; null without.
export function pagePolicy(dir) {
  const page = join(dir, "index.html");
  if (!existsSync(page)) return null;
  const meta = readFileSync(page, "utf8").match(
    /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/,
  );
  return meta?.[1] ?? null;
}

// folders: { "/": siteDir, "/test-programs/": dir, ... }
export async function serve(folders) {
  const requests = [];
  const policy = folders["/"] ? pagePolicy(folders["/"]) : null;
  const headers = policy ? { "Content-Security-Policy": policy } : {};
  const sent = { bytes: 0 };
  const log = []; // { path, bytes, at: Date.now() of the request }
  const prefixes = Object.keys(folders).sort((a, b) => b.length - a.length);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    requests.push(path);
    const prefix = prefixes.find((p) => path.startsWith(p));
    const relative = normalize(path.slice(prefix.length)).replace(/^(\.\.(\/|$))+/, "");
    let file = join(folders[prefix], relative);
    try {
      if (statSync(file).isDirectory()) file = join(file, "index.html");
      const size = statSync(file).size;
      response.writeHead(200, {
        "Content-Type": types[extname(file)] ?? "application/octet-stream",
        "Content-Length": size,
        "Cache-Control": "no-store",
        ...headers,
      });
      sent.bytes += size;
      log.push({ path, bytes: size, at: Date.now() });
      createReadStream(file).pipe(response);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain", ...headers });
      response.end("not found\n");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    sent,
    log,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

// tools/serve-web.py serving `dir` on a free port: resolves with its address
// (ending in "/") and a way to stop it, which resolves once it has ended.
export function startServeWeb(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn("python3", [serveWeb, "0", dir], { stdio: ["ignore", "pipe", "inherit"] });
    const ended = new Promise((done) => child.once("exit", done));
    child.on("error", reject);
    child.stdout.once("data", (line) =>
      resolve({
        address: String(line).trim(),
        stop: () => {
          child.kill();
          return ended;
        },
      }),
    );
  });
}
