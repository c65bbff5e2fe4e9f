// The user's local store as the program opens it at boot, over a real SQLite database, across
// runs of the program in which the database can or cannot be opened.
import { afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadCrypto } from "../crypto/sodium";
import { createDesktopBridge } from "../platform/desktopBridge";
import { localStoreFactory } from "../sync/localStore";
import { memorySecureStore, openTestDatabase, sqlHost, type TestDatabase } from "../sync/localStore.testkit";
import { closeLocalStore } from "../sync/localStoreSession";
import { resetTabs, tabActions, useTabStore } from "../workspace/tabs";
import { desktopBootSteps } from "./boot";

// The page (jsdom's), in a suite that runs in Node for the test database's sake.
const jsdomModule = "jsdom";
const { JSDOM } = (await import(/* @vite-ignore */ jsdomModule)) as { JSDOM: new (html: string, options: { url: string }) => { window: Window } };
const page = new JSDOM("", { url: "http://localhost/" }).window;
for (const name of ["window", "localStorage", "navigator"] as const) {
  Object.defineProperty(globalThis, name, { value: name === "window" ? page : page[name], configurable: true });
}

const USER = "0190a000-0000-7000-8000-0000000000e1";
const WS = "0190a000-0000-7000-8000-0000000000a1";

let dir: string;
let db: TestDatabase;
const secure = memorySecureStore();

beforeAll(() => loadCrypto());
beforeEach(() => {
  localStorage.clear();
  secure.values.clear();
  dir = mkdtempSync(join(tmpdir(), "velloran-local-data-"));
  db = openTestDatabase(join(dir, "velloran.db"));
});
afterEach(async () => {
  await quit();
  db.close();
  rmSync(dir, { recursive: true, force: true });
});

/** A run of the program: the bridge over the host's database, the services made as at boot, the workspace's tabs started. */
async function run(options: { loadError?: string } = {}) {
  desktopBootSteps.prepareServices(createDesktopBridge({ transport: sqlHost(db, secure.store, options), localStores: localStoreFactory }));
  await tabActions.hydrate(USER, WS);
}

async function quit() {
  await tabActions.flush();
  resetTabs();
  closeLocalStore();
}

const tabs = () => useTabStore.getState().byWorkspace[WS];

it("keeps the draft tabs listed through a run whose database cannot be opened; the next run finds them and their content", async () => {
  await run();
  const draft = tabActions.openDraft(USER, WS, { url: "https://kept.test", method: "POST" })!;
  tabActions.open(USER, WS, "item-1");
  await quit();
  await run({ loadError: "database is locked" });
  expect(tabs()).toEqual({ open: [draft, "item-1"], active: "item-1" });
  expect(useTabStore.getState().drafts[draft]).toBeUndefined();
  await quit();
  await run();
  expect(tabs()).toEqual({ open: [draft, "item-1"], active: "item-1" });
  expect(useTabStore.getState().drafts[draft]).toMatchObject({ url: "https://kept.test", method: "POST" });
});

it("drops a draft tab whose content the database no longer has", async () => {
  await run();
  const draft = tabActions.openDraft(USER, WS, { url: "https://gone.test" })!;
  tabActions.open(USER, WS, "item-1");
  await quit();
  db.raw.prepare("DELETE FROM kv").run();
  await run();
  expect(tabs()).toEqual({ open: ["item-1"], active: "item-1" });
  expect(useTabStore.getState().drafts[draft]).toBeUndefined();
});
