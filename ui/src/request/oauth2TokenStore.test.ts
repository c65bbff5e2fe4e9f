import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { loadCrypto } from "../crypto/sodium";
import { createDesktopBridge } from "../platform/desktopBridge";
import { localStoreFactory } from "../sync/localStore";
import { memorySecureStore, openTestDatabase, sqlHost } from "../sync/localStore.testkit";
import { USER_ID, WS, recordingHost, resetOAuth2ForTests } from "./auth.testkit";
import { configureOAuth2Host } from "./oauth2Host";
import type { OAuth2Token } from "./oauth2Token";
import { oauth2TokenActions as actions, readStoredTokens, resetOAuth2Tokens, tokensRowName } from "./oauth2TokenStore";

beforeAll(() => loadCrypto());
afterEach(() => resetOAuth2ForTests());

const token = (id: string, configHash: string, createdAt: number, extra: Partial<OAuth2Token> = {}): OAuth2Token => ({
  id,
  name: `Token ${id}`,
  accessToken: `at-${id}`,
  tokenType: "Bearer",
  createdAt,
  configHash,
  ...extra,
});
const ROW = `${USER_ID}:${tokensRowName(WS)}`;
const ids = () => actions.list(WS).map((t) => t.id);

describe("token store", () => {
  it("uses the selected token of a hash, else the newest with it, and forgets selections of a removed token", () => {
    recordingHost();
    actions.add(USER_ID, WS, token("old", "h", 1));
    actions.add(USER_ID, WS, token("other", "x", 9));
    actions.add(USER_ID, WS, token("new", "h", 5));
    expect(ids()).toEqual(["new", "other", "old"]);
    expect(actions.tokenFor(WS, "h")?.id).toBe("new");
    actions.select(USER_ID, WS, "h", "old");
    expect(actions.tokenFor(WS, "h")?.id).toBe("old");
    actions.select(USER_ID, WS, "h", "other");
    expect(actions.tokenFor(WS, "h")?.id).toBe("other");
    actions.remove(USER_ID, WS, "other");
    expect(actions.tokenFor(WS, "h")?.id).toBe("new");
    actions.select(USER_ID, WS, "h", null);
    expect(actions.tokenFor(WS, "h")?.id).toBe("new");
    expect(actions.tokenFor(WS, "none")).toBeNull();
  });

  it("merges the stored row on load: tokens in memory first, their selection over the stored one", async () => {
    const { rows } = recordingHost();
    rows.set(ROW, JSON.stringify({ tokens: [token("s1", "h", 1), token("both", "h", 2)], selected: { h: "s1", k: "s1" } }));
    actions.add(USER_ID, WS, token("both", "h", 3, { accessToken: "fresh" }));
    await actions.load(USER_ID, WS);
    expect(ids()).toEqual(["both", "s1"]);
    expect(actions.tokenFor(WS, "h")?.accessToken).toBe("fresh");
    expect(actions.tokenFor(WS, "k")?.id).toBe("s1");
  });

  it("never loses stored tokens to a write made before the workspace was loaded", async () => {
    const { rows } = recordingHost();
    rows.set(ROW, JSON.stringify({ tokens: [token("stored", "h", 1)], selected: {} }));
    actions.add(USER_ID, WS, token("new", "h", 2));
    await actions.flush();
    expect(readStoredTokens(rows.get(ROW) ?? null).tokens.map((t) => t.id)).toEqual(["new", "stored"]);
  });

  it.each([
    ["not JSON", "{", [], {}],
    ["tokens not a list", '{"tokens":{},"selected":{"h":"a"}}', [], { h: "a" }],
    ["selected not an object", `{"tokens":[${JSON.stringify(token("a", "h", 1))}],"selected":[]}`, ["a"], {}],
    ["a broken token and a broken selection", `{"tokens":[{"id":"b"},${JSON.stringify(token("a", "h", 1))}],"selected":{"h":5,"k":"a"}}`, ["a"], { k: "a" }],
  ])("reads a stored row that is %s as empty in that part", (_name, text, tokenIds, selected) => {
    const read = readStoredTokens(text);
    expect(read.tokens.map((t) => t.id)).toEqual(tokenIds);
    expect(read.selected).toEqual(selected);
  });

  it("keeps working in memory when writes fail, and an update of an unknown token writes nothing", async () => {
    const { host } = recordingHost();
    let writes = 0;
    configureOAuth2Host({ ...host, values: async () => ({ get: async () => null, set: async () => {
      writes++;
      throw new Error("disk full");
    } }) });
    actions.add(USER_ID, WS, token("a", "h", 1));
    actions.update(USER_ID, WS, token("ghost", "h", 1));
    await actions.flush();
    expect(writes).toBe(1);
    expect(actions.tokenFor(WS, "h")?.id).toBe("a");
  });

  it("stores the record encrypted in the user's local store and reads it back after sign-out", async () => {
    const db = openTestDatabase();
    const bridge = createDesktopBridge({ transport: sqlHost(db, memorySecureStore().store), localStores: localStoreFactory });
    const { host } = recordingHost();
    configureOAuth2Host({ ...host, values: async (userId) => (await bridge.localStore.open(userId)).kv });
    actions.add(USER_ID, WS, token("a", "h", 1, { refreshToken: "secret-refresh" }));
    actions.update(USER_ID, WS, token("a", "h", 1, { accessToken: "at-updated", refreshToken: "secret-refresh" }));
    await actions.flush();
    const raw = JSON.stringify(db.raw.prepare("SELECT * FROM kv").all());
    expect(raw).toContain(tokensRowName(WS));
    expect(raw).not.toContain("secret-refresh");

    resetOAuth2Tokens();
    expect(actions.list(WS)).toEqual([]);
    await actions.load(USER_ID, WS);
    expect(actions.tokenFor(WS, "h")?.accessToken).toBe("at-updated");
    db.close();
  });

  it("lets a load still running at sign-out fill nothing of the next session", async () => {
    const { host } = recordingHost();
    let release: (text: string) => void = () => undefined;
    configureOAuth2Host({ ...host, values: async () => ({ get: () => new Promise<string>((r) => (release = r)), set: async () => undefined }) });
    const load = actions.load(USER_ID, WS);
    await new Promise((r) => setTimeout(r, 0));
    resetOAuth2Tokens();
    release(JSON.stringify({ tokens: [token("prev", "h", 1)], selected: {} }));
    await load;
    expect(actions.list(WS)).toEqual([]);
  });
});
