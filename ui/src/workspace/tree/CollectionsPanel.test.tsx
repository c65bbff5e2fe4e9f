// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { Profiler } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Workspace } from "../../shared/api/records";
import { ToastProvider } from "../../shared/ui/Toast";
import { TooltipProvider } from "../../shared/ui/Tooltip";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, ME, WS, testStore } from "../../sync/workspaceStore.testkit";
import { WorkbenchContext, type WorkbenchContextValue } from "../context";
import { CollectionsPanel } from "./CollectionsPanel";
import { expandedRowActions } from "./expandedRows";
import { useFavouritesStore } from "../favourites";
import { setTabs as setTabsOf, tabsOf as tabsIn } from "../tabs/tabStore.testkit";
import { createImportedItems } from "../../transfer/createImportedItems";
import { ImportBuilder } from "../../transfer/importBuilder";


const A = "0190a000-0000-7000-8000-00000000000a";
const B = "0190a000-0000-7000-8000-00000000000b";
const F = "0190a000-0000-7000-8000-0000000000f1";
const R1 = "0190a000-0000-7000-8000-0000000000a1";
const R2 = "0190a000-0000-7000-8000-0000000000a2";

// jsdom lays nothing out: the tree's scrolling box gets the height it has in the window, so that
// the rows in view are drawn.
const clientHeight = Object.getOwnPropertyDescriptor(Element.prototype, "clientHeight")!;
beforeAll(() => {
  Object.defineProperty(Element.prototype, "clientHeight", {
    configurable: true,
    get(this: Element) {
      return this.getAttribute("role") === "tree" ? 600 : 0;
    },
  });
});
afterAll(() => Object.defineProperty(Element.prototype, "clientHeight", clientHeight));

let service: FakeItemService;
let store: WorkspaceStore;

beforeEach(async () => {
  localStorage.clear();
  expandedRowActions.reset();
  setTabsOf(WS, { open: [], active: null, drafts: {} });
  useFavouritesStore.setState({ ids: new Set() });
  service = new FakeItemService();
  service.put(A, "collection", null, { name: "Alpha" }, { sortKey: "a0" });
  service.put(B, "collection", null, { name: "Beta" }, { sortKey: "a1" });
  service.put(F, "folder", A, { name: "Folder" }, { sortKey: "a0" });
  service.put(R1, "request", F, { name: "List users", method: "DELETE" }, { sortKey: "a0" });
  store = testStore(service);
});

afterEach(cleanup);

/** `onCommit` is called each time the panel or anything in it is put on screen. */
function mount(canEditItems = true, onCommit: () => void = () => undefined) {
  const context = {
    workspace: { id: WS, role: canEditItems ? "editor" : "viewer" } as Workspace,
    workspaces: [],
    store,
    userId: ME,
    canEditItems,
    canManageWorkspace: false,
    appVersion: "1.0.0",
    openSettings: () => undefined,
  } satisfies WorkbenchContextValue;
  render(
    <WorkbenchContext.Provider value={context}>
      <TooltipProvider>
        <ToastProvider>
          <div style={{ height: 600 }}>
            <Profiler id="collections" onRender={onCommit}>
              <CollectionsPanel />
            </Profiler>
          </div>
        </ToastProvider>
      </TooltipProvider>
    </WorkbenchContext.Provider>,
  );
}

const byId = (id: string) => screen.getByTestId(id);
const rowIds = () => screen.queryAllByRole("treeitem").map((row) => row.dataset.treeRow);
const toasts = () => screen.queryAllByTestId("toast").map((t) => t.textContent);
const nameOf = (id: string) => (store.get(id)!.payload as { name: string }).name;

describe("the collections panel", () => {
  it("shows placeholders until loaded, then the collections with favourites first", async () => {
    mount();
    expect(byId("collections-loading")).toBeInTheDocument();
    await act(() => store.load());
    expect(rowIds()).toEqual([A, B]);
    act(() => useFavouritesStore.setState({ ids: new Set([B]) }));
    expect(rowIds()).toEqual([B, A]);
  });

  it("shows a member's name with its direction override and control characters as marks, stored as written", async () => {
    const named = "0190a000-0000-7000-8000-0000000000c1";
    service.put(named, "collection", null, { name: "Shared API \u202Egnp.exe\u0007" }, { sortKey: "a2" });
    mount();
    await act(() => store.load());
    const shown = screen.getByTestId(`tree-collection-${named}`).querySelector(".vl-tree-name")!;
    expect(shown.tagName).toBe("BDI");
    expect(shown.textContent).toBe("Shared API <U+202E>gnp.exe\u2407");
    expect(nameOf(named)).toBe("Shared API \u202Egnp.exe\u0007");
  });

  it("opens a collection's tab and expands it on click, never collapsing; the chevron toggles", async () => {
    await store.load();
    mount();
    fireEvent.click(byId(`tree-collection-${A}`));
    expect(rowIds()).toEqual([A, F, B]);
    expect(tabsIn(WS).active).toBe(A);
    fireEvent.click(byId(`tree-collection-${A}`));
    expect(rowIds()).toEqual([A, F, B]);
    fireEvent.click(byId(`tree-toggle-${A}`));
    expect(rowIds()).toEqual([A, B]);
    expect(JSON.parse(localStorage.getItem(`vl.tree.${WS}`)!)).toEqual([]);
  });

  it("expands the ancestors of the active tab's item", async () => {
    await store.load();
    mount();
    act(() => setTabsOf(WS, { open: [R1], active: R1 }));
    await waitFor(() => expect(rowIds()).toEqual([A, F, R1, B]));
    expect(byId(`tree-request-${R1}`)).toHaveTextContent("DEL");

    // The user closes the folder; a pull that changes the tree leaves it closed.
    fireEvent.click(byId(`tree-toggle-${F}`));
    expect(rowIds()).toEqual([A, F, B]);
    service.put(R2, "request", F, { name: "New user", method: "POST" }, { sortKey: "a1" });
    await act(() => store.pull());
    expect(store.get(R2)).toBeDefined();
    expect(rowIds()).toEqual([A, F, B]);
    // Another tab made active opens its ancestors again.
    act(() => setTabsOf(WS, { open: [R1, R2], active: R2 }));
    await waitFor(() => expect(rowIds()).toEqual([A, F, R1, R2, B]));
  });

  it("expands the ancestors of an active tab's item that arrives after its tab", async () => {
    await store.load();
    mount();
    act(() => setTabsOf(WS, { open: [R2], active: R2 }));
    service.put(R2, "request", F, { name: "New user", method: "POST" }, { sortKey: "a1" });
    await act(() => store.pull());
    await waitFor(() => expect(rowIds()).toEqual([A, F, R1, R2, B]));
  });

  it("renames inline with F2; an unchanged name, Escape or a name the record refuses change nothing", async () => {
    await store.load();
    mount();
    const row = byId(`tree-collection-${B}`);
    fireEvent.keyDown(row, { key: "F2" });
    fireEvent.change(byId(`tree-rename-${B}`), { target: { value: "  Gamma " } });
    fireEvent.keyDown(byId(`tree-rename-${B}`), { key: "Enter" });
    expect(nameOf(B)).toBe("Gamma");
    expect(screen.queryByTestId(`tree-rename-${B}`)).toBeNull();

    for (const [value, key] of [["Gamma", "Enter"], ["Delta", "Escape"], ["x".repeat(201), "Enter"]] as const) {
      fireEvent.keyDown(byId(`tree-collection-${B}`), { key: "F2" });
      fireEvent.change(byId(`tree-rename-${B}`), { target: { value } });
      fireEvent.keyDown(byId(`tree-rename-${B}`), { key });
      expect(nameOf(B)).toBe("Gamma");
    }
    expect(toasts()).toEqual(["Names are 1 to 200 characters."]);
  });

  it("lets viewers neither rename nor create", async () => {
    await store.load();
    mount(false);
    fireEvent.keyDown(byId(`tree-collection-${B}`), { key: "F2" });
    expect(screen.queryByTestId(`tree-rename-${B}`)).toBeNull();
    expect(screen.queryByTestId("collections-new")).toBeNull();
    expect(screen.queryByTestId("collections-import")).toBeNull();
  });

  it("creates a collection from the inline row, a blank name giving New Collection", async () => {
    await store.load();
    mount();
    fireEvent.click(byId("collections-new"));
    expect(byId("collections-new-name")).toHaveValue("New Collection");
    fireEvent.change(byId("collections-new-name"), { target: { value: " " } });
    fireEvent.keyDown(byId("collections-new-name"), { key: "Enter" });
    const made = store.orderedChildren(null)[0]!;
    expect(nameOf(made.id)).toBe("New Collection");
    expect(rowIds()[0]).toBe(made.id);
  });

  it.each([
    ["into an empty workspace", true],
    ["beside other collections", false],
  ])("draws an imported collection's row in the render that brings it, not after measuring: %s", async (_, emptied) => {
    if (emptied) service.items.clear();
    await store.load();
    const shown: (string | undefined)[][] = [];
    mount(true, () => shown.push(rowIds()));
    shown.length = 0;
    const builder = new ImportBuilder();
    const root = builder.add("collection", null, { name: "Shop" })!;
    for (let i = 0; i < 99; i++) builder.add("request", root, { name: `R${i}`, url: `https://api.test/${i}` });
    const outcome = await act(() => createImportedItems(store, builder.result("collection", "Shop"), { userId: ME, workspaceId: WS, openDraft: () => null }));
    const rows = emptied ? [outcome.rootId] : [A, B, outcome.rootId];
    expect(rowIds()).toEqual(rows);
    expect(shown.length).toBeGreaterThan(0);
    expect(shown).toEqual(shown.map(() => rows));
  });

  it("shows the empty state with its button for editors", async () => {
    service.items.clear();
    await store.load();
    mount();
    expect(byId("collections-empty")).toHaveTextContent("No collections yet");
    expect(byId("collections-empty")).toHaveTextContent("Create a collection to group your requests.");
    fireEvent.click(byId("collections-empty-create"));
    expect(byId("collections-new-name")).toHaveFocus();
  });
});
