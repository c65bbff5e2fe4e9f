import { describe, expect, it } from "vitest";
import type { HttpHeader, HttpRequestSpec, HttpResponse, HttpSendResult } from "../shared/http";
import { parsePayload } from "../shared/records/payloadSchemas";
import type { VariableRow } from "../shared/records/rows";
import { buildRequestSpec } from "./requestSpec";
import type { ScriptInput, ScriptOutput, ScriptRunner, VariableOp } from "./scriptRun";
import { runSendPipeline, type ScriptChain, type SendPipelineInput } from "./sendPipeline";

// A fake runner: each script's code names a behaviour in this table.
type Behaviour = (input: ScriptInput) => Omit<Partial<ScriptOutput>, "mutations"> & { mutations?: Partial<ScriptOutput["mutations"]> };

function fakeRunner(behaviours: Record<string, Behaviour>) {
  const inputs: ScriptInput[] = [];
  const runner: ScriptRunner = {
    run: async (input) => {
      inputs.push(structuredClone(input));
      const out = behaviours[input.code]?.(input) ?? {};
      return {
        tests: out.tests ?? [],
        console: out.console ?? [],
        ...(out.error ? { error: out.error } : {}),
        mutations: { environment: [], collection: [], globals: [], local: [], ...out.mutations },
      };
    },
  };
  return { runner, inputs };
}

function response(status: number, headers: HttpHeader[] = [], body = ""): HttpSendResult {
  const r: HttpResponse = {
    status,
    statusText: "",
    httpVersion: "HTTP/1.1",
    headers,
    body: [new TextEncoder().encode(body)],
    bodySize: Buffer.byteLength(body),
    headersSize: 0,
    timings: { totalMs: 12.5, ttfbMs: 3 },
    finalUrl: "",
  };
  return { ok: true, response: r };
}

const set = (key: string, value: string): VariableOp => ({ op: "set", key, value });
const script = (name: string, code: string) => ({ itemId: `id-${name}`, name, code });
const envRow = (key: string, value: string, enabled = true): VariableRow => ({
  id: key + value, key, value, description: "", enabled, secret: false,
});

function pipeline(
  fields: Record<string, unknown>,
  { scripts = { pre: [], post: [] }, behaviours = {}, replies = [response(200)], environment = [] as VariableRow[] }: {
    scripts?: ScriptChain;
    behaviours?: Record<string, Behaviour>;
    replies?: HttpSendResult[];
    environment?: VariableRow[];
  } = {},
) {
  const { runner, inputs } = fakeRunner(behaviours);
  const sent: HttpRequestSpec[] = [];
  const input: SendPipelineInput = {
    request: parsePayload("request", { url: "http://h/x", ...fields }),
    requestId: "item-1",
    scripts,
    variables: { environment, collection: [], globals: [] },
    runner,
    sandboxSend: async () => ({ ok: false, error: "not here" }),
    buildSpec: (payload, variables) => buildRequestSpec(payload, { requestId: "send-1", appVersion: "1.0.0", variables }),
    send: async (spec) => {
      sent.push(spec);
      return replies[Math.min(sent.length - 1, replies.length - 1)]!;
    },
  };
  return { run: () => runSendPipeline(input), sent, inputs };
}

describe("scripts and variables", () => {
  it("runs no blank script and sends with the stored variables", async () => {
    const p = pipeline(
      { url: "http://h/{{v}}" },
      { scripts: { pre: [script("c", "  \n")], post: [script("r", "")] }, environment: [envRow("v", "off", false), envRow("v", "on")] },
    );
    const result = await p.run();
    expect(p.inputs).toEqual([]);
    expect(p.sent[0]?.url).toBe("http://h/on");
    expect(result.outcome.kind).toBe("sent");
  });

  it("shares variables through the run: scripts in order, then the request, then the post scripts", async () => {
    const p = pipeline(
      { url: "http://h/{{token}}/{{v}}" },
      {
        scripts: { pre: [script("collection", "setEnv"), script("request", "setLocal")], post: [script("request", "readAll")] },
        environment: [envRow("v", "env")],
        behaviours: {
          setEnv: () => ({ mutations: { environment: [set("token", "t1"), { op: "unset", key: "gone" }] } }),
          setLocal: (input) => ({ mutations: { local: [set("v", `local-${input.context.variables.environment.token}`)] } }),
        },
      },
    );
    const result = await p.run();
    expect(p.sent[0]?.url).toBe("http://h/t1/local-t1");
    expect(p.inputs[2]?.context.variables).toEqual({
      environment: { v: "env", token: "t1" },
      collection: {},
      globals: {},
      local: { v: "local-t1" },
    });
    expect(result.variableOps).toEqual({ environment: [set("token", "t1"), { op: "unset", key: "gone" }], collection: [], globals: [] });
  });

  it("stops at a failing pre-request script, keeping its changes and sending nothing", async () => {
    const p = pipeline(
      {},
      {
        scripts: { pre: [script("c", "fail"), script("r", "never")], post: [script("r", "never")] },
        behaviours: {
          fail: () => ({ mutations: { environment: [set("a", "1")] }, tests: [{ name: "t", passed: true }], error: { message: "boom" } }),
        },
      },
    );
    const result = await p.run();
    expect(result.outcome).toEqual({ kind: "pre-error", message: "boom", script: { phase: "pre", itemId: "id-c", name: "c" } });
    expect(result.variableOps.environment).toEqual([set("a", "1")]);
    expect(result.tests).toEqual([{ name: "t", passed: true, script: { phase: "pre", itemId: "id-c", name: "c" } }]);
    expect(p.sent).toEqual([]);
    expect(p.inputs).toHaveLength(1);
  });

  it("sends what a pre-request script changed and keeps form-data rows", async () => {
    const formdata = [{ id: "f1", key: "file", kind: "file", filePath: "/a.txt" }];
    const p = pipeline(
      { method: "POST", url: "http://h/old?a=1", params: [{ id: "p1", key: "a", value: "1" }], body: { mode: "formdata", formdata } },
      {
        scripts: { pre: [script("r", "change")], post: [] },
        behaviours: {
          change: (input) => ({
            mutations: {
              request: {
                ...input.context.request,
                method: "PUT",
                url: "http://h/new?b=2&c",
                headers: [{ key: "X-Added", value: "1" }],
                body: { ...input.context.request.body, formdata: [] },
              },
            },
          }),
        },
      },
    );
    const result = await p.run();
    expect(p.sent[0]).toMatchObject({ method: "PUT", url: "http://h/new?b=2&c" });
    expect(p.sent[0]?.headers[0]).toEqual({ name: "X-Added", value: "1" });
    expect(result.request.params.map((r) => [r.id, r.key, r.value])).toEqual([["p1", "b", "2"], [expect.any(String), "c", ""]]);
    expect(result.request.body.formdata).toEqual(parsePayload("request", { body: { formdata } }).body.formdata);
  });

  it.each(["TRACE", "CONNECT", "get"])("refuses a method %s set by a script as a pre-request error", async (method) => {
    const p = pipeline(
      {},
      {
        scripts: { pre: [script("r", "method")], post: [] },
        behaviours: { method: (input) => ({ mutations: { request: { ...input.context.request, method } } }) },
      },
    );
    const result = await p.run();
    expect(result.outcome).toMatchObject({ kind: "pre-error", message: expect.stringContaining(`“${method}”`) });
    expect(result.request.method).toBe("GET");
    expect(p.sent).toEqual([]);
  });

  it("reports a build failure", async () => {
    const result = await pipeline({ url: " " }).run();
    expect(result.outcome).toEqual({ kind: "build-error", message: "URL is empty" });
  });

  it("passes a rejected script run on to the caller", async () => {
    const sent: HttpRequestSpec[] = [];
    await expect(
      runSendPipeline({
        request: parsePayload("request", { url: "http://h" }),
        requestId: "",
        scripts: { pre: [script("r", "x")], post: [] },
        variables: { environment: [], collection: [], globals: [] },
        runner: { run: () => Promise.reject(new Error("engine broke")) },
        sandboxSend: async () => ({ ok: false, error: "" }),
        buildSpec: () => ({ ok: false, error: "invalid_url", message: "" }),
        send: async (spec) => (sent.push(spec), response(200)),
      }),
    ).rejects.toThrow("engine broke");
    expect(sent).toEqual([]);
  });
});

describe("post-response scripts", () => {
  const post = { pre: [], post: [script("c", "failFirst"), script("r", "record")] };
  const behaviours: Record<string, Behaviour> = {
    failFirst: () => ({ error: { message: "first" } }),
    record: () => ({ error: { message: "second" }, console: [{ level: "log", args: ["x"], ts: 1 }] }),
  };

  it("all run on a 500, the first error recorded, seeing the response and the sent request", async () => {
    const p = pipeline(
      { headers: [{ id: "h", key: "X-Mine", value: "1" }] },
      { scripts: post, behaviours, replies: [response(500, [{ name: "content-type", value: "text/plain" }], "oops")] },
    );
    const result = await p.run();
    expect(p.inputs.map((i) => i.phase)).toEqual(["post", "post"]);
    expect(result.postError).toEqual({ message: "first", script: { phase: "post", itemId: "id-c", name: "c" } });
    expect(result.console).toHaveLength(1);
    expect(p.inputs[0]?.context.response).toEqual({
      code: 500, status: "", headers: [{ key: "content-type", value: "text/plain" }], body: "oops", responseTime: 13, responseSize: 4,
    });
    expect(p.inputs[0]?.context.request.headers.map((h) => h.key)).toEqual(["X-Mine", "User-Agent", "Accept", "Accept-Encoding"]);
  });

  it("do not run after a transport error", async () => {
    const p = pipeline({}, { scripts: post, behaviours, replies: [{ ok: false, error: { kind: "dns", message: "no such host" } }] });
    const result = await p.run();
    expect(result.outcome).toMatchObject({ kind: "sent", result: { ok: false } });
    expect(p.inputs).toEqual([]);
  });
});

describe("Digest retry", () => {
  const digest = { type: "digest", username: "Mufasa", password: "Circle of Life" };
  const challenge = (value: string) => response(401, [{ name: "WWW-Authenticate", value }]);

  it("answers one challenge and shows the Authorization header to post scripts", async () => {
    const p = pipeline(
      { url: "http://h/dir/index.html?x=1", auth: digest },
      {
        scripts: { pre: [], post: [script("r", "look")] },
        replies: [
          response(401, [
            { name: "www-authenticate", value: 'Basic realm="b"' },
            { name: "WWW-Authenticate", value: 'Digest realm="r", nonce="n-retry", qop="auth"' },
          ]),
          response(200),
        ],
      },
    );
    const result = await p.run();
    expect(p.sent).toHaveLength(2);
    const auth = p.sent[1]!.headers.at(-1)!;
    expect(auth.name).toBe("Authorization");
    expect(auth.value).toMatch(/^Digest username="Mufasa", realm="r", nonce="n-retry", uri="\/dir\/index.html\?x=1", algorithm=MD5, /);
    expect(p.sent[1]!.requestId).toBe(p.sent[0]!.requestId);
    expect(result.outcome).toMatchObject({ kind: "sent", spec: p.sent[1], firstAttempt: { spec: p.sent[0], result: { ok: true } } });
    expect(p.inputs[0]?.context.request.headers.at(-1)).toEqual({ key: "Authorization", value: auth.value });
  });

  it.each([
    ["a Basic challenge only", 'Basic realm="x"'],
    ["a Digest challenge offering only auth-int", 'Digest realm="r", nonce="n", qop="auth-int"'],
  ])("does not retry %s", async (_, value) => {
    const p = pipeline({ auth: digest }, { replies: [challenge(value)] });
    const result = await p.run();
    expect(p.sent).toHaveLength(1);
    expect(result.outcome).not.toHaveProperty("firstAttempt");
  });

  it("retries only once when the answer gets another 401", async () => {
    const p = pipeline({ auth: digest }, { replies: [challenge('Digest realm="r", nonce="n"')] });
    const result = await p.run();
    expect(p.sent).toHaveLength(2);
    expect(result.outcome).toMatchObject({ kind: "sent", result: { ok: true, response: { status: 401 } }, firstAttempt: {} });
  });

  it("does not retry without Digest authorization", async () => {
    const p = pipeline({}, { replies: [challenge('Digest realm="r", nonce="n"')] });
    await p.run();
    expect(p.sent).toHaveLength(1);
  });
});
