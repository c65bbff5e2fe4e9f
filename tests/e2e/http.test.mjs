// Requests the user composes go through the host's http_send, not the page's own fetch.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { launchApp, invokeInPage, sendSpec } from "./support/app.mjs";

let app;
let server;
let seen = [];

before(async () => {
  server = createServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    res.setHeader("Content-Type", "text/plain");
    res.end("hello from loopback");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  app = await launchApp();
});

after(async () => {
  await app?.stop();
  server?.close();
});

test("http_send reaches a loopback server that the page's policy refuses", async () => {
  const url = `http://127.0.0.1:${server.address().port}/hello?x=1`;
  const spec = sendSpec(url, { requestId: "0199d1c0-0000-7000-8000-0000000000aa" });
  const answer = await invokeInPage(app.driver, "http_send", { spec });
  assert.equal(answer.ok, true, answer.text);
  const result = JSON.parse(answer.text);
  assert.equal(result.ok, true);
  assert.equal(result.response.status, 200);
  assert.equal(Buffer.from(result.response.bodyBase64, "base64").toString(), "hello from loopback");
  assert.deepEqual(seen, ["GET /hello?x=1"]);

  const refused = await invokeInPage(app.driver, "http_send", { spec: { ...spec, url: "ftp://127.0.0.1/" } });
  const refusedResult = JSON.parse(refused.text);
  assert.equal(refusedResult.ok, false);
  assert.equal(refusedResult.error.kind, "invalid_url");
});
