// The test OAuth 2.0 server as a page in the user's browser could reach it: under a rebound name,
// with a redirect URI of its own, or inside a frame.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import { CONFIDENTIAL_CLIENT, PUBLIC_CLIENT, type OAuthServer, startOAuthServer } from "../src/dev-oauth/server.js";

const REGISTERED = "http://localhost:9/cb";
let server: OAuthServer;
let port: number;
before(async () => {
  server = await startOAuthServer({ redirectUris: ["velloran://oauth2/callback", REGISTERED] });
  port = Number(new URL(server.url).port);
});
after(() => server.close());

/** A GET with exactly the given Host, which fetch would not send. */
function get(path: string, host = `127.0.0.1:${port}`) {
  return new Promise<{ status: number; headers: http.IncomingHttpHeaders; body: string }>((resolve, reject) => {
    const request = http.request({ host: "127.0.0.1", port, path, setHost: false, headers: { host } }, (response) => {
      let body = "";
      response.setEncoding("utf8");
      response.on("data", (chunk: string) => (body += chunk));
      response.on("end", () => resolve({ status: response.statusCode!, headers: response.headers, body }));
    });
    request.on("error", reject);
    request.end();
  });
}

const authorize = (redirectUri: string) =>
  `/authorize?${new URLSearchParams({ response_type: "code", client_id: CONFIDENTIAL_CLIENT.id, redirect_uri: redirectUri, state: "st" })}`;

describe("the test OAuth server", () => {
  it("answers only under a loopback name with its own port, so a rebound page cannot read what it saw", async () => {
    // A password grant puts a client secret and a password among what it saw.
    const form = new URLSearchParams({ grant_type: "password", username: "ada", password: "analytical engine", client_id: PUBLIC_CLIENT.id });
    await fetch(`${server.url}/token`, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded" }, body: form });
    const cases: [string, number][] = [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`[::1]:${port}`, 200],
      [`rebind.attacker.example:${port}`, 403],
      ["localhost", 403],
      [`localhost:${port + 1}`, 403],
    ];
    for (const [host, status] of cases) {
      const answer = await get("/seen", host);
      assert.equal(answer.status, status, host);
      assert.equal(answer.body.includes("analytical engine"), status === 200, host);
    }
    // Not even recorded.
    assert.equal((await get(authorize(REGISTERED), `rebind.attacker.example:${port}`)).status, 403);
    assert.equal(server.seen.filter((r) => r.path.startsWith("/authorize")).length, 0);
  });

  it("sends the user back only to a redirect URI it was given, whole", async () => {
    const cases: [string, number][] = [
      [REGISTERED, 302],
      ["velloran://oauth2/callback", 302],
      ["https://attacker.example/cb", 400],
      [`${REGISTERED}/more`, 400],
      [`${REGISTERED}?next=https://attacker.example`, 400],
      ["http://LOCALHOST:9/cb", 400],
    ];
    for (const [redirectUri, status] of cases) {
      const answer = await get(authorize(redirectUri));
      assert.equal(answer.status, status, redirectUri);
      if (status === 302) assert.match(answer.headers.location!, new RegExp(`^${redirectUri.replace(/[/.?]/g, "\\$&")}\\?code=`));
      else assert.deepEqual([answer.headers.location, answer.body], [undefined, "This redirect_uri is not registered."], redirectUri);
    }
  });

  it("cannot be shown in another site's frame", async () => {
    for (const path of [authorize(REGISTERED), authorize("https://attacker.example/cb"), "/seen"]) {
      const answer = await get(path);
      assert.equal(answer.headers["x-frame-options"], "DENY", path);
      assert.equal(answer.headers["content-security-policy"], "frame-ancestors 'none'", path);
    }
  });

  it("has only the program's callback link as redirect URI when it is given none", async () => {
    const plain = await startOAuthServer();
    try {
      const back = (uri: string) => fetch(`${plain.url}${authorize(uri)}`, { redirect: "manual" }).then((r) => r.status);
      assert.deepEqual([await back("velloran://oauth2/callback"), await back(REGISTERED)], [302, 400]);
    } finally {
      await plain.close();
    }
  });
});
