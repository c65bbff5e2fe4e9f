import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { loadCrypto } from "../../crypto/sodium";
import type { VariableOp } from "../../request/scriptRun";
import type { VariableRow } from "../../shared/records/rows";
import { createLocalStore } from "../../sync/localStore";
import { createRowCipher } from "../../sync/localStoreCipher";
import { openTestDatabase, type TestDatabase } from "../../sync/localStore.testkit";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, ME, WS, testStore } from "../../sync/workspaceStore.testkit";
import { deleteEnvironment, environmentItems } from "./environmentItems";
import {
  activeEnvKey,
  configureEnvironmentHost,
  defaultGlobals,
  environmentActions,
  globalsRowName,
  globalsTabId,
  legacyGlobalsKey,
  useEnvironmentStore,
} from "./environmentStore";
import { activeEnvironment, addVariable, resolveVariables } from "./lookups";
import { resetTabs } from "../tabs/tabStore";
import { environmentTabs } from "./environmentTabs";
import { applyVariableMutations, upsertVariable } from "./variableRules";

const OTHER_WS = "0190a000-0000-7000-8000-0000000000fe";

const row = (id: string, key: string, value: string, extra: Partial<VariableRow> = {}): VariableRow => ({
  id,
  key,
  value,
  description: "",
  enabled: true,
  secret: false,
  ...extra,
});
const set = (key: string, value: string): VariableOp => ({ op: "set", key, value });
const unset = (key: string): VariableOp => ({ op: "unset", key });
/** Rows as [key, value, enabled], ids left out: new rows have new ids. */
const shape = (rows: readonly VariableRow[]) => rows.map((r) => [r.key, r.value, r.enabled]);

describe("scripts' changes to a variable list", () => {
  const cases: { name: string; rows: VariableRow[]; ops: VariableOp[]; expected: (string | boolean)[][] }[] = [
    {
      name: "set changes the enabled row of a key held by a disabled and an enabled row",
      rows: [row("1", "a", "old-off", { enabled: false }), row("2", "a", "old-on")],
      ops: [set("a", "new")],
      expected: [
        ["a", "old-off", false],
        ["a", "new", true],
      ],
    },
    {
      name: "set on a key held only by a disabled row gives it the value and enables it",
      rows: [row("1", "a", "old", { enabled: false })],
      ops: [set("a", "new")],
      expected: [["a", "new", true]],
    },
    {
      name: "set on a new key appends an enabled row",
      rows: [row("1", "a", "1")],
      ops: [set("b", "2")],
      expected: [
        ["a", "1", true],
        ["b", "2", true],
      ],
    },
    {
      name: "unset removes every row of the key",
      rows: [row("1", "a", "1"), row("2", "b", "2"), row("3", "a", "3", { enabled: false })],
      ops: [unset("a")],
      expected: [["b", "2", true]],
    },
    {
      name: "operations apply in order: unset then set leaves one new row",
      rows: [row("1", "a", "1"), row("2", "a", "2")],
      ops: [unset("a"), set("a", "3")],
      expected: [["a", "3", true]],
    },
    {
      name: "set twice on a new key appends once",
      rows: [],
      ops: [set("a", "1"), set("a", "2")],
      expected: [["a", "2", true]],
    },
  ];
  it.each(cases)("$name", ({ rows, ops, expected }) => {
    const before = structuredClone(rows);
    expect(shape(applyVariableMutations(rows, ops))).toEqual(expected);
    expect(rows).toEqual(before);
  });

  it("keeps the other fields of a changed row and gives a new row empty description, not secret", () => {
    const [changed, added] = applyVariableMutations([row("1", "a", "x", { description: "d", secret: true, enabled: false })], [set("a", "y"), set("b", "z")]);
    expect(changed).toEqual({ id: "1", key: "a", value: "y", description: "d", enabled: true, secret: true });
    expect(added).toMatchObject({ key: "b", value: "z", description: "", enabled: true, secret: false });
    expect(added!.id).toMatch(/^[0-9a-f-]{36}$/);
  });
});

describe("adding a variable to a list", () => {
  it.each([
    { name: "a disabled row of the key is changed and enabled", rows: [row("1", "a", "old", { enabled: false }), row("2", "a", "x")], expected: [["a", "new", true], ["a", "x", true]] },
    { name: "the first row of the key is changed", rows: [row("1", "a", "1"), row("2", "a", "2")], expected: [["a", "new", true], ["a", "2", true]] },
    { name: "a missing key is appended", rows: [row("1", "b", "1")], expected: [["b", "1", true], ["a", "new", true]] },
  ])("$name", ({ rows, expected }) => {
    expect(shape(upsertVariable(rows, "a", "new"))).toEqual(expected);
  });
});

let db: TestDatabase;
// The page's own storage, as the web view has it.
const { JSDOM } = (await import("jsdom" as string)) as { JSDOM: new (html: string, options: { url: string }) => { window: Window } };
const localStorage = new JSDOM("", { url: "http://localhost/" }).window.localStorage;

function realValues() {
  const key = new Uint8Array(32).fill(7);
  const store = createLocalStore(db.connection, createRowCipher(key), ME);
  configureEnvironmentHost({ values: async () => store.kv, storage: () => localStorage });
  return store;
}

/** Makes every write of a key-value row fail, as a full disk does. */
const failWrites = () => db.raw.exec("CREATE TRIGGER kv_full BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
const allowWrites = () => db.raw.exec("DROP TRIGGER kv_full");

beforeAll(() => loadCrypto());
beforeEach(() => {
  db = openTestDatabase();
  localStorage.clear();
});
afterEach(() => {
  environmentActions.reset();
  resetTabs();
  configureEnvironmentHost(null);
  db.close();
});

const globalKeys = () => useEnvironmentStore.getState().globals.variables.map((v) => `${v.key}=${v.value}`);

describe("globals on this device", () => {
  it("moves the legacy entry into the key-value row once and removes it", async () => {
    const kv = realValues().kv;
    localStorage.setItem(legacyGlobalsKey(ME, WS), JSON.stringify([row("1", "host", "legacy.test")]));
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["host=legacy.test"]);
    expect(localStorage.getItem(legacyGlobalsKey(ME, WS))).toBeNull();
    expect(JSON.parse((await kv.get(globalsRowName(WS)))!)).toEqual([row("1", "host", "legacy.test")]);

    environmentActions.reset();
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["host=legacy.test"]);
  });

  it("keeps the legacy entry when the row cannot be written, shows it, and moves it on a later start", async () => {
    const kv = realValues().kv;
    const legacy = JSON.stringify([row("1", "host", "legacy.test")]);
    localStorage.setItem(legacyGlobalsKey(ME, WS), legacy);
    failWrites();
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["host=legacy.test"]);
    expect(localStorage.getItem(legacyGlobalsKey(ME, WS))).toBe(legacy);
    expect(await kv.get(globalsRowName(WS))).toBeNull();

    allowWrites();
    await environmentActions.hydrate(ME, WS);
    expect(localStorage.getItem(legacyGlobalsKey(ME, WS))).toBeNull();
    expect(await kv.get(globalsRowName(WS))).toBe(legacy);
  });

  it("a save after a failed move is not overwritten by the legacy entry on the next start", async () => {
    realValues();
    localStorage.setItem(legacyGlobalsKey(ME, WS), JSON.stringify([row("1", "host", "legacy.test")]));
    failWrites();
    await environmentActions.hydrate(ME, WS);
    allowWrites();
    await environmentActions.saveGlobals([row("1", "host", "saved.test")]);
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["host=saved.test"]);
  });

  it("saves the globals as the variables list and reads them back; other workspaces keep their own", async () => {
    const kv = realValues().kv;
    await environmentActions.hydrate(ME, WS);
    await environmentActions.saveGlobals([row("1", "token", "t", { secret: true })]);
    expect(JSON.parse((await kv.get(globalsRowName(WS)))!)).toEqual([row("1", "token", "t", { secret: true })]);
    await environmentActions.hydrate(ME, OTHER_WS);
    expect(useEnvironmentStore.getState().globals).toEqual(defaultGlobals);
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["token=t"]);
  });

  it.each([
    ["not JSON", "{"],
    ["not a list", JSON.stringify({ key: "a" })],
    ["a row with a wrong type", JSON.stringify([{ id: "1", key: "a", value: 5 }])],
  ])("a stored value that is %s gives the defaults", async (_name, text) => {
    await realValues().kv.set(globalsRowName(WS), text);
    await environmentActions.hydrate(ME, WS);
    expect(useEnvironmentStore.getState().globals).toEqual(defaultGlobals);
  });

  it("keeps the stored globals when a script writes one back before they are read", async () => {
    const kv = realValues().kv;
    await kv.set(globalsRowName(WS), JSON.stringify([row("1", "host", "stored.test"), row("2", "token", "old")]));
    const opening = environmentActions.hydrate(ME, WS);
    // What a script's write-back saves: its change applied to the globals as they stand now.
    const { globals } = useEnvironmentStore.getState();
    const saved = environmentActions.saveGlobals(applyVariableMutations(globals.variables, [set("token", "new"), set("added", "1")]));
    await Promise.all([opening, saved]);
    expect(globalKeys()).toEqual(["host=stored.test", "token=new", "added=1"]);
    environmentActions.reset();
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["host=stored.test", "token=new", "added=1"]);
  });

  it("drops only the stored rows that do not validate: a value longer than a variable may hold loses itself alone", async () => {
    const rows = [row("1", "a", "A"), row("2", "big", "x".repeat(100_001)), { id: "3", key: "b", value: 5 }, row("4", "c", "C")];
    await realValues().kv.set(globalsRowName(WS), JSON.stringify(rows));
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["a=A", "c=C"]);
  });

  it("discards globals that arrive for an owner a newer hydrate replaced", async () => {
    const kv = realValues().kv;
    await kv.set(globalsRowName(WS), JSON.stringify([row("1", "old", "ws1")]));
    await kv.set(globalsRowName(OTHER_WS), JSON.stringify([row("1", "new", "ws2")]));
    const first = environmentActions.hydrate(ME, WS);
    const second = environmentActions.hydrate(ME, OTHER_WS);
    await Promise.all([first, second]);
    expect(useEnvironmentStore.getState().owner).toEqual({ userId: ME, workspaceId: OTHER_WS });
    expect(globalKeys()).toEqual(["new=ws2"]);
  });
});

describe("the active environment", () => {
  it("is read per user and workspace as a JSON text; anything else is none", async () => {
    realValues();
    localStorage.setItem(activeEnvKey(ME, WS), JSON.stringify("env-1"));
    localStorage.setItem(activeEnvKey(ME, OTHER_WS), "42");
    await environmentActions.hydrate(ME, WS);
    expect(useEnvironmentStore.getState().activeEnvId).toBe("env-1");
    await environmentActions.hydrate(ME, OTHER_WS);
    expect(useEnvironmentStore.getState().activeEnvId).toBeNull();
    environmentActions.setActive("env-2");
    expect(localStorage.getItem(activeEnvKey(ME, OTHER_WS))).toBe('"env-2"');
    environmentActions.setActive(null);
    expect(localStorage.getItem(activeEnvKey(ME, OTHER_WS))).toBeNull();
  });

  it("is not set without an owner", () => {
    environmentActions.setActive("env-1");
    expect(useEnvironmentStore.getState().activeEnvId).toBeNull();
  });
});

const E1 = "0190a000-0000-7000-8000-000000000e01";
const E2 = "0190a000-0000-7000-8000-000000000e02";
const C = "0190a000-0000-7000-8000-000000000c01";
const R = "0190a000-0000-7000-8000-000000000a01";

async function workspace() {
  const service = new FakeItemService();
  service.put(E1, "environment", null, { name: "Dev", variables: [row("1", "host", "dev.test", { enabled: false })] });
  service.put(E2, "environment", null, { name: "Prod", variables: [] });
  service.put(C, "collection", null, { name: "API", variables: [row("2", "host", "collection.test")] });
  service.put(R, "request", C, { name: "Get" });
  const store = testStore(service);
  await store.load();
  realValues();
  await environmentActions.hydrate(ME, WS);
  return { store, service };
}

const variablesOf = (store: WorkspaceStore, id: string) => (store.get(id)!.payload as { variables: VariableRow[] }).variables;

describe("deleting environments", () => {
  it("clears the selection when the active one is deleted and leaves it for another", async () => {
    const { store } = await workspace();
    environmentActions.setActive(E1);
    deleteEnvironment(store, E2);
    expect(useEnvironmentStore.getState().activeEnvId).toBe(E1);
    deleteEnvironment(store, E1);
    expect(useEnvironmentStore.getState().activeEnvId).toBeNull();
    expect(localStorage.getItem(activeEnvKey(ME, WS))).toBeNull();
    expect(environmentItems(store)).toEqual([]);
  });

  it("an active id naming no environment counts as none", async () => {
    const { store } = await workspace();
    environmentActions.setActive(C);
    expect(activeEnvironment(store)).toBeNull();
  });
});

describe("adding a variable from outside the editors", () => {
  it("to the active environment changes its disabled row, saves it and changes its open draft", async () => {
    const { store, service } = await workspace();
    environmentActions.setActive(E1);
    environmentTabs.setDraft(E1, { schemaVersion: 1, name: "Dev (edited)", variables: [row("9", "other", "o")] });
    expect(addVariable(store, WS, R, "environment", "host", "added.test")).toBe(true);
    expect(shape(variablesOf(store, E1))).toEqual([["host", "added.test", true]]);
    expect(environmentTabs.draft(E1)).toMatchObject({ name: "Dev (edited)", variables: [{ key: "other" }, { key: "host", value: "added.test" }] });
    await store.flush();
    expect((service.payloadOf(E1) as { variables: VariableRow[] }).variables[0]).toMatchObject({ key: "host", value: "added.test", enabled: true });
  });

  it("to the item's collection, and the resolver sees it", async () => {
    const { store } = await workspace();
    expect(addVariable(store, WS, R, "collection", "token", "abc")).toBe(true);
    expect(resolveVariables(store, R).get("token")).toMatchObject({ value: "abc", scope: "collection" });
  });

  it.each([
    ["environment, with none active", "environment" as const, R],
    ["collection, for an item outside any collection", "collection" as const, E1],
    ["collection, with no item", "collection" as const, null],
  ])("to the %s is refused", async (_name, scope, item) => {
    const { store } = await workspace();
    expect(addVariable(store, WS, item, scope, "k", "v")).toBe(false);
  });

  it("to the globals saves them and changes the globals tab's open draft", async () => {
    const { store } = await workspace();
    environmentTabs.setDraft(globalsTabId(WS), { schemaVersion: 1, name: "Globals", variables: [] });
    expect(addVariable(store, WS, R, "global", "g", "1")).toBe(true);
    await environmentActions.saveGlobals(useEnvironmentStore.getState().globals.variables);
    expect(globalKeys()).toEqual(["g=1"]);
    expect(environmentTabs.draft(globalsTabId(WS))).toMatchObject({ variables: [{ key: "g", value: "1" }] });
    await environmentActions.hydrate(ME, WS);
    expect(globalKeys()).toEqual(["g=1"]);
  });
});

describe("resolving an item's variables", () => {
  it("reads the active environment, then the collection, then the globals; disabled rows do not count", async () => {
    const { store } = await workspace();
    await environmentActions.saveGlobals([row("3", "host", "global.test"), row("4", "only", "g")]);
    environmentActions.setActive(E1);
    const resolver = resolveVariables(store, R);
    expect(resolver.get("host")).toMatchObject({ value: "collection.test", scope: "collection" });
    expect(resolver.get("only")).toMatchObject({ scope: "global" });
    expect(resolveVariables(store, null).get("host")).toMatchObject({ value: "global.test", scope: "global" });
  });
});
