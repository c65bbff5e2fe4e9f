// OAuth 2.0 in the real program: a code flow with PKCE started in the page opens the provider in
// the system browser, the provider sends the user back with a velloran://oauth2/callback link,
// a second launch hands that link to the running program, and the page exchanges the code for a
// token through the host's http_send; a forged link with another state, handed over before it,
// leaves the flow waiting. The provider is our test authorization server on loopback.
// The flow is started through the application's own routines (automation exposes them) until
// the request editor offers it on screen.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { once } from "node:events";
import { launchApp, makeHome, repoRoot, runProgram, waitFor } from "./support/app.mjs";
import { installRecordingBrowser } from "./support/recordingBrowser.mjs";

const home = makeHome();
const WORKSPACE = "0190a000-0000-7000-8000-0000000000e2";
const USER = "0190a000-0000-7000-8000-0000000000e3";
let provider;
let providerUrl;
let app;
let browser;

/** The test authorization server in a child process on a free loopback port. */
async function startProvider() {
  const dir = join(repoRoot, "service");
  const child = spawn(join(dir, "node_modules/.bin/tsx"), ["src/dev-oauth/main.ts"], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const url = await new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      output += d;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) resolve(match[1]);
    });
    child.stderr.on("data", (d) => (output += d));
    child.on("exit", (code) => reject(new Error(`The OAuth test server ended (${code}):\n${output}`)));
  });
  return { child, url };
}

const flow = () => app.driver.executeScript(`return window.__vlOAuth2.flow();`);

before(async () => {
  provider = await startProvider();
  providerUrl = provider.url;
  browser = installRecordingBrowser(home);
  app = await launchApp({ home });
  await waitFor(app.driver, () => app.driver.executeScript(`return typeof window.__vlOAuth2 === "object";`), { what: "the OAuth 2.0 routines" });
});

after(async () => {
  await app?.stop();
  provider?.child.kill();
  if (provider) await once(provider.child, "exit").catch(() => undefined);
  home.remove();
});

test("a code flow with PKCE completes through a velloran://oauth2/callback link handed over by a second launch", async () => {
  await app.driver.executeAsyncScript(
    `const [fields, ids, done] = arguments; window.__vlOAuth2.start(fields, ids).then(() => done(), (e) => done(String(e)));`,
    {
      grantType: "authorization_code_pkce",
      authUrl: `${providerUrl}/authorize`,
      accessTokenUrl: `${providerUrl}/token`,
      clientId: "velloran-public",
      callbackUrl: "velloran://oauth2/callback",
      scope: "read",
      tokenName: "E2E",
    },
    { workspaceId: WORKSPACE, userId: USER },
  );
  const waiting = await flow();
  assert.equal(waiting.status, "waiting", JSON.stringify(waiting.error));

  await waitFor(app.driver, async () => browser.pages().some((page) => page.includes("/authorize?")), {
    what: "the provider's page in the browser",
  });
  const page = browser.pages().at(-1);
  assert.equal(page, waiting.pending.authUrl);
  assert.equal(new URL(page).searchParams.get("code_challenge_method"), "S256");

  const approved = await fetch(page, { redirect: "manual" });
  const link = approved.headers.get("location");
  assert.match(link, /^velloran:\/\/oauth2\/callback\?code=/);

  // A link of the same form that any web page could open, with another state: ignored, the
  // flow waits on for its own.
  const forged = await runProgram(["velloran://oauth2/callback?code=forged&state=not-the-flows"], app.env);
  assert.equal(forged.code, 0, forged.stdout + forged.stderr);
  await new Promise((r) => setTimeout(r, 500));
  const still = await flow();
  assert.equal(still.status, "waiting", JSON.stringify(still.error));
  assert.equal(still.pending.state, waiting.pending.state);

  const second = await runProgram([link], app.env);
  assert.equal(second.code, 0, second.stdout + second.stderr);
  await waitFor(app.driver, async () => (await flow()).status !== "waiting" && (await flow()).status !== "exchanging", {
    what: "the token exchange",
    timeoutMs: 20000,
  });
  const finished = await flow();
  assert.equal(finished.status, "done", JSON.stringify(finished.error));
  assert.equal(finished.token.name, "E2E");
  assert.equal(finished.token.scope, "read");
  assert.equal(await app.driver.executeScript(`return window.__vlOAuth2.tokenCount(arguments[0]);`, WORKSPACE), 1);

  const seen = await (await fetch(`${providerUrl}/seen`)).json();
  const exchange = seen.find((r) => r.method === "POST" && r.path === "/token");
  assert.equal(exchange.form.grant_type, "authorization_code");
  assert.match(exchange.form.code_verifier, /^[A-Za-z0-9_-]{43}$/);

  // The same link again: no flow waits, so it is consumed and changes nothing.
  const again = await runProgram([link], app.env);
  assert.equal(again.code, 0);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal((await flow()).status, "done");
  assert.equal((await (await fetch(`${providerUrl}/seen`)).json()).length, seen.length);
});
