// The desktop bridge the interface is built on, run in the real program: sends, the credential
// store and the local database reached through it, not through calls of the test's own.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { launchApp, sendSpec, waitFor } from "./support/app.mjs";

let app;
let server;
/** Requests the loopback server has seen, and the responses it holds back. */
const seen = [];
const held = new Map();

before(async () => {
  server = createServer(async (req, res) => {
    let body = "";
    for await (const chunk of req) body += chunk;
    seen.push({ method: req.method, url: req.url, type: req.headers["content-type"], marker: req.headers["x-marker"], body });
    if (req.url.startsWith("/hold")) return void held.set(req.url, res);
    res.setHeader("Content-Type", "text/plain; charset=utf-8");
    res.setHeader("X-Echo", req.headers["x-marker"] ?? "");
    res.end(`got ${body}`);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  app = await launchApp({ keyring: true });
  await waitFor(app.driver, () => app.driver.executeScript("return window.__vlBridge !== undefined"), {
    what: "the bridge exposed to automation",
  });
});

after(async () => {
  for (const res of held.values()) res.destroy();
  await app?.stop();
  server?.close();
});

/**
 * Runs `body` in the page with `bridge` bound to the page's bridge and `args` to the arguments
 * given; answers its value, or fails with the page's error.
 */
async function inPage(body, ...args) {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const bridge = window.__vlBridge;
     Promise.resolve()
       .then(() => (async (bridge, args) => { ${body} })(bridge, args))
       .then((value) => done({ ok: true, value: value === undefined ? null : value }))
       .catch((error) => done({ ok: false, error: String(error && error.message || error) }));`,
    ...args,
  );
  if (!answer.ok) throw new Error(`In the page: ${answer.error}`);
  return answer.value;
}

test("http.send answers a loopback server's response and a refused URL, and http.cancel ends a send", async () => {
  const base = `http://127.0.0.1:${server.address().port}`;
  // The body comes as parts of bytes, read here as one text to cross WebDriver.
  const sent = await inPage(
    `const r = await bridge.http.send(args[0]);
     if (!r.ok) return r;
     const utf8 = new TextDecoder();
     const body = r.response.body.map((part) => utf8.decode(part, { stream: true })).join("") + utf8.decode();
     return { ...r, response: { ...r.response, body } };`,
    sendSpec(`${base}/echo?x=1`, {
      method: "POST",
      headers: [{ name: "X-Marker", value: "bridge" }],
      body: { kind: "text", text: "caf\u00e9 \u{1F511}" },
    }),
  );
  assert.equal(sent.ok, true, JSON.stringify(sent));
  assert.equal(sent.response.status, 200);
  assert.equal(sent.response.headers.find((h) => h.name.toLowerCase() === "x-echo")?.value, "bridge");
  assert.equal(sent.response.body, "got caf\u00e9 \u{1F511}");
  const { type: _type, ...received } = seen.at(-1);
  assert.deepEqual(received, { method: "POST", url: "/echo?x=1", marker: "bridge", body: "caf\u00e9 \u{1F511}" });

  const refused = await inPage("return bridge.http.send(args[0]);", sendSpec("ftp://127.0.0.1/"));
  assert.equal(refused.ok, false);
  assert.equal(refused.error.kind, "invalid_url");

  // A send the server never answers, cancelled once the server holds it.
  const slow = sendSpec(`${base}/hold/1`);
  await inPage("window.__vlHeld = bridge.http.send(args[0]);", slow);
  await waitFor(app.driver, () => held.has("/hold/1"), { what: "the held request at the server" });
  const cancelled = await inPage("await bridge.http.cancel(args[0]); return window.__vlHeld;", slow.requestId);
  assert.deepEqual(cancelled, { ok: false, error: { kind: "cancelled", message: "Request cancelled" } });
});

test("the credential store sets, reads and deletes through the real keyring", async () => {
  const key = "vl.e2e.bridge";
  const value = "s3cr3t \u{1F511}";
  const steps = await inPage(
    `const [key, value] = args;
     const seen = [await bridge.secureStore.get(key)];
     await bridge.secureStore.set(key, value);
     seen.push(await bridge.secureStore.get(key));
     await bridge.secureStore.delete(key);
     seen.push(await bridge.secureStore.get(key));
     return seen;`,
    key,
    value,
  );
  assert.deepEqual(steps, [null, value, null]);
  await assert.rejects(inPage("return bridge.secureStore.set(args[0], undefined);", key), /missing required key value/);
});

test("the local store opens over the SQL service with a key kept in the credential store", async () => {
  const user = "0190a000-0000-7000-8000-0000000000b7";
  const workspace = "0190a000-0000-7000-8000-00000000000b";
  const entry = {
    id: "0190a000-0000-7000-8000-0000000000e1",
    workspaceId: workspace,
    requestItemId: null,
    name: "Get user",
    method: "GET",
    url: "https://api.example.com/users/1",
    status: 200,
    durationMs: 12,
    sizeBytes: 21,
    error: null,
    request: { headers: [] },
    response: { status: 200 },
    responseBodyPreview: '{"id":1}',
    createdAt: "2026-01-01T00:00:00.000Z",
  };
  await inPage(
    `const [user, entry] = args;
     const store = await bridge.localStore.open(user);
     await store.kv.set("greeting", "hello \u{1F511}");
     await store.history.add(entry);`,
    user,
    entry,
  );
  // A reloaded page has a bridge of its own: what it reads came from the database.
  await app.driver.navigate().refresh();
  await waitFor(app.driver, () => app.driver.executeScript("return window.__vlBridge !== undefined"), {
    what: "the bridge of the reloaded page",
  });
  const read = await inPage(
    `const [user, workspace] = args;
     const store = await bridge.localStore.open(user);
     return { value: await store.kv.get("greeting"), history: await store.history.list(workspace) };`,
    user,
    workspace,
  );
  assert.deepEqual(read, { value: "hello \u{1F511}", history: [entry] });
});
