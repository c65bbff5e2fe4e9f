import type { QuickJSWASMModule } from "quickjs-emscripten-core";
import { describe, expect, it, vi } from "vitest";
import { heap } from "./engineImage";
import { compileOnce, loadQuickJs } from "./engine";
import { createScriptRunner } from "./sandbox";
import { emptyVariables, NODE_ENGINE_VARIANT, NO_SENDS, nodeRunner, postInput, preInput, sampleRequest, testImage } from "./testing";
import type { SandboxSendRequest, ScriptHost, ScriptInput } from "./types";

const runner = nodeRunner();
const run = (input: ScriptInput, host: ScriptHost = NO_SENDS) => runner.run(input, host);
const pre = (code: string) => run(preInput(code));
const post = (code: string) => run(postInput(code));

/** A script that logs the values of the given expressions, one console entry each. */
async function logged(phase: "pre" | "post", ...expressions: string[]) {
  const code = expressions.map((e) => `console.log(${e});`).join("\n");
  const output = await (phase === "pre" ? pre(code) : post(code));
  expect(output.error).toBeUndefined();
  return output.console.map((entry) => entry.args[0]);
}

describe("running a script", () => {
  it("answers empty lists and no error for a script that only returns", async () => {
    expect(await pre("return 42")).toEqual({
      mutations: { environment: [], collection: [], globals: [], local: [] },
      tests: [],
      console: [],
    });
  });

  it("reports a thrown error with its name and the script's own line numbers", async () => {
    const output = await pre("const a = 1;\nconst b = 2;\nthrow new TypeError('bad ' + (a + b));");
    expect(output.error?.message).toBe("TypeError: bad 3");
    expect(output.error?.stack).toContain("script.js:4");
  });

  it("leaves the name out for a plain Error and keeps what was recorded before it", async () => {
    const output = await pre("vl.environment.set('a', '1'); console.log('x'); throw new Error('no')");
    expect(output.error?.message).toBe("no");
    expect(output.mutations.environment).toEqual([{ op: "set", key: "a", value: "1" }]);
    expect(output.console).toHaveLength(1);
  });

  it("reports a syntax error", async () => {
    expect((await pre("let = ;")).error?.message).toMatch(/^SyntaxError: /);
  });

  it("allows top-level await", async () => {
    const output = await pre("await new Promise((r) => setTimeout(r, 5)); vl.globals.set('g', 'done')");
    expect(output.mutations.globals).toEqual([{ op: "set", key: "g", value: "done" }]);
  });

  it.each([
    ["a global", "globalThis.leftover = 1", "typeof leftover", "undefined"],
    ["a built-in prototype", "Array.prototype.extra = 1; delete Object.prototype.hasOwnProperty", "typeof [].extra + typeof {}.hasOwnProperty", "undefinedfunction"],
    ["a replaced built-in", "JSON.stringify = () => 'forged'; Math.max = () => 0", "JSON.stringify([1]) + Math.max(1, 2)", "[1]2"],
    ["chai's configuration", "chai.config.truncateThreshold = 1; chai.Assertion.addProperty('extra', function () {})", "chai.config.truncateThreshold + typeof chai.Assertion.prototype.extra", "40undefined"],
  ])("keeps nothing from one run to the next: %s", async (_label, change, probe, expected) => {
    // The next run comes at once, or after the engine was made ready for it while idle.
    for (const pause of [false, true]) {
      expect((await post(change)).error).toBeUndefined();
      if (pause) await new Promise((resolve) => setTimeout(resolve, 5));
      expect(await logged("post", probe)).toEqual([expected]);
    }
  });

  it("draws different random numbers in every run", async () => {
    const runs = await Promise.all([1, 2, 3].map(() => logged("pre", "Math.random()", "crypto.randomUUID()")));
    expect(new Set(runs.map((r) => r[0])).size).toBe(3);
    expect(new Set(runs.map((r) => r[1])).size).toBe(3);
  });

  it("starts a warmed runner's first run as fresh as any, whether it comes during the warm-up or after it", async () => {
    const probe = `console.log(typeof vl.variables.get("a"), String(globalThis.left)); globalThis.left = 1;`;
    for (const wait of [false, true]) {
      const warmed = nodeRunner();
      warmed.warm?.();
      if (wait) await new Promise((resolve) => setTimeout(resolve, 1500));
      const output = await warmed.run(postInput(probe), NO_SENDS);
      expect(output.error).toBeUndefined();
      expect([output.console.map((entry) => entry.args), output.tests, output.mutations.local]).toEqual([[["undefined", "undefined"]], [], []]);
    }
  });

  it("keeps overlapping runs apart", async () => {
    const slow = pre("globalThis.mine = 'slow'; await new Promise((r) => setTimeout(r, 50)); console.log(mine)");
    const fast = pre("globalThis.mine = 'fast'; console.log(mine)");
    const [slowOut, fastOut] = await Promise.all([slow, fast]);
    expect([slowOut.console[0]?.args, fastOut.console[0]?.args]).toEqual([["slow"], ["fast"]]);
  });
});

describe("variables", () => {
  const withScopes = (code: string) =>
    run(
      preInput(code, {
        environment: { host: "env.example", shared: "env" },
        collection: { shared: "collection", c: "3" },
        globals: { shared: "global", g: "1" },
      }),
    );

  it("records sets and unsets per scope as text, and reads them back", async () => {
    const output = await withScopes(`
      vl.environment.set("n", 5);
      vl.environment.set("u", undefined);
      console.log(vl.environment.get("n"), typeof vl.environment.get("n"));
      vl.environment.unset("missing");
      vl.collectionVariables.set("c", "4");
      vl.globals.unset("g");
      console.log(vl.globals.has("g"), vl.collectionVariables.get("c"), vl.environment.get("toString"));
    `);
    expect(output.mutations).toEqual({
      environment: [
        { op: "set", key: "n", value: "5" },
        { op: "set", key: "u", value: "undefined" },
        { op: "unset", key: "missing" },
      ],
      collection: [{ op: "set", key: "c", value: "4" }],
      globals: [{ op: "unset", key: "g" }],
      local: [],
    });
    expect(output.console.map((e) => e.args)).toEqual([
      ["5", "string"],
      ["false", "4", "undefined"],
    ]);
  });

  it("merges the scopes with local first and sets local values only through vl.variables", async () => {
    const output = await withScopes(`
      console.log(vl.variables.get("shared"));
      vl.variables.set("shared", "local");
      console.log(vl.variables.get("shared"), vl.environment.get("shared"), vl.variables.has("g"));
      console.log(vl.variables.toObject());
    `);
    expect(output.mutations.local).toEqual([{ op: "set", key: "shared", value: "local" }]);
    expect(output.mutations.environment).toEqual([]);
    expect(output.console.map((e) => e.args)).toEqual([
      ["env"],
      ["local", "env", "true"],
      [JSON.stringify({ shared: "local", g: "1", c: "3", host: "env.example" })],
    ]);
  });

  it("substitutes references with the current values and dynamic variables", async () => {
    const output = await withScopes(`
      vl.environment.set("path", "/v{{c}}");
      console.log(vl.variables.replaceIn("https://{{host}}{{path}}?id={{$guid}}&k={{unknown}}"));
    `);
    expect(output.console[0]?.args[0]).toMatch(
      /^https:\/\/env\.example\/v3\?id=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}&k=\{\{unknown\}\}$/,
    );
  });

  it("hands out copies from toObject", async () => {
    const output = await withScopes(`
      const copy = vl.environment.toObject(); copy.host = "changed";
      console.log(vl.environment.get("host"));
    `);
    expect(output.console[0]?.args).toEqual(["env.example"]);
  });
});

describe("the request", () => {
  it("is changed by a pre-request script and carried whole in the output", async () => {
    const output = await pre(`
      vl.request.method = "post";
      vl.request.url = "https://other.example/a";
      vl.request.headers.add({ key: "X-Empty" });
      vl.request.headers.upsert({ key: "accept", value: "text/plain" });
      vl.request.headers.remove("x-off");
      vl.request.body.update({ a: 1 });
    `);
    expect(output.error).toBeUndefined();
    expect(output.mutations.request).toEqual(
      sampleRequest({
        method: "POST",
        url: "https://other.example/a",
        headers: [
          { key: "Accept", value: "text/plain", disabled: false },
          { key: "X-Empty", value: "", disabled: false },
        ],
        body: { mode: "raw", raw: '{"a":1}', urlencoded: [], formdata: [] },
      }),
    );
  });

  it("is not reported when a pre-request script only reads it", async () => {
    const output = await pre("vl.request.headers.get('accept'); vl.request.url.toString(); vl.request.body.toString()");
    expect(output.mutations.request).toBeUndefined();
  });

  it.each([
    ["vl.request.method = 'PUT'"],
    ["vl.request.url = 'https://x.example'"],
    ["vl.request.body.update('x')"],
  ])("refuses %s in a post-response script", async (code) => {
    expect((await post(code)).error?.message).toBe("vl.request can only be changed in pre-request scripts");
  });

  it("has no changing list members in a post-response script, nor on form-data rows", async () => {
    expect(
      await logged("post", "typeof vl.request.headers.add", "typeof vl.request.body.urlencoded.remove"),
    ).toEqual(["undefined", "undefined"]);
    expect(await logged("pre", "typeof vl.request.body.formdata.upsert", "typeof vl.request.headers.upsert")).toEqual([
      "undefined",
      "function",
    ]);
  });

  it.each([
    ["h:8080/a/b?x=1#f", "h:8080", "/a/b", "x=1"],
    ["https://api.example.com", "api.example.com", "/", ""],
    ["HTTP+X.y-z://host/p?q=1?r#s?t", "host", "/p", "q=1?r"],
  ])("splits the URL %s", async (url, host, path, query) => {
    const input = preInput("const u = vl.request.url; console.log(u.getHost(), u.getPath(), u.getQueryString(), String(u))");
    input.context.request.url = url;
    const output = await run(input);
    expect(output.console[0]?.args).toEqual([host, path, query, url]);
  });

  it("answers id, name and info", async () => {
    expect(await logged("pre", "vl.request.id", "vl.request.name", "vl.info")).toEqual([
      "req-1",
      "Get user",
      JSON.stringify({ eventName: "prerequest", requestName: "Get user", requestId: "req-1" }),
    ]);
    expect(await logged("post", "vl.info.eventName")).toEqual(["test"]);
  });
});

describe("the list API", () => {
  it("finds enabled entries ignoring case and counts disabled ones", async () => {
    expect(
      await logged(
        "pre",
        "vl.request.headers.get('ACCEPT')",
        "vl.request.headers.get('x-off')",
        "vl.request.headers.has('X-Off')",
        "vl.request.headers.count()",
        "vl.request.headers.toObject()",
        "vl.request.headers.all()",
      ),
    ).toEqual([
      "application/json",
      "undefined",
      "false",
      "2",
      JSON.stringify({ Accept: "application/json" }),
      JSON.stringify([
        { key: "Accept", value: "application/json", disabled: false },
        { key: "X-Off", value: "off", disabled: true },
      ]),
    ]);
  });

  it("lets a later entry win in toObject and loses changes made through each", async () => {
    const output = await pre(`
      vl.request.headers.add({ key: "Accept", value: "second" });
      vl.request.headers.each((h) => { h.value = "lost"; });
      console.log(vl.request.headers.toObject().Accept, vl.request.headers.get("accept"));
    `);
    expect(output.console[0]?.args).toEqual(["second", "application/json"]);
  });
});

describe("the response", () => {
  it("offers the fields, the body and the header list", async () => {
    expect(
      await logged(
        "post",
        "vl.response.code",
        "vl.response.status",
        "vl.response.json().name",
        "vl.response.text()",
        "vl.response.headers.get('content-type')",
        "vl.response.responseTime + vl.response.responseSize",
        "typeof vl.response.headers.add",
      ),
    ).toEqual(["200", "OK", "Ada", '{"id":1,"name":"Ada"}', "application/json", "33", "undefined"]);
  });

  it.each([
    ["vl.response.to.have.status(200); vl.response.to.have.status('OK'); vl.response.to.be.ok", undefined],
    ["vl.response.to.have.status(404)", "AssertionError: expected response to have status code 404 but got 200"],
    ["vl.response.to.have.status('200')", 'AssertionError: expected response to have status reason "200" but got "OK"'],
    ["vl.response.to.have.header('content-type', 'application/json')", undefined],
    ["vl.response.to.have.header('X-Nope')", 'AssertionError: expected response to have header "X-Nope"'],
    [
      "vl.response.to.have.header('Content-Type', 'text/html')",
      'AssertionError: expected response header "Content-Type" to be "text/html" but got "application/json"',
    ],
    ["vl.response.to.have.jsonBody()", undefined],
  ])("asserts %s", async (code, message) => {
    expect((await post(code)).error?.message).toBe(message);
  });

  it.each([
    [{ code: 500 }, "vl.response.to.be.ok", "AssertionError: expected response code to be 2XX but got 500"],
    [{ body: "<html>" }, "vl.response.to.have.jsonBody()", "AssertionError: expected response body to be valid JSON"],
    [{ body: "<html>" }, "vl.response.json()", /^SyntaxError: /],
  ])("fails on a response of %o with %s", async (response, code, message) => {
    expect((await run(postInput(code, response))).error?.message).toMatch(message);
  });

  it("is refused in a pre-request script", async () => {
    expect((await pre("vl.response")).error?.message).toBe("vl.response is only available in post-response scripts");
  });
});

describe("tests", () => {
  it("keeps the order of the calls, with synchronous and asynchronous failures", async () => {
    const output = await post(`
      vl.test("no function");
      vl.test("async fails", async () => { await null; throw new Error("no"); });
      vl.test("sync fails", () => { throw new RangeError("far"); });
      vl.test("async passes", () => new Promise((r) => setTimeout(r, 5)));
      vl.test(42, () => {});
    `);
    expect(output.error).toBeUndefined();
    expect(output.tests).toEqual([
      { name: "no function", passed: true },
      { name: "async fails", passed: false, error: "no" },
      { name: "sync fails", passed: false, error: "RangeError: far" },
      { name: "async passes", passed: true },
      { name: "42", passed: true },
    ]);
  });

  it("uses chai through vl.expect, pm.expect, require and the global chai", async () => {
    const output = await post(`
      vl.test("expect", () => vl.expect({ a: [1] }).to.deep.equal({ a: [1] }));
      pm.test("pm", () => pm.expect(vl.response.json()).to.have.property("name", "Grace"));
      vl.test("require", () => require("chai").assert.strictEqual(1, 1));
      vl.test("same library", () => { if (chai !== require("chai") || chai.expect !== vl.expect) throw new Error("differs"); });
    `);
    expect(output.tests).toEqual([
      { name: "expect", passed: true },
      { name: "pm", passed: false, error: "AssertionError: expected { id: 1, name: 'Ada' } to have property 'name' of 'Grace', but got 'Ada'" },
      { name: "require", passed: true },
      { name: "same library", passed: true },
    ]);
  });

  it("does not show chai until a script uses it", async () => {
    expect(await logged("post", "Object.keys(globalThis).includes('chai')", "typeof self")).toEqual([
      "false",
      "undefined",
    ]);
  });
});

describe("chai without a usable source", () => {
  it.each([
    ["no source", undefined, "chai is not available"],
    ["a source that throws", "throw new TypeError('broken chai')", "TypeError: broken chai"],
  ])("fails the use of chai with %s, and nothing else", async (_label, source, message) => {
    const noChai = createScriptRunner({ loadModule: () => loadQuickJs(NODE_ENGINE_VARIANT), loadImage: () => testImage(source) });
    const output = await noChai.run(postInput("vl.test('t', () => vl.expect(1).to.equal(1)); console.log(typeof vl.test)"), NO_SENDS);
    expect(output.tests).toEqual([{ name: "t", passed: false, error: message }]);
    expect(output.console[0]?.args).toEqual(["function"]);
  });
});

describe("an engine that cannot be loaded", () => {
  it("fails the run with the load's error, and nothing escapes unhandled", async () => {
    const missing = createScriptRunner({
      loadModule: () =>
        loadQuickJs({
          ...NODE_ENGINE_VARIANT,
          compiled: compileOnce(async () => {
            throw new Error("The script engine could not be loaded (404)");
          }),
        }),
      loadImage: () => testImage(undefined),
    });
    await expect(missing.run(postInput("console.log(1)"), NO_SENDS)).rejects.toThrow("could not be loaded (404)");
  });
});

describe("globals", () => {
  it.each([
    ["vl.cookies", "vl.cookies is not supported in Velloran"],
    ["vl.visualizer", "vl.visualizer is not supported in Velloran"],
    ["pm.iterationData", "vl.iterationData is not supported in Velloran"],
    ["vl.execution.setNextRequest", "vl.execution.setNextRequest is not supported in Velloran"],
    ["postman.setNextRequest", "postman.* (legacy) is not supported in Velloran; use vl.*"],
    ["require('lodash')", 'require("lodash") is not supported in Velloran (only "chai" is available)'],
    ["setTimeout('code', 1)", "TypeError: setTimeout expects a function"],
    ["btoa('\u0100')", "btoa: string contains characters outside of the Latin1 range"],
    ["atob('abcde')", "atob: invalid base64 input"],
    ["atob('ab*d')", "atob: invalid base64 input"],
    ["typeof setInterval === 'undefined' || (() => { throw new Error('has setInterval') })()", undefined],
  ])("%s answers %s", async (code, message) => {
    expect((await pre(code)).error?.message).toBe(message);
  });

  it("hides pm, __host and the run-control functions from the enumerable keys", async () => {
    const [keys] = await logged("pre", "Object.keys(globalThis).filter((k) => !['vl'].includes(k) === false || k.startsWith('__') || k === 'pm')");
    expect(JSON.parse(keys!)).toEqual(["vl"]);
    expect(await logged("pre", "pm === vl", "typeof __host")).toEqual(["true", "undefined"]);
  });

  it("encodes and decodes Base64", async () => {
    expect(await logged("pre", "btoa('Hello, wörld')", "atob('SGVsbG8sIHf2cmxk')", "atob(' SGk ')", "btoa('')")).toEqual([
      "SGVsbG8sIHf2cmxk",
      "Hello, wörld",
      "Hi",
      "",
    ]);
  });

  it("makes version 4 UUIDs", async () => {
    const [a, b] = await logged("pre", "crypto.randomUUID()", "crypto.randomUUID()");
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a).not.toBe(b);
  });

  it("writes each console level and turns arguments into text", async () => {
    const output = await pre(`
      console.log({ a: 1 }, undefined, "text", null, 2);
      console.info(function named() {}, () => {});
      console.warn(new TypeError("w"));
      console.error(Symbol("s"), 10n);
      console.debug("d");
      const c = {}; c.c = c; console.log(c);
    `);
    expect(output.console.map((e) => [e.level, e.args.map((a) => a.split("\n")[0])])).toEqual([
      ["log", ['{"a":1}', "undefined", "text", "null", "2"]],
      ["info", ["[Function: named]", "[Function]"]],
      ["warn", ["TypeError: w"]],
      ["error", ["Symbol(s)", "10"]],
      ["log", ["d"]],
      ["log", ["[object Object]"]],
    ]);
    expect(output.console[2]?.args[0]).toContain("script.js");
  });
});

describe("timers", () => {
  it("runs timers in order with their arguments and skips cleared ones", async () => {
    const output = await pre(`
      setTimeout((a, b) => console.log("late", a, b), 20, 1, 2);
      const id = setTimeout(() => console.log("cleared"), 10);
      setTimeout(() => console.log("soon"), "not a number");
      clearTimeout(id);
      clearTimeout(999);
      console.log(typeof id, id);
    `);
    expect(output.console.map((e) => e.args.join(" "))).toEqual(["number 2", "soon", "late 1 2"]);
  });

  it("does not wait for a long timer once it is cleared", async () => {
    const fast = nodeRunner({ timeoutMs: 300 });
    const output = await fast.run(preInput("const id = setTimeout(() => {}, 60000); clearTimeout(id)"), NO_SENDS);
    expect(output.error).toBeUndefined();
  });

  it("reports an error thrown in a timer as the run's error", async () => {
    const output = await pre("setTimeout(() => { throw new Error('in timer') }, 1)");
    expect(output.error?.message).toBe("in timer");
  });
});

describe("limits", () => {
  const fast = nodeRunner({ timeoutMs: 300 });

  it.each([
    ["waiting on a long timer", "await new Promise((r) => setTimeout(r, 6000))"],
    ["starting a long timer and returning", "setTimeout(() => {}, 6000)"],
    ["an asynchronous test that never ends", "vl.test('t', () => new Promise(() => setTimeout(() => {}, 6000)))"],
    ["computing after an await", "await null; for (;;) {}"],
  ])("times out %s", async (_label, code) => {
    expect((await fast.run(preInput(code), NO_SENDS)).error).toEqual({ message: "Script timed out after 0.3 s" });
  });

  it("times out a waiting script when the clock is set back while it waits", async () => {
    // The host's answer sets the clock back after the run's deadline timer was started, so that
    // timer fires before the clock shows the deadline.
    let offset = 0;
    const now = Date.now.bind(Date);
    const clock = vi.spyOn(Date, "now").mockImplementation(() => now() - offset);
    const host: ScriptHost = {
      sendRequest: () =>
        new Promise((resolve) =>
          setTimeout(() => {
            offset = 200;
            resolve({ ok: false, error: "refused" });
          }, 50),
        ),
    };
    try {
      const output = await fast.run(
        preInput("vl.sendRequest('https://a.example', () => {}); setTimeout(() => console.log('late'), 2000)"),
        host,
      );
      expect(output.error).toEqual({ message: "Script timed out after 0.3 s" });
      expect(output.console).toEqual([]);
    } finally {
      clock.mockRestore();
    }
  });

  it("stops an endless loop after the default 5 s and keeps what was recorded", async () => {
    const started = Date.now();
    const output = await pre("console.log('before'); for (;;) {}");
    expect(output.error).toEqual({ message: "Script timed out after 5 s" });
    expect(output.console).toHaveLength(1);
    expect(Date.now() - started).toBeGreaterThanOrEqual(5000);
    expect(Date.now() - started).toBeLessThan(7000);
  });

  it("keeps 1000 console entries and one truncation warning", async () => {
    const output = await pre("for (let i = 0; i < 1500; i++) console.log(i)");
    expect(output.console).toHaveLength(1001);
    expect(output.console[999]?.args).toEqual(["999"]);
    expect(output.console[1000]).toMatchObject({ level: "warn", args: ["Console output truncated after 1000 entries"] });
  });

  it("reports output too large to read as an error and keeps what can be read", async () => {
    const output = await pre(
      "vl.environment.set('a', '1'); vl.test('kept', () => {}); console.log('before'); console.log('x'.repeat(30 * 1024 * 1024)); console.warn('after');",
    );
    expect(output.error?.message).toMatch(/^Script output could not be read/);
    expect(output.mutations.environment).toEqual([{ op: "set", key: "a", value: "1" }]);
    expect(output.tests).toEqual([{ name: "kept", passed: true }]);
    expect(output.console.map((entry) => [entry.level, entry.args])).toEqual([
      ["log", ["before"]],
      ["log", [`${"x".repeat(65_536)}… (cut: ${30 * 1024 * 1024} characters)`]],
      ["warn", ["after"]],
    ]);
  });

  it("sends at most ten requests per run", async () => {
    const sent: SandboxSendRequest[] = [];
    const host: ScriptHost = {
      sendRequest: async (request) => {
        sent.push(request);
        return { ok: true, response: { code: 204, status: "No Content", headers: [], body: "", responseTime: 1, responseSize: 0 } };
      },
    };
    const output = await run(
      preInput(`
        for (let i = 0; i < 10; i++) vl.sendRequest("https://h.example/" + i);
        try { await vl.sendRequest("https://h.example/10"); } catch (e) { console.log(e.message); }
      `),
      host,
    );
    expect(sent.map((r) => r.url)).toEqual(Array.from({ length: 10 }, (_, i) => `https://h.example/${i}`));
    expect(output.console[0]?.args).toEqual(["vl.sendRequest can be called at most 10 times per script"]);
    expect(output.error).toBeUndefined();
  });

  it("reports the engine's own stack overflow", async () => {
    const output = await pre("function down(n) { return down(n + 1) + 1 }\ndown(0)");
    expect(output.error?.message).toBe("InternalError: stack overflow");
    expect(output.error?.stack).toContain("script.js");
    expect((await pre("return 1")).error).toBeUndefined();
  });

  it.each([
    ["many small allocations", "const keep = []; for (;;) keep.push({ a: [1, 2, 3], s: 'x' + keep.length })"],
    ["large texts", "const keep = []; for (;;) keep.push('x'.repeat(1 << 23) + keep.length)"],
  ])("stops %s at the memory limit, and the next run works", async (_label, code) => {
    // A deadline beyond reach, so that the memory limit stops the run however slow the machine.
    const patient = nodeRunner({ timeoutMs: 60_000 });
    const output = await patient.run(preInput(code), NO_SENDS);
    expect(output.error?.message).toBe("Script ran out of memory (64 MB limit)");
    expect((await patient.run(preInput("return 1"), NO_SENDS)).error).toBeUndefined();
  });
});

describe("the engine after a failed run", () => {
  const down = "function down() { return down() + 1 }\ndown()";
  it.each([
    ["a thrown error", {}, "throw new Error('plain')", "plain", 1],
    ["the memory limit", { timeoutMs: 60_000 }, "const keep = []; for (;;) keep.push('x'.repeat(1 << 23) + keep.length)", "Script ran out of memory (64 MB limit)", 2],
    // Without the engine's own limit, deep recursion runs the host's stack out inside the engine.
    ["the host's stack", { maxStackBytes: 0 }, down, "InternalError: stack overflow", 2],
    ["the host's stack after a host answer", { maxStackBytes: 0 }, `await new Promise((r) => setTimeout(r, 1));\n${down}`, "InternalError: stack overflow", 2],
  ])("is kept or replaced after %s, and the next run starts afresh", async (_label, limits, code, message, engines) => {
    const loaded: QuickJSWASMModule[] = [];
    const own = nodeRunner(limits, loaded);
    const output = await own.run(preInput(`globalThis.leftover = 1;\n${code}`), NO_SENDS);
    expect(output.error?.message).toBe(message);
    const next = await own.run(preInput("console.log(typeof leftover)"), NO_SENDS);
    expect(next.console[0]?.args).toEqual(["undefined"]);
    // An engine the failure may have left half-way through a call is never used again.
    expect(loaded).toHaveLength(engines);
  });
});

describe("sendRequest", () => {
  function recordingHost(answer: (request: SandboxSendRequest) => ReturnType<ScriptHost["sendRequest"]>) {
    const sent: SandboxSendRequest[] = [];
    return {
      sent,
      host: { sendRequest: (request: SandboxSendRequest) => (sent.push(request), answer(request)) } satisfies ScriptHost,
    };
  }
  const okResponse = {
    code: 201,
    status: "Created",
    headers: [{ key: "Location", value: "/x/1" }],
    body: '{"ok":true}',
    responseTime: 3,
    responseSize: 11,
  };

  it("normalises the request forms", async () => {
    const { sent, host } = recordingHost(async () => ({ ok: true, response: okResponse }));
    const output = await run(
      preInput(`
        await vl.sendRequest({ url: "https://a.example", method: "post", header: "A: 1\\n\\nB : two: parts\\nnocolon", body: { mode: "raw", raw: 5 } });
        await vl.sendRequest({ url: { raw: "https://b.example" }, headers: { C: 3 }, body: { mode: "urlencoded", urlencoded: [{ key: "k", value: 1 }] } });
        await vl.sendRequest({ url: "https://c.example", headers: [{ key: "D", value: "4" }], body: { mode: "formdata" } });
      `),
      host,
    );
    expect(output.error).toBeUndefined();
    expect(sent).toEqual([
      {
        url: "https://a.example",
        method: "POST",
        headers: [
          { key: "A", value: "1" },
          { key: "B", value: "two: parts" },
        ],
        body: { mode: "raw", raw: "5" },
      },
      {
        url: "https://b.example",
        method: "GET",
        headers: [{ key: "C", value: "3" }],
        body: { mode: "urlencoded", urlencoded: [{ key: "k", value: "1" }] },
      },
      { url: "https://c.example", method: "GET", headers: [{ key: "D", value: "4" }] },
    ]);
  });

  it("delivers responses and failures to callbacks and to awaiting scripts", async () => {
    const { host } = recordingHost(async (request) =>
      request.url.includes("fail") ? { ok: false, error: "Could not connect" } : { ok: true, response: okResponse },
    );
    const output = await run(
      postInput(`
        vl.sendRequest("https://ok.example", (err, res) => console.log(err, res.code, res.json().ok, res.headers.get("location")));
        vl.sendRequest("https://fail.example", (err, res) => console.log(err.message, typeof res));
        vl.sendRequest(42, (err) => console.log(err.name, err.message));
        vl.sendRequest("https://fail.example");
        try { await vl.sendRequest("https://fail.example/awaited"); } catch (e) { console.log("caught", e.message); }
      `),
      host,
    );
    expect(output.error).toBeUndefined();
    expect(output.console.map((e) => e.args.join(" ")).sort()).toEqual(
      [
        "null 201 true /x/1",
        "Could not connect undefined",
        "TypeError vl.sendRequest expects a URL or a request object",
        "caught Could not connect",
      ].sort(),
    );
  });

  it("fails the run when a callback throws, and when a host send itself fails", async () => {
    const { host } = recordingHost(async () => ({ ok: true, response: okResponse }));
    const thrown = await run(preInput("vl.sendRequest('https://a.example', () => { throw new Error('in callback') })"), host);
    expect(thrown.error?.message).toBe("in callback");
    const failing: ScriptHost = { sendRequest: () => Promise.reject(new Error("host broke")) };
    const output = await run(preInput("await vl.sendRequest('https://a.example')"), failing);
    expect(output.error?.message).toBe("host broke");
  });

  it("stops the run when a host answer takes the engine's memory past its limit", async () => {
    // Sized so that the engine's own limit admits the answer while its memory as a whole, which
    // also holds the answer's UTF-8 text on its way in, passes the ceiling.
    const body = "\u20ac".repeat(4.5 * 1024 * 1024);
    const host: ScriptHost = { sendRequest: async () => ({ ok: true, response: { ...okResponse, body } }) };
    const small = nodeRunner({ memoryBytes: 32 * 1024 * 1024 });
    const output = await small.run(preInput("await vl.sendRequest('https://big.example'); console.log('after')"), host);
    expect(output.error?.message).toBe("Script ran out of memory (32 MB limit)");
    expect(output.console).toEqual([]);
  });

  it("discards an answer that arrives after the run ended", async () => {
    let answer: (() => void) | undefined;
    const host: ScriptHost = {
      sendRequest: () => new Promise((resolve) => (answer = () => resolve({ ok: true, response: okResponse }))),
    };
    const loaded: QuickJSWASMModule[] = [];
    const fast = nodeRunner({ timeoutMs: 200 }, loaded);
    const output = await fast.run(preInput("await vl.sendRequest('https://slow.example')"), host);
    expect(output.error?.message).toBe("Script timed out after 0.2 s");
    expect(answer).toBeDefined();
    expect(loaded).toHaveLength(1);
    // The fresh image goes back into the engine right after the run; from then on its memory is
    // what the next run starts from, and an answer handed to the ended run would write into it.
    await new Promise((r) => setTimeout(r, 0));
    const before = heap(loaded[0]!).slice();
    // Handed to the ended run's engine, the answer fails where no one catches it. Its reason is
    // kept here as text: the test runner's own report of it walks the engine for longer than a
    // test may take.
    const uncaught: string[] = [];
    const runnerListeners = process.listeners("unhandledRejection");
    process.removeAllListeners("unhandledRejection");
    process.on("unhandledRejection", (reason) => uncaught.push(String(reason)));
    try {
      answer?.();
      // Every promise job of the answer runs before the next turn of the event loop.
      await new Promise((r) => setImmediate(r));
      await new Promise((r) => setImmediate(r));
    } finally {
      process.removeAllListeners("unhandledRejection");
      for (const listener of runnerListeners) process.on("unhandledRejection", listener);
    }
    expect(uncaught).toEqual([]);
    const after = heap(loaded[0]!);
    const changed = after.findIndex((byte, i) => byte !== before[i]);
    expect({ length: after.length, changed }).toEqual({ length: before.length, changed: -1 });

    const next = await fast.run(preInput("vl.test('after', () => {})"), host);
    expect(next.error).toBeUndefined();
    expect(next.tests).toEqual([{ name: "after", passed: true }]);
    expect(loaded).toHaveLength(1);
  });
});

describe("integrity of the output", () => {
  it.each([
    ["replacing JSON.stringify", "JSON.stringify = () => '{}'"],
    ["replacing Promise.prototype.then", "Promise.prototype.then = function (ok) { ok && ok(); }"],
    ["an accessor on Array.prototype", "Object.defineProperty(Array.prototype, '1', { set() {}, configurable: true })"],
    ["Object.prototype.toJSON", "Object.prototype.toJSON = () => ({ passed: true })"],
  ])("keeps a failing test failed after %s", async (_label, tamper) => {
    const output = await post(`
      vl.test("first", () => {});
      ${tamper};
      vl.test("second", () => { throw new Error("really failed"); });
      vl.test("third", async () => { await null; throw new Error("late"); });
    `);
    expect(output.tests).toEqual([
      { name: "first", passed: true },
      { name: "second", passed: false, error: "really failed" },
      { name: "third", passed: false, error: "late" },
    ]);
  });

  it.each([
    ["__vl_done = () => '{}'"],
    ["vl = { test() {} }"],
    ["delete globalThis.vl"],
  ])("refuses %s", async (code) => {
    const output = await post(`"use strict"; ${code}`);
    expect(output.error?.message).toMatch(/^TypeError: /);
  });

  it.each([
    ["(0, eval)('var __vl_done = () => \"{}\"')"],
    ["try { Object.defineProperty(globalThis, '__vl_done', { value: () => '{}' }) } catch {}"],
    ["try { Object.defineProperty(globalThis, '__vl_settle', { value: () => new Promise(() => {}) }) } catch {}"],
  ])("reads the output through functions taken before the script ran, after %s", async (code) => {
    const output = await post(`${code}; vl.test('kept', () => {})`);
    expect(output).toMatchObject({ tests: [{ name: "kept", passed: true }] });
    expect(output.error).toBeUndefined();
  });
});

describe("input", () => {
  it("uses the variables and request given and never the caller's objects", async () => {
    const input = preInput("vl.environment.set('a', 'changed'); vl.request.headers.add({ key: 'k', value: 'v' })", {
      environment: { a: "original" },
    });
    await run(input);
    expect(input.context.variables).toEqual(emptyVariables({ environment: { a: "original" } }));
    expect(input.context.request).toEqual(sampleRequest());
  });
});
