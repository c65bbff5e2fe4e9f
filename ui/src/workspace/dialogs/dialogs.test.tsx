// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { Workspace } from "../../shared/api/records";
import { ToastProvider } from "../../shared/ui/Toast";
import { TooltipProvider } from "../../shared/ui/Tooltip";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, ME, WS, testStore } from "../../sync/workspaceStore.testkit";
import { WorkbenchContext, type WorkbenchContextValue } from "../context";
import { setTabs as setTabsOf, tabsOf as tabsIn } from "../tabs/tabStore.testkit";
import { dialogActions, useDialogStore } from "./dialogStore";
import { MoveItemDialog } from "./MoveItemDialog";
import { SaveRequestDialog } from "./SaveRequestDialog";
import { pickedFor, recordPick } from "../request-editor/pickedFiles";


const A = "0190a000-0000-7000-8000-00000000000a";
const B = "0190a000-0000-7000-8000-00000000000b";
const F = "0190a000-0000-7000-8000-0000000000f1";
const G = "0190a000-0000-7000-8000-0000000000f2";
const R1 = "0190a000-0000-7000-8000-0000000000a1";
const DRAFT = "draft:0190a000-0000-7000-8000-0000000000d1";

let store: WorkspaceStore;

beforeEach(async () => {
  const service = new FakeItemService();
  service.put(A, "collection", null, { name: "Alpha" }, { sortKey: "a0" });
  service.put(B, "collection", null, { name: "Beta" }, { sortKey: "a1" });
  service.put(F, "folder", A, { name: "Folder" }, { sortKey: "a0" });
  service.put(G, "folder", F, { name: "Inner" }, { sortKey: "a0" });
  service.put(R1, "request", A, { name: "List users", method: "POST", url: "https://api.test/users" }, { sortKey: "a1" });
  store = testStore(service);
  await store.load();
  setTabsOf(WS, { open: [], active: null, drafts: {} });
  dialogActions.close();
});

afterEach(cleanup);

function mount() {
  const context = {
    workspace: { id: WS, role: "editor" } as Workspace,
    workspaces: [],
    store,
    userId: ME,
    canEditItems: true,
    canManageWorkspace: false,
    appVersion: "1.0.0",
    openSettings: () => undefined,
  } satisfies WorkbenchContextValue;
  render(
    <WorkbenchContext.Provider value={context}>
      <TooltipProvider>
        <ToastProvider>
          <SaveRequestDialog />
          <MoveItemDialog />
        </ToastProvider>
      </TooltipProvider>
    </WorkbenchContext.Provider>,
  );
}

const byId = (id: string) => screen.getByTestId(id);
const toasts = () => screen.queryAllByTestId("toast").map((t) => t.textContent);
const requestsUnder = (parentId: string) =>
  store.orderedChildren(parentId).filter((i) => i.type === "request").map((i) => i.payload as { name: string; url: string; method: string });

/** The name field has the focus and its whole text selected, so typing replaces it. */
function expectWholeNameSelected(name: string) {
  const field = byId("save-request-name") as HTMLInputElement;
  expect(field).toHaveFocus();
  expect([field.selectionStart, field.selectionEnd]).toEqual([0, name.length]);
}

describe("the save dialog", () => {
  it.each([
    ["save as: a copy under the same parent", "saveAs", "List users Copy", "Save request as"],
    ["save of a saved request's tab", "save", "List users", "Save request"],
  ] as const)("%s", (_case, mode, name, title) => {
    mount();
    dialogActions.openSave(R1, mode);
    return waitFor(() => {
      expect(byId("save-request-dialog")).toHaveTextContent(title);
      expect(byId("save-request-name")).toHaveValue(name);
      expect(byId(`save-request-location-${A}`)).toHaveAttribute("aria-selected", "true");
      expectWholeNameSelected(name);
    });
  });

  it("saves a draft under the chosen folder, its tab becoming the item's; a blank name keeps the draft's own", async () => {
    setTabsOf(WS, { open: [DRAFT], active: DRAFT, drafts: { [DRAFT]: parsePayload("request", { name: "Orders", url: "https://api.test/orders" }) } });
    recordPick(DRAFT, "/home/me/orders.csv");
    mount();
    dialogActions.openSave(DRAFT);
    await screen.findByTestId("save-request-dialog");
    expect(byId("save-request-submit")).toBeDisabled();
    expectWholeNameSelected("Orders");
    fireEvent.change(byId("save-request-name"), { target: { value: "   " } });
    // The chosen location starts expanded; the folder shows once its collection is open.
    fireEvent.click(within(byId(`save-request-location-${A}`)).getByLabelText("Expand"));
    fireEvent.click(byId(`save-request-location-${F}`));
    fireEvent.click(byId("save-request-submit"));
    await waitFor(() => expect(screen.queryByTestId("save-request-dialog")).toBeNull());
    expect(requestsUnder(F)).toEqual([expect.objectContaining({ name: "Orders", url: "https://api.test/orders" })]);
    const saved = store.orderedChildren(F).find((i) => i.type === "request")!;
    expect(tabsIn(WS)).toMatchObject({ open: [saved.id], active: saved.id, drafts: {} });
    // The file picked for the draft on this device counts as picked for the request it became.
    expect(pickedFor(saved.id)).toEqual(new Set(["/home/me/orders.csv"]));
    expect(toasts()).toContain("Request saved");
    expect(useDialogStore.getState().saveRequest).toBeNull();
  });

  it("saves as a copy under a new collection made in the dialog, and opens the copy's tab", async () => {
    mount();
    dialogActions.openSave(R1, "saveAs");
    await screen.findByTestId("save-request-dialog");
    fireEvent.click(byId("save-request-new-collection"));
    fireEvent.change(byId("save-request-new-collection-name"), { target: { value: "  Archive " } });
    fireEvent.keyDown(byId("save-request-new-collection-name"), { key: "Enter" });
    const archive = store.orderedChildren(null).find((i) => (i.payload as { name: string }).name === "Archive")!;
    expect(archive).toBeDefined();
    await waitFor(() => expect(byId(`save-request-location-${archive.id}`)).toHaveAttribute("aria-selected", "true"));
    fireEvent.click(byId("save-request-submit"));
    await waitFor(() => expect(toasts()).toContain("Request copied"));
    expect(requestsUnder(archive.id)).toEqual([expect.objectContaining({ name: "List users Copy", method: "POST" })]);
    expect(requestsUnder(A)).toEqual([expect.objectContaining({ name: "List users" })]);
    expect(tabsIn(WS).active).toBe(store.orderedChildren(archive.id)[0]!.id);
  });

  it("asks for a location when the draft has none, and a name the record refuses saves nothing", async () => {
    setTabsOf(WS, { drafts: { [DRAFT]: parsePayload("request", { name: "Orders" }) } });
    mount();
    dialogActions.openSave(DRAFT);
    await screen.findByTestId("save-request-dialog");
    fireEvent.click(byId(`save-request-location-${B}`));
    fireEvent.change(byId("save-request-name"), { target: { value: "x".repeat(201) } });
    fireEvent.click(byId("save-request-submit"));
    expect(await screen.findByTestId("save-request-error")).toHaveTextContent("Names are 1 to 200 characters.");
    expect(requestsUnder(B)).toEqual([]);
    expect(byId("save-request-dialog")).toBeInTheDocument();
  });
});

describe("the move dialog", () => {
  it("never offers the current parent nor the item's own folders, and moves to the end", async () => {
    mount();
    dialogActions.openMove(F);
    const dialog = await screen.findByTestId("move-dialog");
    expect(dialog).toHaveTextContent("Move “Folder”");
    // Alpha is the folder's parent; Inner lies inside it.
    fireEvent.click(within(byId(`move-location-${A}`)).getByLabelText("Expand"));
    fireEvent.click(within(byId(`move-location-${F}`)).getByLabelText("Expand"));
    for (const blocked of [A, F, G]) {
      expect(byId(`move-location-${blocked}`)).toHaveAttribute("aria-disabled", "true");
      expect(byId(`move-location-${blocked}`)).not.toHaveAttribute("tabindex");
      fireEvent.click(byId(`move-location-${blocked}`));
    }
    expect(byId("move-submit")).toBeDisabled();
    fireEvent.keyDown(byId(`move-location-${B}`), { key: "Enter" });
    fireEvent.click(byId("move-submit"));
    await waitFor(() => expect(screen.queryByTestId("move-dialog")).toBeNull());
    expect(store.get(F)!.parentId).toBe(B);
    expect(store.get(G)!.collectionId).toBe(B);
  });

  it("moves a request to the end of its new folder", async () => {
    mount();
    dialogActions.openMove(R1);
    await screen.findByTestId("move-dialog");
    expect(byId(`move-location-${A}`)).toHaveAttribute("aria-disabled", "true");
    fireEvent.click(within(byId(`move-location-${A}`)).getByLabelText("Expand"));
    fireEvent.click(byId(`move-location-${F}`));
    fireEvent.click(byId("move-submit"));
    await waitFor(() => expect(screen.queryByTestId("move-dialog")).toBeNull());
    expect(store.orderedChildren(F).map((i) => i.id)).toEqual([G, R1]);
  });
});
