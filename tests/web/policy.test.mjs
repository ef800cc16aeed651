// The page reaches its own site alone. Its Content-Security-Policy, a meta
// tag of the page and a header of the servers that serve it, leaves neither
// the page nor the engine's worker a way to another origin; and a DOS
// program that asks the engine for a network drive or an IPX link gets none.
// "Another origin" is a server of the test's own on 127.0.0.1, which notes
// every connection made to it.

import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, afterEach, before, describe, it } from "node:test";
import {
  goto,
  openSite,
  runResult,
  fileNamed,
  listing,
  site,
  startStoredRun,
  storeDirectory,
  waitRunning,
  waitState,
} from "./support/page.mjs";
import { pagePolicy, startServeWeb } from "./support/server.mjs";

// A server on another port: every connection to it, and every request.
async function anotherOrigin() {
  const seen = [];
  const server = createServer((request, response) => {
    seen.push(`${request.method} ${request.url}`);
    response.writeHead(200, { "Access-Control-Allow-Origin": "*" });
    response.end("reached\n");
  });
  server.on("connection", () => seen.push("a connection"));
  server.on("upgrade", (request, socket) => {
    seen.push(`upgrade ${request.url}`);
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    seen,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

// What the page and the engine's worker try, each way to another origin.
function reachFor(url) {
  const socket = (address) =>
    new Promise((done) => {
      const ws = new WebSocket(address);
      ws.onopen = () => done(`${address}: open`);
      ws.onerror = () => done(null);
    });
  return Promise.all([
    fetch(`${url}/fetch`).then(
      () => `${url}/fetch: fetched`,
      () => null,
    ),
    socket(`${url.replace(/^http/, "ws")}/socket`),
  ]);
}

describe("the page's policy", () => {
  let s;
  let other;
  const consoleLines = [];
  before(async () => {
    s = await openSite();
    other = await anotherOrigin();
    s.page.on("console", (message) => consoleLines.push(message.text()));
  });
  after(async () => {
    await s?.close();
    await other?.close();
  });
  afterEach(() => {
    other.seen.length = 0;
    consoleLines.length = 0;
  });

  it("is the page's meta tag, sent as a header by the tests' server and by tools/serve-web.py", async (t) => {
    const policy = pagePolicy(site);
    assert.ok(policy, "index.html names no policy");
    for (const directive of [
      "default-src 'none'",
      "connect-src 'self'",
      "script-src 'self' 'wasm-unsafe-eval'",
    ]) {
      assert.ok(policy.split(/;\s*/).includes(directive), `${directive} is not in ${policy}`);
    }
    const served = await fetch(`${s.server.origin}/index.html`);
    assert.equal(served.headers.get("content-security-policy"), policy);

    let serving;
    try {
      serving = await startServeWeb(site);
    } catch (error) {
      t.skip(`python3 cannot be started: ${error.message}`);
      return;
    }
    try {
      for (const path of ["index.html", "emulators/emulators.js"]) {
        const response = await fetch(`${serving.address}${path}`);
        assert.equal(response.status, 200, path);
        assert.equal(response.headers.get("content-security-policy"), policy, path);
      }
    } finally {
      serving.stop();
    }
  });

  it("leaves neither the page nor the engine's worker a way to another origin", async () => {
    const { page } = s;
    await goto(page, s.server.origin, "?game=demo&edition=dos&backend=dosbox-x");
    await waitRunning(page);
    assert.deepEqual(
      await page.evaluate(reachFor, other.origin),
      [null, null],
      "the page reached it",
    );
    const workers = page.workers();
    assert.equal(workers.length, 1, "the engine's worker");
    assert.deepEqual(
      await workers[0].evaluate(reachFor, other.origin),
      [null, null],
      "the engine's worker reached it",
    );
    assert.deepEqual(other.seen, []);
  });

  // What a DOS program can ask of each engine: DOSBox-X's network drives (its
  // two forms of "imgmount ... sockdrive"; DOSBox has none, and refuses the
  // command), and an IPX link (IPXNET, both engines).
  const asks = [
    {
      what: "a network drive",
      lines: (port) => [
        `imgmount 2 sockdrive http://127.0.0.1:${port}/drive`,
        `imgmount 3 sockdrive 127.0.0.1:${port} owner drive`,
      ],
      ends: true,
    },
    // The engines have no link to give, and keep waiting for one: the page
    // calls the engine stopped when it has been silent too long.
    { what: "an IPX link", lines: (port) => [`ipxnet connect 127.0.0.1 ${port}`], ends: false },
  ];
  for (const backend of ["dosbox-x", "dosbox"]) {
    for (const ask of asks) {
      it(`gives a GO.BAT that asks for ${ask.what} on another origin nothing of it, on ${backend}`, async () => {
        const { page } = s;
        await goto(page, s.server.origin, `?edition=dos&backend=${backend}`);
        const bat = [...ask.lines(other.port), "echo done>GODONE.TXT", ""].join("\r\n");
        await storeDirectory(page, "network-case", [{ name: "GO.BAT", bytes: Buffer.from(bat) }]);
        await startStoredRun(page, "network-case", "call GO.BAT");
        const { state, error } = await waitState(page, ["done", "failed"]);
        assert.deepEqual(other.seen, []);
        if (!ask.ends) return;
        assert.equal(state, "done", error ?? "");
        const result = await runResult(page);
        assert.ok(
          fileNamed(result.after, "GODONE.TXT"),
          `GO.BAT did not run to its end: ${listing(result.after)}`,
        );
        // DOSBox-X asked for the drives: the page's worker script said no.
        if (backend === "dosbox-x") {
          const refused = consoleLines.filter(
            (line) => line.includes(`the network drive`) && line.includes(`:${other.port}`),
          );
          assert.equal(
            refused.length >= 2,
            true,
            `DOSBox-X did not ask for the drives: ${consoleLines.join("\n")}`,
          );
        }
        assert.deepEqual(s.problems, []);
      });
    }
  }
});
