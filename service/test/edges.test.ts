// What a page on another site can make a browser send to the service on loopback, and bodies that
// cost more than the route has a use for.
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import { APP_ORIGIN } from "../src/server.js";
import { TestService, b64, envelope, uuidv7 } from "./helpers.js";

const TEST_ORIGIN = "http://localhost:5173";
let svc: TestService;
let port: number;
before(async () => {
  svc = await TestService.start({ allowedOrigins: [APP_ORIGIN, TEST_ORIGIN] });
  port = svc.service.port;
});
after(() => svc.close());

interface Sent {
  method?: string;
  path: string;
  host?: string;
  headers?: Record<string, string>;
  body?: string;
}

/** A request with exactly the given Host and headers, which fetch would not send. */
function send({ method = "GET", path, host = `127.0.0.1:${port}`, headers = {}, body }: Sent) {
  return new Promise<{ status: number; body: any }>((resolve, reject) => { // eslint-disable-line @typescript-eslint/no-explicit-any
    const request = http.request({ host: "127.0.0.1", port, method, path, setHost: false, headers: { host, ...headers } }, (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (chunk: string) => (text += chunk));
      response.on("end", () => resolve({ status: response.statusCode!, body: text ? JSON.parse(text) : undefined }));
    });
    request.on("error", reject);
    request.end(body);
  });
}

/**
 * Announces a body of `bytes` and sends only its first byte: the answer has to come before the
 * body, or not at all.
 */
function announce(method: string, path: string, bytes: number, token?: string) {
  return new Promise<number | string>((resolve) => {
    const headers: Record<string, string> = { "content-type": "application/json", "content-length": String(bytes) };
    if (token) headers.authorization = `Bearer ${token}`;
    if (path.startsWith("/dev/")) Object.assign(headers, svc.devHeaders);
    const request = http.request({ host: "127.0.0.1", port, method, path, headers }, (response) => {
      clearTimeout(timer);
      resolve(response.statusCode!);
      request.destroy();
    });
    const timer = setTimeout(() => {
      request.destroy();
      resolve("no answer while the body was still to come");
    }, 5000);
    request.on("error", () => undefined);
    request.write("{");
  });
}

const signupBody = () => {
  const name = `x${randomBytes(4).toString("hex")}`;
  return { email: `${name}@example.test`, password: "abcdefg1", username: name, firstName: "X" };
};

describe("requests from elsewhere", () => {
  it("answers only under a loopback name with the service's own port", async () => {
    const cases: [string, number][] = [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`LocalHost:${port}`, 200],
      [`[::1]:${port}`, 200],
      [`rebind.attacker.example:${port}`, 403],
      ["rebind.attacker.example", 403],
      [`localhost.attacker.example:${port}`, 403],
      [`127.0.0.1.nip.example:${port}`, 403],
      ["localhost", 403],
      [`localhost:${port + 1}`, 403],
      [`localhost:${port}@attacker.example`, 403],
    ];
    for (const [host, status] of cases) {
      const answer = await send({ path: "/dev/mailbox", host, headers: svc.devHeaders });
      assert.equal(answer.status, status, host);
      if (status === 403) assert.equal(answer.body.error.code, "FORBIDDEN", host);
    }
  });

  it("answers pages of the program, of the service itself and of an allowed test origin only", async () => {
    const cases: [string | undefined, number][] = [
      [undefined, 200],
      [APP_ORIGIN, 200],
      [TEST_ORIGIN, 200],
      [`http://127.0.0.1:${port}`, 200],
      [`http://localhost:${port}`, 200],
      ["https://attacker.example", 403],
      ["null", 403],
      [`http://localhost:${port + 1}`, 403],
      [`https://localhost:${port}`, 403],
      ["app://localhost.attacker.example", 403],
    ];
    for (const [origin, status] of cases) {
      const answer = await send({ path: "/dev/mailbox", headers: { ...svc.devHeaders, ...(origin === undefined ? {} : { origin }) } });
      assert.equal(answer.status, status, origin ?? "no Origin");
    }
  });

  it("takes JSON bodies only, and the approval page's form from that page only", async () => {
    const json = JSON.stringify(signupBody());
    const form = new URLSearchParams(signupBody()).toString();
    const attacker = { origin: "https://attacker.example" };
    const challenge = createHash("sha256").update(randomBytes(32)).digest("base64url");
    const approval = new URLSearchParams({ client: "desktop", codeChallenge: challenge, state: "s".repeat(16), redirectUri: "velloran://auth/callback" }).toString();
    const cases: [string, Sent, number][] = [
      ["JSON", { path: "/v1/auth/signup", headers: { "content-type": "application/json" }, body: json }, 200],
      ["a form", { path: "/v1/auth/signup", headers: { "content-type": "application/x-www-form-urlencoded" }, body: form }, 415],
      ["JSON sent as plain text", { path: "/v1/auth/signup", headers: { "content-type": "text/plain" }, body: JSON.stringify(signupBody()) }, 415],
      ["a multipart form", { path: "/v1/auth/signup", headers: { "content-type": "multipart/form-data; boundary=x" }, body: "--x--" }, 415],
      ["JSON from another site", { path: "/v1/auth/signup", headers: { "content-type": "application/json", ...attacker }, body: JSON.stringify(signupBody()) }, 403],
      ["an empty form to the wipe", { path: "/dev/reset", headers: { "content-type": "application/x-www-form-urlencoded", ...svc.devHeaders }, body: "" }, 415],
      ["the wipe from another site", { path: "/dev/reset", headers: { ...attacker, ...svc.devHeaders } }, 403],
      ["the approval form from its page", { path: "/auth/login", headers: { "content-type": "application/x-www-form-urlencoded", origin: `http://localhost:${port}` }, body: approval }, 303],
      ["the approval form from another site", { path: "/auth/login", headers: { "content-type": "application/x-www-form-urlencoded", ...attacker }, body: approval }, 403],
    ];
    for (const [name, request, status] of cases) {
      const answer = await send({ method: "POST", ...request });
      assert.equal(answer.status, status, name);
    }
    // Only the JSON sign-up made an account, and nothing was wiped.
    const mail = (await svc.call("GET", "/dev/mailbox")).body.messages.map((m: { to: string }) => m.to);
    assert.deepEqual(mail, [JSON.parse(json).email]);
  });
});

describe("the service's pages", () => {
  it("cannot be shown in another site's frame", async () => {
    const challenge = createHash("sha256").update(randomBytes(32)).digest("base64url");
    const query = { client: "desktop", state: "s".repeat(16) };
    const login = new URLSearchParams({ ...query, code_challenge: challenge, redirect_uri: "velloran://auth/callback" });
    const start = new URLSearchParams({ ...query, codeChallenge: challenge, redirectUri: "velloran://auth/callback" });
    for (const path of [`/auth/login?${login}`, `/v1/auth/oauth/github/start?${start}`, `/auth/passkeys/new?handoff=${"h".repeat(16)}`]) {
      const answer = await fetch(svc.service.url + path);
      assert.equal(answer.status, 200, path);
      assert.match(answer.headers.get("content-type")!, /^text\/html/, path);
      assert.equal(answer.headers.get("x-frame-options"), "DENY", path);
      assert.equal(answer.headers.get("content-security-policy"), "frame-ancestors 'none'", path);
    }
  });
});

describe("body sizes", () => {
  it("answers a body past its route's bound, or one without a sign-in, before reading it", async () => {
    const user = await svc.user("sizes");
    const ws = (await svc.call("POST", "/dev/workspaces", { ownerEmail: user.email })).body.workspaceId;
    const MB = 1024 * 1024;
    const cases: [string, string, string, number, string | undefined, number][] = [
      ["a sign-in", "POST", "/v1/auth/login", 100 * MB, undefined, 413],
      ["a sign-up", "POST", "/v1/auth/signup", 1 * MB, undefined, 413],
      ["a development hook", "POST", "/dev/users", 1 * MB, undefined, 413],
      ["a profile change", "PATCH", "/v1/me", 1 * MB, user.token, 413],
      ["a rename", "PATCH", `/v1/workspaces/${ws}`, 8 * MB, user.token, 413],
      ["a rename without a sign-in", "PATCH", `/v1/workspaces/${ws}`, 3 * MB, undefined, 401],
      ["a batch without a sign-in", "POST", `/v1/workspaces/${ws}/items/batch`, 300 * MB, undefined, 401],
      ["a batch past the batch bound", "POST", `/v1/workspaces/${ws}/items/batch`, 400 * MB, user.token, 413],
    ];
    for (const [name, method, path, bytes, token, status] of cases) {
      assert.equal(await announce(method, path, bytes, token), status, name);
    }
  });

  it("keeps a workspace name within the bound of the records that carry it", async () => {
    const user = await svc.user("names");
    const id = (await svc.call("POST", "/dev/workspaces", { ownerEmail: user.email })).body.workspaceId;
    const name = (data: string) => ({ v: 1, kv: 1, nonce: b64(24), data });
    const atCap = "A".repeat(2_800_000);
    const overCap = "A".repeat(2_800_004);
    const renamed = await svc.call("PATCH", `/v1/workspaces/${id}`, { name: name(atCap) }, user.token);
    assert.equal(renamed.status, 200);
    const tooLong = await svc.call("PATCH", `/v1/workspaces/${id}`, { name: name(overCap) }, user.token);
    assert.deepEqual([tooLong.status, tooLong.body.error.code], [400, "VALIDATION_ERROR"]);
    const created = await svc.call("POST", "/v1/workspaces", { id: uuidv7(), name: name(overCap), keyGrant: { keyVersion: 1, sealedKey: b64(80) } }, user.token);
    assert.equal(created.status, 400);
    const listed = await svc.call("GET", "/v1/workspaces", undefined, user.token);
    assert.deepEqual(
      listed.body.workspaces.map((w: { name: { data: string } }) => w.name.data.length),
      [atCap.length],
    );
    assert.equal((await svc.call("PATCH", `/v1/workspaces/${id}`, { name: envelope() }, user.token)).status, 200);
  });
});
