// An engine that stops in the middle of a run, made to stop on purpose: held
// (the library's ci.pause(), after which it sends neither frames nor sound,
// as a stalled engine does) or made to throw in its worker. The page says
// that the engine stopped and that nothing in the player's folder changed,
// offers to start again, and the folder is as it was.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  colour,
  goto,
  openSite,
  patience,
  playersFiles,
  readStoredDirectory,
  startStoredRun,
  storeDirectory,
  toTheKeyGate,
  waitForCell,
  waitRunning,
  waitState,
} from "./support/page.mjs";
import { kStartLimitMs } from "../../web/src/run.js";

const ways = [
  {
    name: "held, so that it sends nothing",
    stop: (page) => page.evaluate(() => window.vballsWeb.run.ci.pause()),
    says: /stopped: it has sent no picture and no sound for 1\d seconds\./,
  },
  {
    name: "made to throw in its worker",
    stop: (page) => throwInWorker(page),
    says: /stopped: Uncaught Error: a test's trap\./,
  },
];

async function throwInWorker(page) {
  const workers = page.workers();
  assert.ok(workers.length > 0, "no engine worker");
  for (const worker of workers)
    await worker.evaluate(() =>
      setTimeout(() => {
        throw new Error("a test's trap");
      }),
    );
}

for (const backend of ["dosbox-x", "dosbox"]) {
  describe(`an engine that stops, on ${backend}`, () => {
    let s;
    before(async () => {
      s = await openSite();
    });
    after(async () => s?.close());

    for (const way of ways) {
      it(`${way.name}: the page says so, offers to start again, and the folder is as it was`, async () => {
        const { page, server } = s;
        await goto(page, server.origin);
        await storeDirectory(page, "stop-case", playersFiles());
        const before = await readStoredDirectory(page, "stop-case");
        await goto(page, server.origin, `?game=stored:stop-case&edition=dos&backend=${backend}`);
        await toTheKeyGate(page);
        const stoppedAt = Date.now();
        await way.stop(page);
        await page.waitForSelector("#stopped", { state: "visible", timeout: patience });
        const waited = Date.now() - stoppedAt;
        const text = await page.textContent("#stopped-text");
        assert.match(text, way.says);
        assert.match(text, /Nothing in stop-case was changed/);
        assert.equal((await waitState(page, "failed", 1000)).state, "failed");
        assert.match(await page.textContent("#status"), /stopped/);
        assert.ok(
          (await page.isVisible("#run-again")) && (await page.isVisible("#reload")),
          "no way to start again",
        );
        // Whatever the engine had done by then stays in the engine.
        assert.deepEqual(
          await readStoredDirectory(page, "stop-case"),
          before,
          `${waited} ms after the stop`,
        );

        // Again: a new engine, the title and the prompt, the notice gone.
        await page.click("#run-again");
        await waitRunning(page);
        await waitForCell(page, 12, 37, colour.green);
        assert.equal(await page.isVisible("#stopped"), false);
        // Only the test's own trap, which the browser reports as the worker's.
        assert.deepEqual(
          s.problems.filter((p) => !/a test's trap/.test(p)),
          [],
        );
      });
    }
  });
}

// An engine whose worker never answers: the page gives its start up after
// kStartLimitMs and says so, with the same way to start again.
describe("an engine that never comes up", () => {
  let s;
  before(async () => {
    s = await openSite();
    // The engine's worker (the page's only one, started from a copy of its
    // script the library makes) replaced by one that does nothing.
    await s.page.addInitScript(() => {
      const RealWorker = window.Worker;
      window.Worker = class extends RealWorker {
        constructor(url, options) {
          super(URL.createObjectURL(new Blob([""], { type: "text/javascript" })), options);
        }
      };
    });
  });
  after(async () => s?.close());

  it("is given up with the reason, and the folder is as it was", async () => {
    const { page, server } = s;
    await goto(page, server.origin);
    await storeDirectory(page, "silent-case", playersFiles());
    const before = await readStoredDirectory(page, "silent-case");
    await goto(page, server.origin, "?game=stored:silent-case&edition=dos&backend=dosbox-x");
    await page.waitForSelector("#stopped", { state: "visible", timeout: kStartLimitMs + patience });
    const text = await page.textContent("#stopped-text");
    assert.match(text, new RegExp(`did not start within ${kStartLimitMs / 1000} seconds\\.`));
    assert.match(text, /Nothing in silent-case was changed/);
    assert.equal((await waitState(page, "failed", 1000)).state, "failed");
    assert.ok(
      (await page.isVisible("#run-again")) && (await page.isVisible("#reload")),
      "no way to start again",
    );
    assert.deepEqual(await readStoredDirectory(page, "silent-case"), before);
  });
});

// An engine that has been ended, the page slowed as a busy two-core
// machine's is (Chromium's CPU throttling, from the engine's end on): its
// worker is ended, whether it answers the exit or not, and nothing of it
// reaches the page on its way out, neither an uncaught error nor a frame.
// A run started again meanwhile goes on undisturbed. An end that races the
// page is tried three times.
const kSlowdown = 10;

const ends = [
  {
    name: "a run that ends",
    command: "rem",
    rounds: 3,
    end: async (page) => {
      const { state, error } = await waitState(page, ["done", "failed"]);
      assert.equal(state, "done", error ?? "");
    },
  },
  {
    name: "made to throw in its worker, then started again",
    end: async (page) => {
      await throwInWorker(page);
      await page.waitForSelector("#stopped", { state: "visible", timeout: patience });
    },
    again: true,
    rounds: 3,
  },
  {
    name: "deaf to its exit, made to throw, then started again",
    end: async (page, engine) => {
      await engine.evaluate(() => {
        const handle = self.onmessage;
        self.onmessage = (event) => event.data?.name !== "wc-exit" && handle(event);
      });
      await throwInWorker(page);
      await page.waitForSelector("#stopped", { state: "visible", timeout: patience });
    },
    again: true,
    rounds: 1,
  },
];

describe("an engine that has been ended, in a slowed page, on dosbox-x", () => {
  let s;
  let cdp;
  const slowDown = (rate) => cdp.send("Emulation.setCPUThrottlingRate", { rate });
  before(async () => {
    s = await openSite();
    cdp = await s.page.context().newCDPSession(s.page);
    await goto(s.page, s.server.origin);
    await storeDirectory(s.page, "ended-case", playersFiles());
  });
  after(async () => s?.close());

  for (const way of ends) {
    for (let round = 1; round <= way.rounds; ++round) {
      const of = way.rounds > 1 ? ` (${round} of ${way.rounds})` : "";
      it(`${way.name}${of}: its worker is ended, and nothing of it reaches the page`, async () => {
        const { page, server } = s;
        await goto(page, server.origin, "?edition=dos&backend=dosbox-x");
        const problemsBefore = s.problems.length;
        await startStoredRun(page, "ended-case", way.command);
        await waitRunning(page);
        const [engine] = page.workers();
        assert.ok(engine, "no engine worker");
        const workerEnded = new Promise((resolve) => engine.once("close", resolve));
        if (!way.command) await waitForCell(page, 12, 37, colour.green);
        await slowDown(kSlowdown);
        try {
          await way.end(page, engine);
          await page.evaluate(() => {
            window.endedScreen = window.vballsWeb.screen;
            window.framesAtEnd = window.endedScreen.frames;
          });
          if (way.again) {
            await page.click("#run-again");
            await waitRunning(page);
          }
          let timer;
          await Promise.race([
            workerEnded,
            new Promise(
              (_, reject) =>
                (timer = setTimeout(
                  () =>
                    reject(
                      new Error(`the ended engine's worker is still there after ${patience} ms`),
                    ),
                  patience,
                )),
            ),
          ]);
          clearTimeout(timer);
          assert.equal(
            await page.evaluate(() => window.endedScreen.frames - window.framesAtEnd),
            0,
            "frames of the ended engine reached the page",
          );
          if (way.again) {
            await waitForCell(page, 12, 37, colour.green);
            assert.equal((await waitState(page, "running", 1000)).state, "running");
          }
        } finally {
          await slowDown(1);
        }
        assert.deepEqual(
          s.problems.slice(problemsBefore).filter((p) => !/a test's trap/.test(p)),
          [],
        );
      });
    }
  }
});
