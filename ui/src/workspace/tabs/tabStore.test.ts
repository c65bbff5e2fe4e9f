import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadCrypto } from "../../crypto/sodium";
import { parsePayload } from "../../shared/records/payloadSchemas";
import { createLocalStore } from "../../sync/localStore";
import { createRowCipher } from "../../sync/localStoreCipher";
import { openTestDatabase, type TestDatabase } from "../../sync/localStore.testkit";
import type { LocalStore } from "../../sync/localStoreTypes";
import { configureDraftStorage } from "./draftStorage";
import { DRAFT_WRITE_QUIET_MS, draftsRowName, isDraftId, MAX_DRAFT_TABS, openTabsKey, readStoredDrafts, resetTabs, tabActions, useTabStore } from "./tabStore";

// The page's local storage (jsdom's), in a suite that runs in Node for the test database's sake.
const jsdomModule = "jsdom";
const { JSDOM } = (await import(/* @vite-ignore */ jsdomModule)) as { JSDOM: new (html: string, options: { url: string }) => { window: Window } };
Object.defineProperty(globalThis, "localStorage", { value: new JSDOM("", { url: "http://localhost/" }).window.localStorage, configurable: true });

const USER = "0190a000-0000-7000-8000-0000000000e1";
const WS = "0190a000-0000-7000-8000-0000000000a1";
const request = (fields: Record<string, unknown> = {}) => parsePayload("request", { name: "Login", ...fields });

let dir: string;
let db: TestDatabase;
let local: LocalStore;

beforeAll(() => loadCrypto());
beforeEach(() => {
  localStorage.clear();
  dir = mkdtempSync(join(tmpdir(), "velloran-tabs-"));
  db = openTestDatabase(join(dir, "local.db"));
  local = createLocalStore(db.connection, createRowCipher(new Uint8Array(32).fill(3)), USER);
  configureDraftStorage({ values: async () => local.kv });
});
afterEach(async () => {
  await tabActions.flush();
  resetTabs();
  configureDraftStorage(null);
  if (db.raw.open) db.close();
  rmSync(dir, { recursive: true, force: true });
});

const tabs = () => useTabStore.getState().byWorkspace[WS] ?? { open: [], active: null };
const storedRow = async () => readStoredDrafts(await local.kv.get(draftsRowName(WS))).drafts;
function setOpen(open: string[], active: string | null) {
  for (const id of open) tabActions.open(USER, WS, id);
  if (active !== null) tabActions.activate(USER, WS, active);
}

describe("closing tabs", () => {
  it.each<[string, string[], string, string[], string[], string | null]>([
    ["the active middle tab activates its right neighbour", ["a", "b", "c"], "b", ["b"], ["a", "c"], "c"],
    ["the active rightmost tab activates its left neighbour", ["a", "b", "c"], "c", ["c"], ["a", "b"], "b"],
    ["the active tab with its right neighbour activates the nearest on its left", ["a", "b", "c"], "b", ["b", "c"], ["a"], "a"],
    ["a tab that is not active leaves the active one", ["a", "b", "c"], "a", ["c"], ["a", "b"], "a"],
    ["every tab leaves none active", ["a", "b"], "a", ["a", "b"], [], null],
    ["tabs that are not open change nothing", ["a", "b"], "b", ["x"], ["a", "b"], "b"],
  ])("closing %s", async (_case, open, active, closing, leftOpen, leftActive) => {
    await tabActions.hydrate(USER, WS);
    setOpen(open, active);
    tabActions.closeMany(USER, WS, closing);
    expect(tabs()).toEqual({ open: leftOpen, active: leftActive });
    expect(JSON.parse(localStorage.getItem(openTabsKey(USER, WS))!)).toEqual({ openItemIds: leftOpen, activeItemId: leftActive });
  });

  it("drops the closed tabs' drafts and conflict marks, and rewrites the stored drafts", async () => {
    await tabActions.hydrate(USER, WS);
    const kept = tabActions.openDraft(USER, WS, { url: "https://kept.test" })!;
    const closed = tabActions.openDraft(USER, WS, { url: "https://closed.test" })!;
    tabActions.open(USER, WS, "item");
    tabActions.setDraft("item", request());
    tabActions.markConflict("item", true);
    tabActions.closeMany(USER, WS, [closed, "item"]);
    await tabActions.flush();
    const { drafts, conflicts } = useTabStore.getState();
    expect(Object.keys(drafts)).toEqual([kept]);
    expect(conflicts).toEqual({});
    expect([...(await storedRow()).keys()]).toEqual([kept]);
    expect(tabActions.draftCount(USER, WS)).toBe(1);
  });
});

describe("cycling", () => {
  it.each<[string, string[], string | null, 1 | -1, string | null]>([
    ["forward", ["a", "b", "c"], "a", 1, "b"],
    ["forward past the last wraps to the first", ["a", "b", "c"], "c", 1, "a"],
    ["back from the first wraps to the last", ["a", "b", "c"], "a", -1, "c"],
    ["with one tab does nothing", ["a"], "a", 1, "a"],
  ])("%s", async (_case, open, active, step, expected) => {
    await tabActions.hydrate(USER, WS);
    setOpen(open, active);
    tabActions.cycle(USER, WS, step);
    expect(tabs().active).toBe(expected);
  });
});

describe("retain", () => {
  it("closes the tabs the test refuses but never a draft tab, and keeps the active one when it stays", async () => {
    await tabActions.hydrate(USER, WS);
    const draft = tabActions.openDraft(USER, WS)!;
    setOpen(["gone", "kept"], "kept");
    tabActions.setDraft("gone", request());
    tabActions.retain(USER, WS, (id) => id === "kept");
    expect(tabs()).toEqual({ open: [draft, "kept"], active: "kept" });
    expect(useTabStore.getState().drafts["gone"]).toBeUndefined();
    tabActions.retain(USER, WS, () => false);
    expect(tabs()).toEqual({ open: [draft], active: draft });
  });
});

describe("draft tabs", () => {
  it("makes an untitled request with the given fields and refuses the 51st", async () => {
    await tabActions.hydrate(USER, WS);
    const first = tabActions.openDraft(USER, WS, { method: "POST" })!;
    expect(isDraftId(first)).toBe(true);
    expect(useTabStore.getState().drafts[first]).toMatchObject({ name: "Untitled Request", method: "POST", url: "" });
    for (let i = 1; i < MAX_DRAFT_TABS; i++) expect(tabActions.openDraft(USER, WS)).not.toBeNull();
    const before = tabs();
    expect(tabActions.openDraft(USER, WS, { name: "Login Copy" })).toBeNull();
    expect(tabs()).toBe(before);
    // Another workspace has its own 50.
    expect(tabActions.openDraft(USER, "other-ws")).not.toBeNull();
  });

  it("takes no slot for fields the record refuses", async () => {
    await tabActions.hydrate(USER, WS);
    expect(() => tabActions.openDraft(USER, WS, { name: "n".repeat(201) })).toThrow();
    expect(tabActions.draftCount(USER, WS)).toBe(0);
    expect(tabs().open).toEqual([]);
  });

  it("are written encrypted into the user's local store: the database file holds no payload text", async () => {
    await tabActions.hydrate(USER, WS);
    const id = tabActions.openDraft(USER, WS, { url: "https://api.example.test/login", headers: [] })!;
    tabActions.setDraft(id, request({ url: "https://api.example.test/login", auth: { type: "bearer", bearer: { token: "tok-5e5a3f-secret" } } }));
    await tabActions.flush();
    expect((await storedRow()).get(id)?.url).toBe("https://api.example.test/login");
    db.raw.pragma("wal_checkpoint(TRUNCATE)");
    const file = readFileSync(join(dir, "local.db")).toString("latin1");
    expect(file).not.toContain("tok-5e5a3f-secret");
    expect(file).not.toContain("api.example.test");
    expect(localStorage.getItem(`vl.drafts.${USER}.${WS}`)).toBeNull();
    expect(JSON.stringify({ ...localStorage })).not.toContain("api.example.test");
  });

  it("move to the saved item's tab on conversion, with the section chosen for them", async () => {
    await tabActions.hydrate(USER, WS);
    tabActions.open(USER, WS, "a");
    const draft = tabActions.openDraft(USER, WS, { url: "https://x.test" })!;
    tabActions.open(USER, WS, "b");
    tabActions.activate(USER, WS, draft);
    tabActions.setSubTab(draft, "headers");
    tabActions.setSubTab(`${draft}:scripts`, "post");
    tabActions.convertDraft(USER, WS, draft, "item");
    await tabActions.flush();
    expect(tabs()).toEqual({ open: ["a", "item", "b"], active: "item" });
    expect(useTabStore.getState().subTabs).toEqual({ item: "headers", "item:scripts": "post" });
    expect(useTabStore.getState().drafts[draft]).toBeUndefined();
    expect((await storedRow()).size).toBe(0);
  });

  it("show a failed write in the state, and clear it once a write succeeds", async () => {
    await tabActions.hydrate(USER, WS);
    const id = tabActions.openDraft(USER, WS)!;
    await tabActions.flush();
    db.close();
    tabActions.setDraft(id, request({ url: "https://lost.test" }));
    await tabActions.flush();
    expect(useTabStore.getState().draftWriteErrors[WS]).toMatch(/not open|closed/i);
    // The draft itself stays in memory.
    expect(useTabStore.getState().drafts[id]).toMatchObject({ url: "https://lost.test" });
    db = openTestDatabase(join(dir, "local.db"));
    local = createLocalStore(db.connection, createRowCipher(new Uint8Array(32).fill(3)), USER);
    tabActions.setDraft(id, request({ url: "https://kept.test" }));
    await tabActions.flush();
    expect(useTabStore.getState().draftWriteErrors[WS]).toBeUndefined();
    expect((await storedRow()).get(id)?.url).toBe("https://kept.test");
  });
});

describe("writing draft edits", () => {
  const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));
  /** The drafts storage with each written record kept, in order. */
  function countWrites(): string[] {
    const written: string[] = [];
    configureDraftStorage({
      values: async () => ({
        get: (name) => local.kv.get(name),
        set: async (name, value) => {
          written.push(value);
          await local.kv.set(name, value);
        },
      }),
    });
    return written;
  }

  it("writes a burst of edits once, after the quiet time, with the last edit", async () => {
    await tabActions.hydrate(USER, WS);
    const id = tabActions.openDraft(USER, WS)!;
    await tabActions.flush();
    const written = countWrites();
    for (const url of ["h", "ht", "htt", "http://a.test"]) tabActions.setDraft(id, request({ url }));
    await pause(DRAFT_WRITE_QUIET_MS / 3);
    expect(written).toEqual([]);
    await pause(DRAFT_WRITE_QUIET_MS);
    await tabActions.flush();
    expect(written).toHaveLength(1);
    expect((await storedRow()).get(id)?.url).toBe("http://a.test");
    // An edit that leaves the record as it was written is not written again.
    tabActions.setDraft(id, request({ url: "http://a.test" }));
    await tabActions.flush();
    expect(written).toHaveLength(1);
  });

  it.each<[string, (other: string) => void | Promise<void>]>([
    ["another draft tab is closed", (other) => tabActions.close(USER, WS, other)],
    ["the page goes away", () => tabActions.writeWaitingEdits()],
    ["the user signs out", () => resetTabs()],
  ])("keeps the last edit when %s before the quiet time is over", async (_case, act) => {
    await tabActions.hydrate(USER, WS);
    const id = tabActions.openDraft(USER, WS)!;
    const other = tabActions.openDraft(USER, WS)!;
    await tabActions.flush();
    tabActions.setDraft(id, request({ url: "http://last.test" }));
    await act(other);
    // Well before the quiet time: the write went out at once.
    await pause(DRAFT_WRITE_QUIET_MS / 10);
    expect((await storedRow()).get(id)?.url).toBe("http://last.test");
  });
});

describe("hydrate", () => {
  async function store(drafts: unknown, open: { openItemIds: unknown; activeItemId: unknown } | string) {
    await local.kv.set(draftsRowName(WS), typeof drafts === "string" ? drafts : JSON.stringify(drafts));
    localStorage.setItem(openTabsKey(USER, WS), typeof open === "string" ? open : JSON.stringify(open));
  }
  const good = "draft:0190a000-0000-7000-8000-000000000001";
  const invalid = "draft:0190a000-0000-7000-8000-000000000002";
  const missing = "draft:0190a000-0000-7000-8000-000000000003";

  it("keeps valid drafts only, and drops the open draft tabs whose content is invalid or missing", async () => {
    await store(
      { [good]: { name: "Kept", url: "https://k.test" }, [invalid]: { method: "FETCH" }, "item-1": { name: "Not a draft id" } },
      { openItemIds: ["item-1", invalid, good, missing, 7], activeItemId: missing },
    );
    const hydrating = tabActions.hydrate(USER, WS);
    // Item tabs come back at once; draft tabs once their contents are read.
    expect(tabs().open).toEqual(["item-1", invalid, good, missing]);
    await hydrating;
    expect(tabs()).toEqual({ open: ["item-1", good], active: "item-1" });
    expect(Object.keys(useTabStore.getState().drafts)).toEqual([good]);
    expect(tabActions.draftCount(USER, WS)).toBe(1);
  });

  it.each([
    ["unreadable drafts", "{not json", { openItemIds: ["a", good], activeItemId: good }, { open: ["a"], active: "a" }],
    ["an unreadable open list", {}, "[broken", { open: [], active: null }],
    ["an active tab that is not open", {}, { openItemIds: ["a", "b"], activeItemId: "z" }, { open: ["a", "b"], active: "a" }],
  ])("gives no tabs or drafts for what it cannot read: %s", async (_case, drafts, open, expected) => {
    await store(drafts, open);
    await tabActions.hydrate(USER, WS);
    expect(tabs()).toEqual(expected);
  });

  it("runs once per workspace until the reset", async () => {
    await store({ [good]: { name: "Kept" } }, { openItemIds: [good], activeItemId: good });
    await tabActions.hydrate(USER, WS);
    tabActions.close(USER, WS, good);
    await tabActions.hydrate(USER, WS);
    expect(tabs().open).toEqual([]);
    await tabActions.flush();
    resetTabs();
    expect(useTabStore.getState().byWorkspace).toEqual({});
    await tabActions.hydrate(USER, WS);
    expect(tabs().open).toEqual([]);
  });

  it("never loses a draft edited or opened before the stored drafts were read", async () => {
    const other = "draft:0190a000-0000-7000-8000-000000000009";
    await store({ [good]: { name: "Stored", url: "https://old.test" }, [other]: { name: "Other" } }, { openItemIds: [good, other], activeItemId: good });
    const hydrating = tabActions.hydrate(USER, WS);
    tabActions.setDraft(good, request({ name: "Edited", url: "https://new.test" }));
    const opened = tabActions.openDraft(USER, WS, { url: "https://opened.test" })!;
    await hydrating;
    await tabActions.flush();
    expect(useTabStore.getState().drafts[good]).toMatchObject({ name: "Edited", url: "https://new.test" });
    expect(tabs().open).toEqual([good, other, opened]);
    const row = await storedRow();
    expect([...row.keys()].sort()).toEqual([good, other, opened].sort());
    expect(row.get(good)?.url).toBe("https://new.test");
  });

  it("waits for a user, and keeps tabs opened before it after the stored ones", async () => {
    await store({ [good]: { name: "Kept" } }, { openItemIds: ["a", good], activeItemId: good });
    await tabActions.hydrate("", WS);
    expect(tabs().open).toEqual([]);
    tabActions.open(USER, WS, "linked");
    await tabActions.hydrate(USER, WS);
    expect(tabs()).toEqual({ open: ["a", good, "linked"], active: "linked" });
  });

  it("keeps the draft tabs listed and never overwrites the stored drafts when they cannot be read", async () => {
    await store({ [good]: { name: "Kept", url: "https://k.test" } }, { openItemIds: ["a", good], activeItemId: good });
    db.close();
    await tabActions.hydrate(USER, WS);
    expect(tabs()).toEqual({ open: ["a", good], active: good });
    tabActions.openDraft(USER, WS);
    await tabActions.flush();
    expect(useTabStore.getState().draftWriteErrors[WS]).toBe("the stored unsaved requests could not be read");
    db = openTestDatabase(join(dir, "local.db"));
    local = createLocalStore(db.connection, createRowCipher(new Uint8Array(32).fill(3)), USER);
    expect([...(await storedRow()).keys()]).toEqual([good]);
  });

  it("brings back the edits of saved items that are still open, with what they were made on", async () => {
    const saved = request({ url: "https://a.test/v1" });
    const forget = tabActions.readSavedFrom(WS, (id) => (id.startsWith("item-") ? { type: "request", payload: saved } : undefined));
    try {
      await tabActions.hydrate(USER, WS);
      setOpen(["item-1", "item-2"], "item-1");
      tabActions.setDraft("item-1", request({ url: "https://a.test/v2" }));
      tabActions.setDraft("item-2", request({ url: "https://a.test/v3" }));
      expect(tabActions.draftCount(USER, WS)).toBe(0);
      tabActions.close(USER, WS, "item-2");
      await tabActions.flush();
      const row = JSON.parse((await local.kv.get(draftsRowName(WS)))!) as Record<string, { type: string; payload: { url: string }; base: { url: string } }>;
      expect(Object.keys(row)).toEqual(["item-1"]);
      expect(row["item-1"]).toMatchObject({ type: "request", payload: { url: "https://a.test/v2" }, base: { url: "https://a.test/v1" } });

      // Beside it, an edit that is not a valid payload of its type and one whose tab is not open.
      row["item-3"] = { ...row["item-1"]!, payload: { method: "FETCH" } as never };
      row["item-4"] = row["item-1"]!;
      await local.kv.set(draftsRowName(WS), JSON.stringify(row));
      localStorage.setItem(openTabsKey(USER, WS), JSON.stringify({ openItemIds: ["item-1", "item-3"], activeItemId: "item-1" }));
      resetTabs();
      await tabActions.hydrate(USER, WS);
      expect(useTabStore.getState().drafts).toEqual({ "item-1": request({ url: "https://a.test/v2" }) });
      await tabActions.flush();
      expect(Object.keys(JSON.parse((await local.kv.get(draftsRowName(WS)))!) as object)).toEqual(["item-1"]);
    } finally {
      forget();
    }
  });

  it("leaves nothing of a previous user once reset while a read is still running", async () => {
    await store({ [good]: { name: "Theirs" } }, { openItemIds: [good], activeItemId: good });
    const hydrating = tabActions.hydrate(USER, WS);
    resetTabs();
    await hydrating;
    expect(useTabStore.getState().drafts).toEqual({});
  });
});
