// The host's credential store and local database, reached from the page as the interface does.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp, invokeInPage } from "./support/app.mjs";

let app;
const call = async (command, args) => {
  const answer = await invokeInPage(app.driver, command, args);
  return { ok: answer.ok, value: answer.ok ? JSON.parse(answer.text) : answer.text };
};

before(async () => {
  app = await launchApp({ keyring: true });
});

after(async () => {
  await app?.stop();
});

test("credentials are set, read and deleted through the real keyring", async () => {
  const key = "vl.e2e.secret";
  assert.deepEqual(await call("secure_store_get", { key }), { ok: true, value: null });
  assert.deepEqual(await call("secure_store_set", { key, value: "s3cr3t \u{1F511}" }), { ok: true, value: null });
  assert.deepEqual(await call("secure_store_get", { key }), { ok: true, value: "s3cr3t \u{1F511}" });
  assert.deepEqual(await call("secure_store_delete", { key }), { ok: true, value: null });
  assert.deepEqual(await call("secure_store_get", { key }), { ok: true, value: null });
  const missing = await call("secure_store_set", { key });
  assert.equal(missing.ok, false);
  assert.equal(missing.value, "invalid args `value` for command `secure_store_set`: command secure_store_set missing required key value");
});

test("the local database is migrated and answers statements, and cannot reach other files", async () => {
  const db = "sqlite:velloran.db";
  assert.deepEqual(await call("sql.load", { db }), { ok: true, value: db });
  const tables = await call("sql.select", { db, query: "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", values: ["items"] });
  assert.equal(tables.ok, true, String(tables.value));
  assert.deepEqual(tables.value, [{ name: "items" }]);

  const attach = await call("sql.execute", { db, query: "ATTACH DATABASE '/tmp/elsewhere.db' AS other", values: [] });
  assert.equal(attach.ok, false);
  const close = await call("sql.close", { db });
  assert.deepEqual(close, { ok: false, value: "Command sql.close not allowed by ACL" });
  const other = await call("sql.load", { db: "sqlite:../escape.db" });
  assert.equal(other.ok, false);
});

test("a large answer reaches the page whole, characters cut between pieces included", async () => {
  const db = "sqlite:velloran.db";
  await call("sql.load", { db });
  // Characters of one to four bytes in turn, so the host's pieces end inside characters of each length.
  const text = Array.from({ length: 300_000 }, (_, i) => ["a", "é", "€", "\u{1F511}"][i % 4] + (i % 97 ? "" : '"\\\n')).join("");
  const echoed = await call("sql.select", { db, query: "SELECT ? AS v, length(?) AS n", values: [text, text] });
  assert.equal(echoed.ok, true, String(echoed.value));
  assert.equal(echoed.value[0].n, [...text].length);
  assert.ok(echoed.value[0].v === text, "the text came back changed");
});
