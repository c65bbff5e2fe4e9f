import { afterEach, describe, expect, it } from "vitest";
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, WS, testStore } from "../../sync/workspaceStore.testkit";
import { configureDraftStorage } from "../tabs/draftStorage";
import { resetTabs, tabActions, useTabStore } from "../tabs/tabStore";
import { consumeFocusUrl, deepEqual, dropSettledDraft, isBlankRequest, isTabDirty, markFocusUrl, requestPayloadForTab, saveTab } from "./editingState";

const blank = parsePayload("request", { name: "Untitled Request" });
const DRAFT = "draft:0190a000-0000-7000-8000-000000000001";

async function workspace() {
  const service = new FakeItemService();
  service.put("c1", "collection", null, { name: "API" });
  service.put("r1", "request", "c1", { name: "Login", url: "https://a.test" });
  const store = testStore(service);
  await store.load();
  return { service, store };
}
const saved = (store: WorkspaceStore, id: string) => store.get(id)!.payload as RequestPayload;

configureDraftStorage({ values: () => Promise.reject(new Error("no local store in this suite")) });
afterEach(() => resetTabs());

describe("deep comparison", () => {
  it.each<[string, unknown, unknown, boolean]>([
    ["key order does not matter", { a: 1, b: [1, { c: 2 }] }, { b: [1, { c: 2 }], a: 1 }, true],
    ["lists compare in order", [1, 2], [2, 1], false],
    ["a list is not an object with index keys", [1], { 0: 1 }, false],
    ["a missing key differs from an undefined one", { a: undefined }, { b: undefined }, false],
    ["null is not an object", null, {}, false],
  ])("%s", (_case, a, b, equal) => expect(deepEqual(a, b)).toBe(equal));
});

describe("blank requests", () => {
  it.each<[string, Partial<RequestPayload>, boolean]>([
    ["a new draft", {}, true],
    ["a name and a method alone", { name: "X", method: "POST" }, true],
    ["a URL", { url: "https://x.test" }, false],
    ["a header row", { headers: [{ id: "h", key: "", value: "", description: "", enabled: true }] }, false],
    ["a body mode", { body: { ...blank.body, mode: "raw" } }, false],
    ["an authorization of its own", { auth: { type: "none" } }, false],
  ])("%s: %s", (_case, fields, expected) => expect(isBlankRequest({ ...blank, ...fields } as RequestPayload)).toBe(expected));
});

describe("dirty tabs and saving", () => {
  it("a draft tab is dirty for closing only once its draft is not blank, and saving it needs a location", async () => {
    const { store } = await workspace();
    tabActions.setDraft(DRAFT, blank);
    expect(isTabDirty(store, DRAFT)).toBe(false);
    expect(saveTab(store, DRAFT, true)).toBe("needs-location");
    tabActions.setDraft(DRAFT, { ...blank, url: "https://x.test" });
    expect(isTabDirty(store, DRAFT)).toBe(true);
    expect(requestPayloadForTab(store, DRAFT)?.url).toBe("https://x.test");
  });

  it("an item tab is dirty while its draft differs from the stored payload; saving hands the draft to the store", async () => {
    const { service, store } = await workspace();
    expect(saveTab(store, "r1", true)).toBe("clean");
    tabActions.setDraft("r1", { ...saved(store, "r1") });
    expect(isTabDirty(store, "r1")).toBe(false);
    expect(saveTab(store, "r1", true)).toBe("clean");
    tabActions.setDraft("r1", { ...saved(store, "r1"), url: "https://b.test" });
    expect(isTabDirty(store, "r1")).toBe(true);
    expect(requestPayloadForTab(store, "r1")?.url).toBe("https://b.test");
    expect(requestPayloadForTab(store, "c1")).toBeUndefined();
    expect(saveTab(store, "r1", true)).toBe("saved");
    expect(saved(store, "r1").url).toBe("https://b.test");
    // Saved but not yet confirmed: the draft stays until nothing is pending.
    expect(dropSettledDraft(store, "r1")).toBe(false);
    await store.flush();
    expect((service.payloadOf("r1") as RequestPayload).url).toBe("https://b.test");
    expect(dropSettledDraft(store, "r1")).toBe(true);
    expect(useTabStore.getState().drafts["r1"]).toBeUndefined();
  });

  it("drops an undone edit, but never while the tab is marked in conflict, and never a draft tab's", async () => {
    const { store } = await workspace();
    tabActions.setDraft("r1", { ...saved(store, "r1"), url: "https://b.test" });
    expect(dropSettledDraft(store, "r1")).toBe(false);
    tabActions.setDraft("r1", { ...saved(store, "r1") });
    tabActions.markConflict("r1", true);
    expect(dropSettledDraft(store, "r1")).toBe(false);
    tabActions.markConflict("r1", false);
    expect(dropSettledDraft(store, "r1")).toBe(true);
    tabActions.setDraft(DRAFT, blank);
    expect(dropSettledDraft(store, DRAFT)).toBe(false);
  });

  it("a tab of a deleted item, or the globals tab without globals, has nothing to save", async () => {
    const { store } = await workspace();
    tabActions.setDraft("r1", { ...saved(store, "r1"), url: "https://b.test" });
    store.remove("r1");
    expect(isTabDirty(store, "r1")).toBe(false);
    tabActions.setDraft(`globals:${WS}`, blank);
    expect(saveTab(store, `globals:${WS}`, true)).toBe("clean");
  });
});

it("remembers one tab to focus the URL of, answering once", () => {
  markFocusUrl("a");
  markFocusUrl("b");
  expect([consumeFocusUrl("a"), consumeFocusUrl("b"), consumeFocusUrl("b")]).toEqual([false, true, false]);
});
