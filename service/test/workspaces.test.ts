import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { TestService, b64, envelope, upsert, uuidv7 } from "./helpers.js";

let svc: TestService;
before(async () => {
  svc = await TestService.start();
});
after(() => svc.close());

async function workspaceWith(roles: ("admin" | "editor" | "viewer")[], pending: boolean[] = []) {
  const owner = await svc.user("owner");
  const members = [];
  for (const [i, role] of roles.entries()) members.push({ ...(await svc.user(role)), role, status: pending[i] ? "pending_key" : "active" });
  const seeded = await svc.call("POST", "/dev/workspaces", {
    ownerEmail: owner.email,
    members: members.map((m) => ({ email: m.email, role: m.role, status: m.status })),
  });
  return { ws: seeded.body.workspaceId as string, owner, members };
}

describe("roles", () => {
  it("lets editors push items and refuses viewers and outsiders", async () => {
    const { ws, members } = await workspaceWith(["editor", "viewer"]);
    const [editor, viewer] = members;
    const outsider = await svc.user("outsider");
    const ops = [upsert(uuidv7(), "collection", null)];
    assert.equal((await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops }, editor!.token)).status, 200);
    const refused = await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops: [upsert(uuidv7(), "collection", null)] }, viewer!.token);
    assert.equal(refused.status, 403);
    assert.equal(refused.body.error.code, "FORBIDDEN");
    const hidden = await svc.call("GET", `/v1/workspaces/${ws}/items`, undefined, outsider.token);
    assert.equal(hidden.status, 404);
    assert.equal(hidden.body.error.code, "WORKSPACE_NOT_FOUND");
    // The viewer can still read.
    const pulled = await svc.call("GET", `/v1/workspaces/${ws}/items`, undefined, viewer!.token);
    assert.equal(pulled.body.items.length, 1);
  });

  it("applies the member-management rules of each role", async () => {
    const { ws, owner, members } = await workspaceWith(["admin", "admin", "editor", "viewer"]);
    const [admin, admin2, editor, viewer] = members;
    const role = (actor: { token: string }, target: { id: string }, r: string) =>
      svc.call("PATCH", `/v1/workspaces/${ws}/members/${target.id}`, { role: r }, actor.token);
    const cases: [string, Promise<{ status: number }>, number][] = [
      ["admin demotes editor to viewer", role(admin!, editor!, "viewer"), 200],
      ["admin can't promote to admin", role(admin!, viewer!, "admin"), 403],
      ["admin can't manage another admin", role(admin!, admin2!, "editor"), 403],
      ["admin can't manage the owner", role(admin!, owner, "editor"), 403],
      ["editor manages nobody", role(editor!, viewer!, "editor"), 403],
      ["owner promotes viewer to admin", role(owner, viewer!, "admin"), 200],
    ];
    for (const [name, call, status] of cases) assert.equal((await call).status, status, name);
    const self = await role(admin!, admin!, "editor");
    assert.equal(self.status, 403, "nobody manages themselves");
    const ownerLeaves = await svc.call("DELETE", `/v1/workspaces/${ws}/members/${owner.id}`, undefined, owner.token);
    assert.equal(ownerLeaves.status, 403);
    const editorLeaves = await svc.call("DELETE", `/v1/workspaces/${ws}/members/${editor!.id}`, undefined, editor!.token);
    assert.equal(editorLeaves.status, 204);
  });

  it("keeps invitations, renames, transfers and deletion to the roles that may do them", async () => {
    const { ws, owner, members } = await workspaceWith(["admin", "editor"]);
    const [admin, editor] = members;
    const invite = (actor: { token: string }, role: string) =>
      svc.call("POST", `/v1/workspaces/${ws}/invites`, { email: `x${Math.random()}@example.test`.replace("0.", ""), role }, actor.token);
    assert.equal((await invite(editor!, "viewer")).status, 403);
    assert.equal((await invite(admin!, "admin")).status, 403);
    assert.equal((await invite(admin!, "editor")).status, 200);
    assert.equal((await svc.call("PATCH", `/v1/workspaces/${ws}`, { name: envelope() }, editor!.token)).status, 403);
    assert.equal((await svc.call("PATCH", `/v1/workspaces/${ws}`, { name: envelope() }, admin!.token)).status, 200);
    assert.equal((await svc.call("DELETE", `/v1/workspaces/${ws}`, undefined, admin!.token)).status, 403);
    const toEditor = await svc.call("POST", `/v1/workspaces/${ws}/transfer-ownership`, { userId: editor!.id }, owner.token);
    assert.equal(toEditor.status, 400, "ownership goes only to an active admin");
    const toAdmin = await svc.call("POST", `/v1/workspaces/${ws}/transfer-ownership`, { userId: admin!.id }, owner.token);
    assert.equal(toAdmin.status, 204);
    const after = await svc.call("GET", `/v1/workspaces/${ws}`, undefined, owner.token);
    assert.equal(after.body.role, "admin");
  });

  it("gives a pending member an empty key list until an admin grants the key", async () => {
    const { ws, owner, members } = await workspaceWith(["editor"], [true]);
    const pending = members[0]!;
    const keys = await svc.call("GET", `/v1/workspaces/${ws}/keys/me`, undefined, pending.token);
    assert.deepEqual([keys.status, keys.body], [200, { keys: [] }]);
    const push = await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops: [upsert(uuidv7(), "collection", null)] }, pending.token);
    assert.equal(push.status, 403);
    const grant = { grants: [{ userId: pending.id, keyVersion: 1, sealedKey: b64(80) }] };
    assert.equal((await svc.call("POST", `/v1/workspaces/${ws}/keys`, grant, pending.token)).status, 403);
    assert.equal((await svc.call("POST", `/v1/workspaces/${ws}/keys`, grant, owner.token)).status, 204);
    const listed = await svc.call("GET", `/v1/workspaces/${ws}/keys/me`, undefined, pending.token);
    assert.equal(listed.body.keys.length, 1);
    const ws2 = await svc.call("GET", `/v1/workspaces/${ws}`, undefined, pending.token);
    assert.equal(ws2.body.memberStatus, "active");
  });

  it("grants the key only to members waiting for it, and never replaces a sealed key", async () => {
    const { ws, owner, members } = await workspaceWith(["admin", "editor", "viewer", "viewer"], [false, false, true, true]);
    const [admin, editor, waiting, alsoWaiting] = members;
    const keysOf = async (who: { token: string }) => (await svc.call("GET", `/v1/workspaces/${ws}/keys/me`, undefined, who.token)).body.keys;
    const before = { owner: await keysOf(owner), editor: await keysOf(editor!) };
    const grant = (...ids: string[]) => ({ grants: ids.map((userId) => ({ userId, keyVersion: 1, sealedKey: b64(80) })) });
    const post = (body: unknown) => svc.call("POST", `/v1/workspaces/${ws}/keys`, body, admin!.token);
    const cases: [string, unknown, number][] = [
      ["the owner's key", grant(owner.id), 409],
      ["an active editor's key", grant(editor!.id), 409],
      ["the admin's own key", grant(admin!.id), 409],
      ["a waiting member beside an active one", grant(waiting!.id, editor!.id), 409],
      ["a waiting member", grant(waiting!.id), 204],
      ["the same member again", grant(waiting!.id), 409],
      ["one member twice in one request", grant(alsoWaiting!.id, alsoWaiting!.id), 409],
    ];
    for (const [name, body, status] of cases) assert.equal((await post(body)).status, status, name);
    assert.deepEqual({ owner: await keysOf(owner), editor: await keysOf(editor!) }, before);
    const granted = await keysOf(waiting!);
    assert.equal(granted.length, 1);
    assert.deepEqual(await keysOf(alsoWaiting!), [], "a refused request grants nothing");
    const status = (await svc.call("GET", `/v1/workspaces/${ws}`, undefined, alsoWaiting!.token)).body.memberStatus;
    assert.equal(status, "pending_key");
  });

  it("refuses to delete an account that owns a workspace others use", async () => {
    const { owner } = await workspaceWith(["viewer"]);
    const refused = await svc.call("DELETE", "/v1/me", { password: owner.password }, owner.token);
    assert.equal(refused.status, 403);
    assert.deepEqual(refused.body.error.details, { reason: "owns_shared_workspaces" });
    const alone = await svc.call("POST", "/dev/workspaces", { ownerEmail: (await svc.user("solo")).email });
    assert.equal(alone.status, 200);
  });
});

describe("items", () => {
  it("pages changes by seq across page boundaries, tombstones included", async () => {
    const { ws, owner } = await workspaceWith([]);
    const collection = uuidv7();
    const children = Array.from({ length: 6 }, () => uuidv7());
    const ops = [upsert(collection, "collection", null), ...children.map((id) => upsert(id, "request", collection))];
    const pushed = await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops }, owner.token);
    assert.equal(pushed.body.workspaceSeq, 7);
    assert.ok(pushed.body.results.every((r: { status: string }) => r.status === "ok"));
    assert.ok(pushed.body.results.slice(1).every((r: { item: { collectionId: string } }) => r.item.collectionId === collection));

    const pages = [];
    let since = 0;
    for (;;) {
      const page = await svc.call("GET", `/v1/workspaces/${ws}/items?since=${since}&limit=3`, undefined, owner.token);
      pages.push(page.body.items.map((i: { seq: number }) => i.seq));
      since = page.body.nextSince;
      if (!page.body.hasMore) break;
    }
    assert.deepEqual(pages, [[1, 2, 3], [4, 5, 6], [7]]);

    // Deleting the collection leaves tombstones for it and every child, each with its own seq.
    const del = await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops: [{ op: "delete", id: collection, baseVersion: 1 }] }, owner.token);
    assert.equal(del.body.workspaceSeq, 14);
    const rest = await svc.call("GET", `/v1/workspaces/${ws}/items?since=${since}`, undefined, owner.token);
    assert.deepEqual(
      rest.body.items.map((i: { seq: number; deleted: boolean; payload: unknown }) => [i.seq, i.deleted, i.payload]),
      Array.from({ length: 7 }, (_, k) => [8 + k, true, null]),
    );
    assert.equal(rest.body.nextSince, 14);
    assert.equal(rest.body.hasMore, false);
    const empty = await svc.call("GET", `/v1/workspaces/${ws}/items?since=14`, undefined, owner.token);
    assert.deepEqual([empty.body.items, empty.body.nextSince, empty.body.hasMore], [[], 14, false]);
  });

  it("answers each op by itself: ok, conflict with the current item, or an error", async () => {
    const { ws, owner } = await workspaceWith([]);
    const a = uuidv7();
    await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops: [upsert(a, "collection", null)] }, owner.token);
    const big = { ...upsert(uuidv7(), "collection", null), payload: { v: 1, kv: 1, nonce: b64(24), data: "A".repeat(2_800_004) } };
    const ops = [
      upsert(a, "collection", null, 0, "b0"), // stale base version
      upsert(uuidv7(), "folder", null), // a folder can't be top level
      big,
      upsert(uuidv7(), "request", a),
      { op: "delete", id: uuidv7(), baseVersion: 0 },
    ];
    const answer = await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops }, owner.token);
    assert.equal(answer.status, 200);
    const summary = answer.body.results.map((r: { status: string; code?: string }) => r.code ?? r.status);
    assert.deepEqual(summary, ["conflict", "INVALID_PARENT", "PAYLOAD_TOO_LARGE", "ok", "NOT_FOUND"]);
    assert.equal(answer.body.results[0].current.version, 1);
    assert.equal(answer.body.results[0].current.sortKey, "a0");
    assert.equal(answer.body.workspaceSeq, 2);
  });

  it("refuses a move into the item's own subtree", async () => {
    const { ws, owner } = await workspaceWith([]);
    const [c, f1, f2] = [uuidv7(), uuidv7(), uuidv7()];
    await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops: [upsert(c, "collection", null), upsert(f1, "folder", c), upsert(f2, "folder", f1)] }, owner.token);
    const answer = await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops: [upsert(f1, "folder", f2, 1)] }, owner.token);
    assert.equal(answer.body.results[0].code, "INVALID_PARENT");
  });
});

describe("bad bodies", () => {
  const cases: [string, string, unknown][] = [
    ["signup without e-mail", "/v1/auth/signup", { password: "abcdefg1", username: "someone", firstName: "A" }],
    ["signup with a reserved username", "/v1/auth/signup", { email: "a@b.io", password: "abcdefg1", username: "admin", firstName: "A" }],
    ["login with a bad device", "/v1/auth/login", { email: "a@b.io", password: "x", device: { deviceId: "nope" } }],
    ["refresh with an over-long token", "/v1/auth/refresh", { refreshToken: "x".repeat(257), deviceId: "d" }],
    ["a body that is a list", "/v1/auth/login", []],
  ];
  for (const [name, path, body] of cases) {
    it(`answers 400 for ${name}`, async () => {
      const answer = await svc.call("POST", path, body);
      assert.equal(answer.status, 400);
      assert.equal(answer.body.error.code, "VALIDATION_ERROR");
      assert.ok(answer.body.error.message.length > 0);
    });
  }

  it("answers 400 for text that is not JSON", async () => {
    const response = await fetch(`${svc.service.url}/v1/auth/login`, { method: "POST", headers: { "content-type": "application/json" }, body: "{" });
    assert.equal(response.status, 400);
    assert.equal(((await response.json()) as { error: { code: string } }).error.code, "VALIDATION_ERROR");
  });

  it("writes nothing of a batch that fails validation", async () => {
    const { ws, owner } = await workspaceWith([]);
    const good = upsert(uuidv7(), "collection", null);
    const cases = [
      [good, { ...upsert(uuidv7(), "collection", null), sortKey: "bad key!" }],
      [good, good],
      [good, { ...upsert(uuidv7(), "collection", null), payload: { v: 1, kv: 1, nonce: b64(23), data: "AAAA" } }],
      Array.from({ length: 101 }, () => upsert(uuidv7(), "collection", null)),
    ];
    for (const ops of cases) {
      const answer = await svc.call("POST", `/v1/workspaces/${ws}/items/batch`, { ops }, owner.token);
      assert.equal(answer.status, 400);
    }
    const pulled = await svc.call("GET", `/v1/workspaces/${ws}/items`, undefined, owner.token);
    assert.deepEqual([pulled.body.items, pulled.body.workspaceSeq], [[], 0]);
  });

  it("checks key material sizes", async () => {
    const user = await svc.user("keys");
    const wrapped = { nonce: b64(24), ciphertext: b64(48) };
    const material = {
      publicKey: b64(32),
      kdf: { alg: "argon2id13", salt: b64(16), opsLimit: 3, memLimit: 67_108_864 },
      privateKeyByPassphrase: wrapped,
      privateKeyByRecovery: wrapped,
      recoveryKeyCheck: b64(32),
    };
    const short = await svc.call("POST", "/v1/keys/me", { ...material, publicKey: b64(31) }, user.token);
    assert.deepEqual([short.status, short.body.error.message], [400, "publicKey: Must be 32 bytes"]);
    assert.equal((await svc.call("GET", "/v1/keys/me", undefined, user.token)).status, 404);
    const made = await svc.call("POST", "/v1/keys/me", material, user.token);
    assert.deepEqual(made.body, { ...material, keyVersion: 1 });
    const again = await svc.call("POST", "/v1/keys/me", material, user.token);
    assert.equal(again.status, 409);
    assert.equal(again.body.error.code, "KEYS_ALREADY_SET_UP");
  });
});
