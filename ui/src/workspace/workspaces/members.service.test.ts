// Two and three users sharing a workspace against the real development service: invitations,
// key grants, opening the same items, roles, transfer, removal and leaving.
import { describe, expect, it, vi } from "vitest";
import { createEncryptionState } from "../../crypto/encryptionState";
import { toBase64 } from "../../crypto/bytes";
import { KeyRing, newWorkspaceKey, openSealedWorkspaceKey } from "../../crypto/keyRing";
import { sodium } from "../../crypto/sodium";
import { uniqueEmail } from "../../shared/api/devService.testkit";
import { isApiError } from "../../shared/api/apiError";
import type { AssignableRole, WorkspaceRole } from "../../shared/api/records";
import { signedInUser } from "../../sync/syncService.testkit";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { grantPendingKeys, KEY_GRANTS_PER_CALL } from "./keyGrants";
import { openLinkedItem } from "./pendingLink";
import { assignableRoles, canManageMember } from "./roles";
import { createWorkspace, ENCRYPTED_WORKSPACE, fetchWorkspaceList, workspaceName } from "./workspaceData";
import { keyedUser, memberWithKeyPair, type KeyedUser, suiteService } from "./workspaces.testkit";

const suite = suiteService("members");

function storeOf(user: KeyedUser, workspaceId: string): WorkspaceStore {
  return new WorkspaceStore({ workspaceId, userId: user.id, api: user.api, keyRing: user.keyRing, persistence: null });
}

async function settled(store: WorkspaceStore) {
  await vi.waitFor(() => expect(store.pendingBatches === 0 && store.getSnapshot().status === "idle").toBe(true), { timeout: 10_000, interval: 20 });
}

/** `member` invited by `by` with `role` and joined, still without the key. */
async function joined(by: KeyedUser, workspaceId: string, member: { api: KeyedUser["api"]; email: string }, role: AssignableRole) {
  const invite = await by.api.invites.create(workspaceId, { email: member.email, role });
  const mine = await member.api.invites.listMine();
  expect(mine.invites.map((i) => i.id)).toContain(invite.id);
  return member.api.invites.accept(invite.id);
}

const listed = async (user: KeyedUser) =>
  (await fetchWorkspaceList(user.services, user.id)).map((w) => ({ name: workspaceName(w, user.keyRing), role: w.role, status: w.memberStatus }));

describe("two users", () => {
  it("invite, accept, wait for the key, get it from the owner, and open the owner's items", async () => {
    const owner = await keyedUser(suite.service, "owner");
    const guest = await keyedUser(suite.service, "guest");
    const ws = (await createWorkspace(owner.services, owner.id, "Shared space")).id;
    const ownerStore = storeOf(owner, ws);
    await ownerStore.load();
    const collection = ownerStore.createCollection("Payments API");
    await settled(ownerStore);

    const joinedAs = await joined(owner, ws, guest, "editor");
    expect(joinedAs).toMatchObject({ id: ws, role: "editor", memberStatus: "pending_key" });
    expect(await listed(guest)).toEqual([{ name: ENCRYPTED_WORKSPACE, role: "editor", status: "pending_key" }]);
    expect((await guest.api.workspaceKeys.getMine(ws)).keys).toEqual([]);

    expect(await grantPendingKeys(owner.services, ws)).toBe(1);
    expect(await grantPendingKeys(owner.services, ws)).toBe(0);

    expect((await guest.api.workspaceKeys.getMine(ws)).keys).toHaveLength(1);
    expect(await listed(guest)).toEqual([{ name: "Shared space", role: "editor", status: "active" }]);
    const guestStore = storeOf(guest, ws);
    await guestStore.load();
    expect(guestStore.get(collection.id)).toMatchObject({ payload: { name: "Payments API" } });
    expect(guestStore.get(collection.id)?.decodeError).toBeUndefined();

    // An item made after the guest's store loaded opens after one pull; a deleted one does not.
    const request = ownerStore.createRequest(collection.id, { name: "Charge" })!;
    const doomed = ownerStore.createRequest(collection.id, { name: "Refund" })!;
    await settled(ownerStore);
    ownerStore.remove(doomed.id);
    await settled(ownerStore);
    const opened: string[] = [];
    expect(await openLinkedItem(guestStore, request.id, (id) => opened.push(id))).toBe(true);
    expect(await openLinkedItem(guestStore, doomed.id, (id) => opened.push(id))).toBe(false);
    expect(opened).toEqual([request.id]);
    expect(guest.calls.filter((c) => c === `GET /v1/workspaces/${ws}/items`)).toHaveLength(3);
    ownerStore.dispose();
    guestStore.dispose();
  });

  it("grants 51 waiting members in two calls, each able to open the owner's key", async () => {
    const owner = await keyedUser(suite.service, "many");
    // Fifty members seeded with public keys, in a workspace whose key the owner's device holds.
    const seeded = Array.from({ length: KEY_GRANTS_PER_CALL }, (_, i) => ({ email: uniqueEmail(`m${i}`), ...sodium().crypto_box_keypair() }));
    await Promise.all(seeded.map((m) => suite.service.dev("POST", "/dev/users", { email: m.email, publicKey: toBase64(m.publicKey) })));
    const { workspaceId: ws } = await suite.service.dev("POST", "/dev/workspaces", {
      ownerEmail: owner.email,
      members: seeded.map((m) => ({ email: m.email, role: "viewer", status: "pending_key" })),
    });
    const key = newWorkspaceKey();
    owner.keyRing.set(ws, 1, key);
    const last = await memberWithKeyPair(suite.service, "last");
    await joined(owner, ws, last, "editor");
    owner.calls.length = 0;

    expect(await grantPendingKeys(owner.services, ws)).toBe(51);
    expect(owner.calls.filter((c) => c === `POST /v1/workspaces/${ws}/keys`)).toHaveLength(2);
    const [sealed] = (await last.api.workspaceKeys.getMine(ws)).keys;
    expect(openSealedWorkspaceKey(sealed!.sealedKey, last.publicKey, last.privateKey)).toEqual(key);
    const { members } = await owner.api.members.list(ws);
    expect(members.filter((m) => m.status === "pending_key")).toEqual([]);
  });

  it("grants nothing to a member without a public key, and nothing from a device that can't open its own key", async () => {
    const owner = await keyedUser(suite.service, "keyless-owner");
    const ws = (await createWorkspace(owner.services, owner.id, "Quiet")).id;
    const late = await memberWithKeyPair(suite.service, "late");
    const unset = await signedInUser(suite.service, "unset");
    await joined(owner, ws, late, "editor");
    await joined(owner, ws, unset, "editor");

    // The owner's sealed key, opened with some other private key, gives no current key.
    const stranger = await memberWithKeyPair(suite.service, "stranger");
    const keyRing = new KeyRing();
    const keys = createEncryptionState({ secureStore: { get: async () => null, set: async () => undefined, delete: async () => undefined }, api: owner.api, kv: async () => ({ get: async () => null, set: async () => undefined }), keyRing });
    await keys.rememberUnlockedKey(owner.id, { publicKey: stranger.publicKey }, stranger.privateKey);
    expect(await grantPendingKeys({ ...owner.services, keys, keyRing }, ws)).toBe(0);
    expect((await late.api.workspaceKeys.getMine(ws)).keys).toEqual([]);

    expect(await grantPendingKeys(owner.services, ws)).toBe(1);
    const { members } = await owner.api.members.list(ws);
    expect(Object.fromEntries(members.map((m) => [m.userId, m.status]))).toEqual({ [owner.id]: "active", [late.id]: "active", [unset.id]: "pending_key" });
  });
});

describe("three users", () => {
  it("change roles, transfer ownership, remove and leave as the suite.service allows and the rights say", async () => {
    const owner = await keyedUser(suite.service, "o");
    const admin = await keyedUser(suite.service, "a");
    const editor = await keyedUser(suite.service, "e");
    const ws = (await createWorkspace(owner.services, owner.id, "Team")).id;
    await joined(owner, ws, admin, "admin");
    await joined(owner, ws, editor, "editor");
    expect(await grantPendingKeys(owner.services, ws)).toBe(2);

    // An admin shares the key too: a viewer invited by the admin gets it from the admin.
    const viewer = await keyedUser(suite.service, "v");
    await joined(admin, ws, viewer, "viewer");
    expect(await grantPendingKeys(admin.services, ws)).toBe(1);
    expect(await listed(viewer)).toEqual([{ name: "Team", role: "viewer", status: "active" }]);

    // Every role change the rights offer goes through; every other one is refused.
    const people: Record<WorkspaceRole, KeyedUser> = { owner, admin, editor, viewer };
    const attempts: [WorkspaceRole, WorkspaceRole, AssignableRole][] = [
      ["admin", "editor", "viewer"],
      ["admin", "viewer", "editor"],
      ["admin", "editor", "admin"],
      ["editor", "viewer", "editor"],
      ["admin", "owner", "viewer"],
      ["owner", "admin", "editor"],
      ["owner", "editor", "admin"],
    ];
    const roles: Record<string, WorkspaceRole> = { [owner.id]: "owner", [admin.id]: "admin", [editor.id]: "editor", [viewer.id]: "viewer" };
    for (const [actorRole, targetRole, to] of attempts) {
      const actor = Object.values(people).find((p) => roles[p.id] === actorRole)!;
      const target = Object.values(people).find((p) => roles[p.id] === targetRole)!;
      const offered = canManageMember(actorRole, targetRole) && assignableRoles(actorRole).includes(to);
      const answer = await actor.api.members.updateRole(ws, target.id, to).then(
        () => "done",
        (e: unknown) => (isApiError(e) ? e.status : e),
      );
      expect([actorRole, targetRole, to, answer]).toEqual([actorRole, targetRole, to, offered ? "done" : 403]);
      if (offered) roles[target.id] = to;
    }
    const { members } = await owner.api.members.list(ws);
    expect(Object.fromEntries(members.map((m) => [m.userId, m.role]))).toEqual(roles);

    // Ownership goes only to an active admin.
    const newAdmin = Object.values(people).find((p) => roles[p.id] === "admin")!;
    const notAdmin = Object.values(people).find((p) => roles[p.id] === "editor" || roles[p.id] === "viewer")!;
    await expect(owner.api.workspaces.transferOwnership(ws, notAdmin.id)).rejects.toMatchObject({ status: 400 });
    await owner.api.workspaces.transferOwnership(ws, newAdmin.id);
    expect((await listed(newAdmin))[0]).toMatchObject({ role: "owner" });
    expect((await listed(owner))[0]).toMatchObject({ role: "admin" });

    // The new owner removes someone; the old owner, now an admin, leaves.
    await newAdmin.api.members.remove(ws, notAdmin.id);
    expect(await listed(notAdmin)).toEqual([]);
    await owner.api.members.remove(ws, owner.id);
    expect(await listed(owner)).toEqual([]);
    await expect(newAdmin.api.members.remove(ws, newAdmin.id)).rejects.toMatchObject({ status: 403 });
  });
});
