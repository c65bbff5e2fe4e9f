// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, loadedStore, ME, WS } from "../../sync/workspaceStore.testkit";
import { MAX_DRAFT_TABS, resetTabs, tabActions, useTabStore } from "../tabs";
import { createImportedItems, IMPORT_CHUNK_MS, IMPORT_FRAME_BUDGET_MS, type ImportEngine } from "../../transfer/createImportedItems";
import { importCurl } from "../../transfer/curlImport";
import { ImportBuilder, type ImportResult } from "../../transfer/importBuilder";
import { importEntries } from "./ImportDialog";
import { detectImportEntry } from "../../transfer/importDetection";


let service: FakeItemService;
let store: WorkspaceStore;
/** The number of items in the workspace at each flush the import asked for. */
let flushedAt: number[];
let engine: ImportEngine;

const owner = { userId: ME, workspaceId: WS, openDraft: tabActions.openDraft };
const liveItems = () => [...store.getSnapshot().items.values()].filter((item) => !item.deleted);

beforeEach(async () => {
  service = new FakeItemService();
  store = await loadedStore(service);
  flushedAt = [];
  engine = {
    importItem: (...args) => store.importItem(...args),
    flush: () => {
      flushedAt.push(liveItems().length);
      return store.flush();
    },
  };
});

afterEach(() => resetTabs());

/** A collection with `requests` requests, half of them in a folder. */
function collection(requests: number): ImportResult {
  const builder = new ImportBuilder();
  const root = builder.add("collection", null, { name: "Big" })!;
  const folder = builder.add("folder", root, { name: "Half" })!;
  for (let i = 0; i < requests; i++) builder.add("request", i % 2 ? folder : root, { name: `R${i}`, url: `https://api.test/${i}` });
  return builder.result("collection", "Big");
}

describe("createImportedItems", () => {
  it("creates every item under its new parent, flushing after each 100 and after the last", async () => {
    const progress: [number, number][] = [];
    const outcome = await createImportedItems(engine, collection(248), owner, (done, total) => progress.push([done, total]));

    expect(outcome).toMatchObject({ draftId: null, created: 250, skipped: 0 });
    expect(flushedAt).toEqual([100, 200, 250]);
    expect(progress).toEqual([
      [0, 250],
      [100, 250],
      [200, 250],
      [250, 250],
    ]);
    const items = liveItems();
    const root = items.find((item) => item.id === outcome.rootId);
    expect(root?.payload?.name).toBe("Big");
    const folder = items.find((item) => item.type === "folder");
    expect(folder?.parentId).toBe(root?.id);
    expect(items.filter((item) => item.parentId === folder?.id)).toHaveLength(124);
    // The import does not wait for the sends; what it queued reaches the service.
    await store.flush();
    expect(service.items.size).toBe(250);
  });

  it("shows the first hundred at once and every item when it answers, not each hundred between", async () => {
    // The clock stands still, so every hundred comes within the quarter second after the first;
    // the first send is held until the import has answered.
    vi.useFakeTimers({ toFake: ["performance"] });
    let open!: () => void;
    service.gate = new Promise((resolve) => (open = resolve));
    try {
      const shown: number[] = [];
      store.subscribe(() => shown.push(liveItems().length));
      const together: ImportEngine = { ...engine, editTogether: (edits, showNow) => store.editTogether(edits, showNow) };
      await createImportedItems(together, collection(498), owner);
      expect(shown[0]).toBe(100);
      expect(shown.at(-1)).toBe(500);
      expect(shown.filter((count) => count > 100 && count < 500)).toEqual([]);
      service.gate = null;
      open();
      await store.flush();
      expect(service.items.size).toBe(500);
    } finally {
      vi.useRealTimers();
    }
  });

  it("makes no item before the frame that shows the dialog busy", async () => {
    const frames: (() => void)[] = [];
    vi.stubGlobal("requestAnimationFrame", (draw: () => void) => frames.push(draw));
    try {
      const importing = createImportedItems(engine, collection(8), owner);
      await vi.waitFor(() => expect(frames).toHaveLength(1));
      // The page's other work runs meanwhile; still nothing made.
      await new Promise((done) => setTimeout(done, 10));
      expect(liveItems()).toHaveLength(0);
      frames.shift()!();
      while (frames.length > 0) frames.shift()!();
      expect((await importing).created).toBe(10);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("makes items in changes of a few milliseconds, and waits for a frame after each frame's budget of work", async () => {
    // Each item takes a millisecond.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => clock);
    let made = 0;
    const changes: number[] = [];
    const flushes: number[] = [];
    const timed: ImportEngine = {
      importItem: (...args) => ((clock += 1), made++, engine.importItem(...args)),
      flush: () => (flushes.push(made), store.flush()),
      editTogether: (edits, showNow) => {
        const before = made;
        const answer = store.editTogether(edits, showNow);
        changes.push(made - before);
        return answer;
      },
    };
    // The times at which the import waited for a frame.
    const frames: number[] = [];
    vi.stubGlobal("requestAnimationFrame", (draw: () => void) => (frames.push(clock), setTimeout(draw, 0)));
    const outcome = await createImportedItems(timed, collection(248), owner);
    expect(outcome.created).toBe(250);
    expect(flushes).toEqual([100, 200, 250]);
    // A change ends once its time is up, and never holds items of two batches.
    expect(changes.every((count) => count === IMPORT_CHUNK_MS || count === 2)).toBe(true);
    expect(changes.reduce((sum, count) => sum + count, 0)).toBe(250);
    const worked = frames.map((at, i) => at - (frames[i - 1] ?? 0));
    expect(worked.length).toBeGreaterThan(10);
    expect(Math.max(...worked)).toBeLessThanOrEqual(IMPORT_FRAME_BUDGET_MS + IMPORT_CHUNK_MS);
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("makes no more flushes of its own after one fails", async () => {
    // The clock stands still: no frame's budget runs out before the first flush.
    vi.spyOn(performance, "now").mockReturnValue(0);
    service.batchFailures.push(new Error("connection reset"));
    const outcome = await createImportedItems(engine, collection(248), owner);
    expect(outcome.created).toBe(250);
    expect(flushedAt).toEqual([100]);
    vi.restoreAllMocks();
  });

  it("skips the items whose parent could not be created, and a refused item", async () => {
    const builder = new ImportBuilder();
    const root = builder.add("collection", null, { name: "C" })!;
    builder.add("request", root, { name: "kept" });
    const result = builder.result("collection", "C");
    // A request at the top level is refused by the workspace, and its child with it.
    result.items.push({ id: "loose", type: "folder", parentId: "nowhere", sortKey: "a0", payload: { name: "orphan" } } as never);
    result.items.push({ id: "r", type: "request", parentId: null, sortKey: "a0", payload: result.items[1]!.payload });
    const outcome = await createImportedItems(engine, result, owner);
    expect(outcome).toMatchObject({ created: 2, skipped: 2 });
    expect(liveItems().map((item) => item.payload?.name).sort()).toEqual(["C", "kept"]);
  });

  it("answers no root for a workspace import", async () => {
    const builder = new ImportBuilder();
    builder.add("collection", null, { name: "A" });
    builder.add("environment", null, { name: "Env" });
    const outcome = await createImportedItems(engine, builder.result("workspace", "Team"), owner);
    expect(outcome).toEqual({ rootId: null, draftId: null, created: 2, skipped: 0 });
  });

  it("opens a cURL command as a new draft tab and creates no item", async () => {
    const outcome = await createImportedItems(engine, importCurl("curl -X POST https://api.test/login -d 'a=1'"), owner);
    expect(outcome).toMatchObject({ rootId: null, created: 0, skipped: 0 });
    expect(outcome.draftId).not.toBeNull();
    const draft = useTabStore.getState().drafts[outcome.draftId!];
    expect(draft).toMatchObject({ method: "POST", url: "https://api.test/login" });
    expect(liveItems()).toHaveLength(0);
    expect(flushedAt).toEqual([]);
  });

  it("counts the command as skipped when no more drafts can be opened", async () => {
    for (let i = 0; i < MAX_DRAFT_TABS; i++) expect(tabActions.openDraft(ME, WS)).not.toBeNull();
    const outcome = await createImportedItems(engine, importCurl("curl https://api.test"), owner);
    expect(outcome).toEqual({ rootId: null, draftId: null, created: 0, skipped: 1 });
  });
});

describe("importEntries", () => {
  const run = () => ({ engine, userId: ME, workspaceId: WS, progress: () => undefined });
  const curl = detectImportEntry("text", "Pasted text", "curl https://api.test/me");
  const environment = detectImportEntry("k", "env.json", JSON.stringify({ name: "E", _postman_variable_scope: "environment", values: [] }));
  const unreadable = (key: string) => detectImportEntry(key, `${key}.json`, "{");

  it.each([
    ["items created", [environment], "Imported 1 item", "success"],
    ["a cURL command only", [curl], "Imported from cURL", "success"],
    ["nothing ready", [detectImportEntry("k", "x", "{}")], "Nothing was imported", "warning"],
    ["items beside two files that could not be read", [environment, unreadable("a"), unreadable("b")], "Imported 1 item (2 files skipped)", "success"],
    ["a cURL command beside a file that could not be read", [curl, unreadable("a")], "Imported from cURL (1 file skipped)", "success"],
  ])("toasts for %s", async (_case, entries, message, tone) => {
    expect(await importEntries(entries, run())).toMatchObject({ message, tone });
  });

  it("counts what was skipped and remembers the draft tab", async () => {
    for (let i = 0; i < MAX_DRAFT_TABS; i++) tabActions.openDraft(ME, WS);
    const outcome = await importEntries([environment, curl], run());
    expect(outcome).toEqual({ message: "Imported 1 item (1 skipped)", tone: "success", draftId: null });
  });

  it("reports progress across entries, leaving requests out of the total", async () => {
    const seen: [number, number][] = [];
    const two = detectImportEntry("k2", "env2.json", JSON.stringify({ name: "F", _postman_variable_scope: "globals", values: [] }));
    const outcome = await importEntries([environment, curl, two], { ...run(), progress: (done, total) => seen.push([done, total]) });
    expect(seen.at(-1)).toEqual([2, 2]);
    expect(seen.every(([, total]) => total === 2)).toBe(true);
    expect(outcome.draftId).not.toBeNull();
  });
});
