import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { TestService, device } from "./helpers.js";

let svc: TestService;
before(async () => {
  svc = await TestService.start();
});
after(() => svc.close());

const lastCode = async (email: string, purpose: string) =>
  (await svc.call("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).body.messages.filter((m: { purpose: string }) => m.purpose === purpose).at(-1)
    ?.code as string | undefined;

describe("deleting an account", () => {
  it("keeps the e-mailed code while the account owns a shared workspace, and takes it once that ends", async () => {
    const owner = await svc.user("owner");
    const member = await svc.user("member");
    const ws = (await svc.call("POST", "/dev/workspaces", { ownerEmail: owner.email, members: [{ email: member.email, role: "editor" }] })).body
      .workspaceId as string;
    assert.equal((await svc.call("POST", "/v1/me/delete/code", undefined, owner.token)).status, 204);
    const code = await lastCode(owner.email, "delete");
    const refused = await svc.call("DELETE", "/v1/me", { code }, owner.token);
    assert.equal(refused.status, 403);
    assert.deepEqual(refused.body.error.details, { reason: "owns_shared_workspaces" });
    assert.equal((await svc.call("DELETE", `/v1/workspaces/${ws}/members/${member.id}`, undefined, owner.token)).status, 204);
    assert.equal((await svc.call("DELETE", "/v1/me", { code }, owner.token)).status, 204);
    const gone = await svc.call("POST", "/v1/auth/login", { email: owner.email, password: owner.password, device: device() });
    assert.equal(gone.body.error.code, "INVALID_CREDENTIALS");
  });

  for (const [name, withCode] of [
    ["a wrong password", false],
    ["a wrong e-mailed code", true],
  ] as const) {
    it(`refuses ${name} and keeps the account`, async () => {
      const user = await svc.user("keep");
      let body: object = { password: "not my password 1" };
      if (withCode) {
        await svc.call("POST", "/v1/me/delete/code", undefined, user.token);
        body = { code: (await lastCode(user.email, "delete")) === "000000" ? "111111" : "000000" };
      }
      const refused = await svc.call("DELETE", "/v1/me", body, user.token);
      assert.equal(refused.status, 401);
      assert.equal(refused.body.error.code, "INVALID_CREDENTIALS");
      assert.equal((await svc.call("GET", "/v1/me", undefined, user.token)).status, 200);
    });
  }
});

describe("changing the e-mail address", () => {
  it("takes the code sent to the new address once", async () => {
    const user = await svc.user("mover");
    const newEmail = `moved-${user.id.slice(-6)}@example.test`;
    const sent = await svc.call("POST", "/v1/me/email/change", { newEmail, password: user.password }, user.token);
    assert.equal(sent.body.email, newEmail);
    const code = await lastCode(newEmail, "email_change");
    assert.equal(await lastCode(user.email, "email_change"), undefined);
    const changed = await svc.call("POST", "/v1/me/email/verify", { code }, user.token);
    assert.equal(changed.body.email, newEmail);
    const again = await svc.call("POST", "/v1/me/email/verify", { code }, user.token);
    assert.equal(again.body.error.code, "OTP_EXPIRED");
  });

  it("asks for the current password of an account that has one", async () => {
    const user = await svc.user("guarded");
    const refused = await svc.call("POST", "/v1/me/email/change", { newEmail: "other@example.test" }, user.token);
    assert.equal(refused.body.error.code, "INVALID_CREDENTIALS");
  });
});
