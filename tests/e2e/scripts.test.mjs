// Scripts in the real program: the sandbox runs in the script worker, under the page's own
// content-security policy, and a computing script is stopped without holding the window.
// Automation makes the page offer `window.__vlRunScript`, the application's own runner.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, waitFor } from "./support/app.mjs";

let app;

before(async () => {
  app = await launchApp();
  await app.driver.executeScript(`
    window.__policyViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__policyViolations.push([e.violatedDirective, e.blockedURI, e.sourceFile].join(" ")));`);
  await waitFor(app.driver, () => app.driver.executeScript(`return typeof window.__vlRunScript === "function";`), {
    what: "the script runner",
  });
});

after(async () => {
  await app?.stop();
});

const request = {
  id: "req-1",
  name: "Get user",
  method: "GET",
  url: "https://api.example.com/users/1",
  headers: [{ key: "Accept", value: "application/json" }],
  body: { mode: "none", raw: "", urlencoded: [], formdata: [] },
};
const response = {
  code: 200,
  status: "OK",
  headers: [{ key: "Content-Type", value: "application/json" }],
  body: '{"id":1,"name":"Ada"}',
  responseTime: 12,
  responseSize: 21,
};
const variables = { environment: {}, collection: {}, globals: {}, local: {} };

/** Runs a script in the page and answers its output and how long the run took there. */
function runInPage(phase, code) {
  const context = phase === "pre" ? { request, variables } : { request, response, variables };
  return app.driver.executeAsyncScript(
    `const [input, done] = arguments;
     const started = performance.now();
     window.__vlRunScript(input).then(
       (output) => done({ output, ms: performance.now() - started }),
       (error) => done({ failed: String(error) }));`,
    { phase, code, context },
  );
}

test("a page's first script run gets the answers to its sends", async () => {
  // A page of its own, whose script worker has not run anything yet.
  const fresh = await launchApp();
  try {
    await waitFor(fresh.driver, () => fresh.driver.executeScript(`return typeof window.__vlRunScript === "function";`), {
      what: "the script runner",
    });
    const result = await fresh.driver.executeAsyncScript(
      `const [context, done] = arguments;
       window.__vlRunScript({ phase: "pre", context,
         code: 'try { await vl.sendRequest("http://127.0.0.1:9/"); } catch (e) { console.log("answered:", e.message); }' })
         .then((output) => done({ output }), (error) => done({ failed: String(error) }));`,
      { request, variables },
    );
    assert.equal(result.failed, undefined);
    assert.equal(result.output.error, undefined);
    assert.deepEqual(result.output.console.map((entry) => entry.args), [["answered:", "sending is not available here"]]);
  } finally {
    await fresh.stop();
  }
});

test("a post-response script runs in the worker under the page's policy", async () => {
  // Counted from here: the page's own bundle probes for eval once at boot, which the policy refuses.
  await app.driver.executeScript(`window.__policyViolations = [];`);
  const result = await runInPage(
    "post",
    `console.log("hello", 1 + 1);
     vl.test("status", () => vl.expect(vl.response.code).to.equal(200));
     vl.test("body", () => vl.expect(vl.response.json()).to.have.property("name", "Ada"));
     vl.test("fails", () => vl.expect(vl.response.code).to.equal(404));`,
  );
  assert.equal(result.failed, undefined);
  const { output } = result;
  assert.equal(output.error, undefined);
  assert.deepEqual(
    output.tests.map((t) => [t.name, t.passed]),
    [["status", true], ["body", true], ["fails", false]],
  );
  assert.match(output.tests[2].error ?? "", /expected 200 to equal 404/);
  assert.match(JSON.stringify(output.console), /hello/);

  assert.deepEqual(await app.driver.executeScript(`return window.__policyViolations;`), []);
});

test("what one script leaves in its engine is gone in the next", async () => {
  const first = await runInPage(
    "pre",
    `globalThis.left = "by the first"; Array.prototype.extra = 1; vl.variables.set("local", "1"); JSON.stringify = () => "forged";`,
  );
  assert.equal(first.output.error, undefined);
  const next = await runInPage(
    "post",
    `console.log(typeof left, typeof [].extra, String(vl.variables.get("local")), JSON.stringify({ a: 1 }));`,
  );
  assert.equal(next.output.error, undefined);
  assert.deepEqual(next.output.console[0].args, ["undefined", "undefined", "undefined", '{"a":1}']);
});

test("an endless loop stops after about 5 s while the window keeps answering", async () => {
  await app.driver.executeScript(`
    window.__loop = undefined;
    const started = performance.now();
    window.__vlRunScript({ phase: "pre", code: "vl.environment.set('a', 1); for (;;) {}", context: arguments[0] })
      .then((output) => { window.__loop = { output, ms: performance.now() - started }; });`,
    { request, variables },
  );
  // While the worker computes, the page still runs its own timers and answers the driver.
  const gaps = [];
  for (let i = 0; i < 5; i++) {
    gaps.push(
      await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const started = performance.now();
        setTimeout(() => done(performance.now() - started), 50);`),
    );
  }
  assert.equal(await app.driver.executeScript(`return window.__loop;`), null, "the loop was still running");
  assert.ok(Math.max(...gaps) < 1000, `page timers answered late: ${gaps.join(", ")} ms`);

  await waitFor(app.driver, () => app.driver.executeScript(`return window.__loop !== undefined;`), {
    timeoutMs: 15000,
    what: "the loop to stop",
  });
  const { output, ms } = await app.driver.executeScript(`return window.__loop;`);
  assert.equal(output.error?.message, "Script timed out after 5 s");
  // The 5 s count from the run's start in the worker: on a loaded machine the engine's start
  // comes on top of them (the watchdog no longer cuts the run short then).
  assert.ok(ms >= 4500 && ms < 12000, `stopped after ${ms} ms`);
  // What the script did before it was stopped is kept.
  assert.match(JSON.stringify(output.mutations.environment), /"a"/);

  const next = await runInPage("pre", `vl.environment.set("b", 2);`);
  assert.equal(next.output.error, undefined);
});

test("deep recursion meets the engine's own stack limit in the web view, and the runner lives on", async () => {
  const result = await runInPage(
    "pre",
    `let depth = 0;
     function down() { depth++; down(); }
     try { down(); } catch (e) { console.log(String(e), depth); }
     down();`,
  );
  assert.equal(result.output.error?.message, "InternalError: stack overflow");
  const [message, depth] = result.output.console[0].args;
  assert.equal(message, "InternalError: stack overflow");
  console.log(`recursion depth reached under the stack limit: ${depth}`);
  const next = await runInPage("pre", `vl.environment.set("c", 3);`);
  assert.equal(next.output.error, undefined);
});
