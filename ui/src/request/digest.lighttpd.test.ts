import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { HttpRequestSpec, HttpSendResult } from "../shared/http";
import { parsePayload } from "../shared/records/payloadSchemas";
import { buildRequestSpec } from "./requestSpec";
import { decodeResponseBody } from "./responseBody";
import { harnessNote, harnessSend, haveHarness } from "./hostHarness.testkit";
import { runSendPipeline } from "./sendPipeline";

// The whole Digest path against a server we did not write: lighttpd with mod_auth, started here
// on a free loopback port. The main case sends through the host's own transport, the
// `velloran-http` harness (one HttpRequestSpec as JSON on stdin, the HttpSendResult on stdout),
// so the uri the interface signs is checked against the request target the host really sends.

const LIGHTTPD = "/usr/sbin/lighttpd";
const haveLighttpd = existsSync(LIGHTTPD);

type Send = (spec: HttpRequestSpec) => Promise<HttpSendResult>;

/** Node's client as a stand-in transport, for the bodiless GETs of this test only. */
function nodeSend(spec: HttpRequestSpec): Promise<HttpSendResult> {
  return new Promise((resolve) => {
    const request = http.request(spec.url, {
      method: spec.method,
      headers: Object.fromEntries(spec.headers.filter((h) => h.name !== "Accept-Encoding").map((h) => [h.name, h.value])),
    });
    request.on("response", (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (chunk: Buffer) => chunks.push(chunk));
      res.on("end", () => {
        const body = Buffer.concat(chunks);
        const headers = Object.entries(res.headers).flatMap(([name, value]) =>
          (Array.isArray(value) ? value : [value ?? ""]).map((v) => ({ name, value: v })),
        );
        resolve({
          ok: true,
          response: {
            status: res.statusCode ?? 0,
            statusText: res.statusMessage ?? "",
            httpVersion: `HTTP/${res.httpVersion}`,
            headers,
            body: [Uint8Array.from(body)],
            bodySize: body.length,
            headersSize: 0,
            timings: { totalMs: 0 },
            finalUrl: spec.url,
          },
        });
      });
    });
    request.on("error", (error) => resolve({ ok: false, error: { kind: "other", message: error.message } }));
    request.end();
  });
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port: number, server: ChildProcess): Promise<void> {
  for (let attempt = 0; attempt < 100; attempt++) {
    if (server.exitCode !== null) throw new Error(`lighttpd exited with ${server.exitCode}`);
    const open = await new Promise<boolean>((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => (socket.destroy(), resolve(true)));
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("lighttpd did not start listening");
}

describe.skipIf(!haveLighttpd)("Digest against lighttpd", () => {
  let dir = "";
  let server: ChildProcess | undefined;
  let base = "";

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "vl-digest-"));
    for (const area of ["md5", "sha256"]) {
      mkdirSync(join(dir, "root", area), { recursive: true });
      writeFileSync(join(dir, "root", area, "a b.txt"), `secret ${area}\n`);
    }
    writeFileSync(join(dir, "users"), "Mufasa:Circle of Life\n");
    const port = await freePort();
    writeFileSync(
      join(dir, "lighttpd.conf"),
      [
        `server.document-root = "${dir}/root"`,
        `server.bind = "127.0.0.1"`,
        `server.port = ${port}`,
        `server.modules = ("mod_auth", "mod_authn_file")`,
        `mimetype.assign = (".txt" => "text/plain; charset=utf-8")`,
        `auth.backend = "plain"`,
        `auth.backend.plain.userfile = "${dir}/users"`,
        `auth.require = (`,
        `  "/md5/" => ("method" => "digest", "realm" => "Velloran test, area 51", "require" => "valid-user", "algorithm" => "MD5"),`,
        `  "/sha256/" => ("method" => "digest", "realm" => "velloran", "require" => "valid-user", "algorithm" => "SHA-256"),`,
        `)`,
      ].join("\n"),
    );
    server = spawn(LIGHTTPD, ["-D", "-f", join(dir, "lighttpd.conf")], { stdio: "ignore" });
    await waitForPort(port, server);
    base = `http://127.0.0.1:${port}`;
  });

  afterAll(() => {
    server?.kill();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  async function send(transport: Send, path: string, password = "Circle of Life") {
    const request = parsePayload("request", {
      url: `${base}${path}`,
      auth: { type: "digest", username: "Mufasa", password },
    });
    return runSendPipeline({
      request,
      requestId: "",
      scripts: { pre: [], post: [] },
      variables: { environment: [], collection: [], globals: [] },
      runner: { run: () => Promise.reject(new Error("no scripts in this test")) },
      sandboxSend: async () => ({ ok: false, error: "not offered" }),
      buildSpec: (payload, variables) => buildRequestSpec(payload, { requestId: "digest-1", appVersion: "0.0.0", variables }),
      send: transport,
    });
  }

  const statusOf = (result: HttpSendResult | undefined) => (result?.ok ? result.response.status : result?.error.message);

  describe.each<[string, Send, boolean]>([
    [`over the host's velloran-http harness${harnessNote}`, harnessSend, haveHarness],
    ["over Node's HTTP client (the Digest answer alone)", nodeSend, true],
  ])("%s", (_, transport, available) => {
    it.skipIf(!available).each([
      ["MD5, with a query and a realm holding a comma", "/md5/a b.txt?x=1&y=%7Bz%7D", "secret md5\n"],
      ["SHA-256", "/sha256/a b.txt", "secret sha256\n"],
    ])("answers the 401 of %s once and gets 200", async (_name, path, body) => {
      const { outcome } = await send(transport, path);
      if (outcome.kind !== "sent") throw new Error(`not sent: ${JSON.stringify(outcome)}`);
      expect(statusOf(outcome.firstAttempt?.result)).toBe(401);
      expect(statusOf(outcome.result)).toBe(200);
      if (!outcome.result.ok) return;
      expect(decodeResponseBody(outcome.result.response.body, outcome.result.response.headers)).toMatchObject({
        kind: "text",
        text: body,
      });
    });

    it.skipIf(!available)("retries a wrong password only once", async () => {
      const { outcome } = await send(transport, "/md5/a b.txt", "wrong");
      if (outcome.kind !== "sent") throw new Error(`not sent: ${JSON.stringify(outcome)}`);
      expect(statusOf(outcome.firstAttempt?.result)).toBe(401);
      expect(statusOf(outcome.result)).toBe(401);
    });
  });
});
