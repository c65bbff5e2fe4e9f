// The workspace list and creating workspaces against the real development service.
import { describe, expect, it, vi } from "vitest";
import { KeyRing } from "../../crypto/keyRing";
import { openWorkspaceMetadata } from "../../crypto/workspaceMetadata";
import { isApiError } from "../../shared/api/apiError";
import type { CreateWorkspaceRequest } from "../../shared/api/requests";
import { createOfflineCache } from "../../account/offlineCache";
import { createEncryptionState } from "../../crypto/encryptionState";
import {
  createWorkspace,
  ENCRYPTED_WORKSPACE,
  fetchWorkspaceList,
  renameWorkspace,
  workspaceListFromCopies,
  workspaceName,
  type WorkspaceServices,
} from "./workspaceData";
import { keyedUser, type KeyedUser, suiteService } from "./workspaces.testkit";

const suite = suiteService("workspaces");

/** The same user on another device: the service's answers only, an empty ring and empty rows. */
async function otherDevice(user: KeyedUser, rows = new Map<string, string>(), api = user.api): Promise<WorkspaceServices> {
  const keyRing = new KeyRing();
  const open = async (userId: string) => ({
    get: async (name: string) => rows.get(`${userId}:${name}`) ?? null,
    set: async (name: string, value: string) => void rows.set(`${userId}:${name}`, value),
  });
  const keys = createEncryptionState({ secureStore: { get: async () => null, set: async () => undefined, delete: async () => undefined }, api, kv: open, keyRing });
  // The unlocked key of the user, as unlocking on that device would give it.
  const unlocked = user.services.keys as ReturnType<typeof createEncryptionState>;
  await keys.rememberUnlockedKey(user.id, { publicKey: unlocked.unlockedKeys().publicKey }, new Uint8Array(unlocked.unlockedPrivateKey()));
  return { api, keys, offlineCache: createOfflineCache(open), keyRing };
}

const names = (s: WorkspaceServices, list: Awaited<ReturnType<typeof fetchWorkspaceList>>) =>
  list.map((w) => [workspaceName(w, s.keyRing), w.readable]);

describe("creating and listing", () => {
  it("holds the new key as version 1 before the suite.service is asked, and another device reads the name", async () => {
    const owner = await keyedUser(suite.service, "creator");
    let seenBeforePost: string | null = null;
    const services: WorkspaceServices = {
      ...owner.services,
      api: {
        ...owner.api,
        workspaces: {
          ...owner.api.workspaces,
          create: (body: CreateWorkspaceRequest) => {
            seenBeforePost = openWorkspaceMetadata(body.id, owner.keyRing, body.name).name;
            return owner.api.workspaces.create(body);
          },
        },
      },
    };
    const created = await createWorkspace(services, owner.id, "  Team space ");
    expect(seenBeforePost).toBe("Team space");
    expect(owner.keyRing.current(created.id)?.keyVersion).toBe(1);
    expect(created).toMatchObject({ role: "owner", memberStatus: "active", currentKeyVersion: 1 });

    const elsewhere = await otherDevice(owner);
    const listed = await fetchWorkspaceList(elsewhere, owner.id);
    expect(names(elsewhere, listed)).toEqual([["Team space", true]]);

    const renamed = await renameWorkspace(owner.services, created.id, " Platform ");
    expect(workspaceName(renamed, owner.keyRing)).toBe("Platform");
    expect(names(elsewhere, await fetchWorkspaceList(elsewhere, owner.id))).toEqual([["Platform", true]]);
  });

  it("drops the new key again when the suite.service refuses the workspace", async () => {
    const owner = await keyedUser(suite.service, "refused");
    let id = "";
    const services: WorkspaceServices = {
      ...owner.services,
      api: { ...owner.api, workspaces: { ...owner.api.workspaces, create: (body: CreateWorkspaceRequest) => ((id = body.id), owner.api.workspaces.create(body)) } },
    };
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "POST", path: "/v1/workspaces", status: 500 }] });
    await expect(createWorkspace(services, owner.id, "Nope")).rejects.toMatchObject({ status: 500 });
    expect(id).not.toBe("");
    expect(owner.keyRing.has(id)).toBe(false);
    expect(await fetchWorkspaceList(owner.services, owner.id)).toEqual([]);
  });
});

describe("a workspace whose keys can't be loaded", () => {
  it("is listed as unreadable while the others are listed as usual; when all fail the list fails", async () => {
    const owner = await keyedUser(suite.service, "keyless");
    const first = await createWorkspace(owner.services, owner.id, "First");
    const second = await createWorkspace(owner.services, owner.id, "Second");
    const elsewhere = await otherDevice(owner);
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "GET", path: `/v1/workspaces/${second.id}/keys/me`, status: 500 }] });
    const listed = await fetchWorkspaceList(elsewhere, owner.id);
    expect(listed.map((w) => w.id)).toEqual([first.id, second.id]);
    expect(names(elsewhere, listed)).toEqual([
      ["First", true],
      [ENCRYPTED_WORKSPACE, false],
    ]);

    // The next list tries the keys again.
    expect(names(elsewhere, await fetchWorkspaceList(elsewhere, owner.id))).toEqual([
      ["First", true],
      ["Second", true],
    ]);

    const fresh = await otherDevice(owner);
    await suite.service.dev("POST", "/dev/faults", { faults: [{ method: "GET", path: "/v1/workspaces/", status: 503, times: 2 }] });
    await expect(fetchWorkspaceList(fresh, owner.id)).rejects.toMatchObject({ status: 503 });
    await suite.service.dev("DELETE", "/dev/faults");
  });
});

describe("offline", () => {
  it("lists the copy of the last fetch with its keys, those of a workspace made there too, and fails without one", async () => {
    const owner = await keyedUser(suite.service, "offline");
    await createWorkspace(owner.services, owner.id, "Kept");
    const rows = new Map<string, string>();
    const device = await otherDevice(owner, rows);
    await createWorkspace(device, owner.id, "Made here");
    await fetchWorkspaceList(device, owner.id);

    await suite.service.stop();
    try {
      // A new start of that device: the rows stay, the ring is empty.
      const restarted = await otherDevice(owner, rows);
      expect(names(restarted, await fetchWorkspaceList(restarted, owner.id))).toEqual([
        ["Kept", true],
        ["Made here", true],
      ]);

      const neverOnline = await otherDevice(owner);
      const failure = await fetchWorkspaceList(neverOnline, owner.id).catch((e: unknown) => e);
      expect(isApiError(failure, "NETWORK_ERROR")).toBe(true);
    } finally {
      await suite.service.start();
    }
  });
});

describe("from this device's copies", () => {
  it("lists the saved list with the saved keys without the service, one without saved keys as unreadable, and the next fetch asks for every key", async () => {
    const owner = await keyedUser(suite.service, "copies");
    const first = await createWorkspace(owner.services, owner.id, "First");
    const second = await createWorkspace(owner.services, owner.id, "Second");
    const rows = new Map<string, string>();
    await fetchWorkspaceList(await otherDevice(owner, rows), owner.id);
    const keysRow = (id: string) => `${owner.id}:workspaceKeys.${id}`;
    await vi.waitFor(() => expect(rows.has(keysRow(first.id)) && rows.has(keysRow(second.id))).toBe(true));
    rows.delete(keysRow(second.id));

    const asked: string[] = [];
    const api = { ...owner.api, workspaceKeys: { ...owner.api.workspaceKeys, getMine: (id: string) => (asked.push(id), owner.api.workspaceKeys.getMine(id)) } };
    const restarted = await otherDevice(owner, rows, api);
    const copy = await workspaceListFromCopies(restarted, owner.id);
    expect(names(restarted, copy!)).toEqual([
      ["First", true],
      [ENCRYPTED_WORKSPACE, false],
    ]);
    expect(asked).toEqual([]);

    expect(names(restarted, await fetchWorkspaceList(restarted, owner.id))).toEqual([
      ["First", true],
      ["Second", true],
    ]);
    expect(asked.sort()).toEqual([first.id, second.id].sort());
    expect(await workspaceListFromCopies(await otherDevice(owner), owner.id)).toBeNull();
  });
});
