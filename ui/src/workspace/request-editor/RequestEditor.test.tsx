// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { RequestPayloadSchema, type RequestPayload } from "../../shared/records/requestPayload";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, ME, WS, testStore } from "../../sync/workspaceStore.testkit";
import { WorkbenchContext, type WorkbenchContextValue } from "../context";
import { useDialogStore, dialogActions } from "../dialogs";
import { isTabDirty, markFocusUrl } from "../editing";
import { resetTabs, tabActions, useTabStore } from "../tabs";
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import { RequestEditor } from "./RequestEditor";
import { allowWidgetLists, renderWithHost } from "./testkit";

beforeAll(allowWidgetLists);
beforeEach(() => {
  resetTabs();
  dialogActions.close();
});
afterEach(cleanup);

function workspaceStore() {
  return testStore(new FakeItemService());
}

function renderEditor(tabId: string, store: WorkspaceStore, canEditItems = true) {
  const context = { store, userId: ME, canEditItems, canManageWorkspace: false, appVersion: "1.0.0", workspace: { id: WS }, workspaces: [], openSettings: () => undefined };
  return renderWithHost(
    // As the program renders it: effects run twice, so what is asked once must survive that.
    <StrictMode>
      <WorkbenchContext.Provider value={context as unknown as WorkbenchContextValue}>
        <RequestEditor itemId={tabId} />
      </WorkbenchContext.Provider>
    </StrictMode>,
  );
}

const blank = (change: Partial<RequestPayload> = {}) => ({ ...RequestPayloadSchema.parse({}), ...change });
const draftOf = (tabId: string) => useTabStore.getState().drafts[tabId] as RequestPayload | undefined;

function storedRequest(store: WorkspaceStore, payload: Partial<RequestPayload> = {}) {
  const collection = store.createCollection("Shop");
  const folder = store.createFolder(collection.id, "Orders")!;
  return store.createRequest(folder.id, { name: "List orders", url: "http://127.0.0.1:9/orders", ...payload });
}

function paste(field: HTMLElement, text: string) {
  fireEvent.paste(field, { clipboardData: { getData: (type: string) => (type === "text/plain" ? text : "") } });
}

describe("a draft tab", () => {
  it("with a blank draft is not dirty for closing, but Save stays enabled and asks for a place", () => {
    const store = workspaceStore();
    tabActions.setDraft("draft:1", blank() as ItemPayload);
    renderEditor("draft:1", store);
    expect(isTabDirty(store, "draft:1")).toBe(false);
    expect(screen.getByTestId("request-save")).toBeEnabled();
    expect(screen.queryByTestId("request-save-menu")).toBeNull();
    fireEvent.click(screen.getByTestId("request-save"));
    expect(useDialogStore.getState().saveRequest).toEqual({ tabId: "draft:1", mode: "save" });
  });

  it("takes its new name into the draft", async () => {
    const store = workspaceStore();
    tabActions.setDraft("draft:2", blank() as ItemPayload);
    const { user } = renderEditor("draft:2", store);
    await user.click(screen.getByTestId("request-name"));
    await user.clear(screen.getByTestId("request-name-input"));
    await user.type(screen.getByTestId("request-name-input"), "Health{Enter}");
    expect(draftOf("draft:2")!.name).toBe("Health");
    expect(screen.getByTestId("request-name")).toHaveTextContent("Health");
  });

  it("focuses the URL field once when the tree marked the tab", () => {
    const store = workspaceStore();
    tabActions.setDraft("draft:3", blank() as ItemPayload);
    markFocusUrl("draft:3");
    const first = renderEditor("draft:3", store);
    expect(screen.getByTestId("request-url")).toHaveFocus();
    first.unmount();
    renderEditor("draft:3", store);
    expect(screen.getByTestId("request-url")).not.toHaveFocus();
  });

  it("shows nothing without a draft", () => {
    renderEditor("draft:none", workspaceStore());
    expect(screen.queryByTestId("request-editor")).toBeNull();
  });
});

describe("an item tab", () => {
  it("shows the place, is clean until edited, and saves into the store", async () => {
    const store = workspaceStore();
    const item = storedRequest(store);
    const { user } = renderEditor(item.id, store);
    expect(screen.getByTestId("request-crumbs")).toHaveTextContent("Shop / Orders / List orders");
    expect(screen.getByTestId("request-save")).toBeDisabled();

    await user.type(screen.getByTestId("request-url"), "/:id?page=2");
    expect(draftOf(item.id)).toMatchObject({
      url: "http://127.0.0.1:9/orders/:id?page=2",
      params: [{ key: "page", value: "2" }],
      pathVariables: [{ key: "id", value: "" }],
    });
    expect(screen.getByTestId("request-tab-params")).toHaveTextContent("Params (2)");
    expect(screen.getByTestId("request-save")).toBeEnabled();

    await user.click(screen.getByTestId("request-save"));
    expect((store.get(item.id)!.payload as RequestPayload).url).toBe("http://127.0.0.1:9/orders/:id?page=2");
    expect(draftOf(item.id)).toBeUndefined();
    expect(screen.getByTestId("request-save")).toBeDisabled();
  });

  it("rebuilds the URL from edited parameter rows", async () => {
    const store = workspaceStore();
    const item = storedRequest(store, { url: "http://h/p?a=1", params: [{ id: "p1", key: "a", value: "1", description: "", enabled: true }] });
    const { user } = renderEditor(item.id, store);
    await user.type(screen.getByTestId("params-value-0"), "0");
    expect(screen.getByTestId("request-url")).toHaveValue("http://h/p?a=10");
    await user.click(screen.getByTestId("params-enabled-0"));
    expect(screen.getByTestId("request-url")).toHaveValue("http://h/p");
  });

  it("counts the automatic headers of the preview with the user's own", async () => {
    const store = workspaceStore();
    const item = storedRequest(store, { headers: [{ id: "h1", key: "X-One", value: "1", description: "", enabled: true }] });
    const { user } = renderEditor(item.id, store);
    const count = Number(/\((\d+)\)/.exec(screen.getByTestId("request-tab-headers").textContent!)![1]);
    await user.click(screen.getByTestId("request-tab-headers"));
    const hidden = Number(/^(\d+) hidden$/.exec(screen.getByTestId("headers-hidden-toggle").textContent!)![1]);
    expect(hidden).toBeGreaterThan(0);
    expect(count).toBe(hidden + 1);
    await user.click(screen.getByTestId("headers-hidden-toggle"));
    expect(screen.getByTestId("headers-hidden-user-agent")).toHaveTextContent("User-Agent");
    expect(screen.getByTestId("headers-hidden-toggle")).toHaveTextContent("Hide auto-generated headers");
  });

  it("works the preview out again once typing stops: a header typed in takes over the automatic one", async () => {
    const store = workspaceStore();
    const item = storedRequest(store);
    const { user } = renderEditor(item.id, store);
    await user.click(screen.getByTestId("request-tab-headers"));
    await user.click(screen.getByTestId("headers-hidden-toggle"));
    const hiddenBefore = screen.getAllByTestId(/^headers-hidden-(?!toggle)/).length;
    expect(screen.getByTestId("headers-hidden-user-agent")).toBeInTheDocument();
    await user.type(screen.getByTestId("headers-key-0"), "User-Agent");
    await waitFor(() => expect(screen.queryByTestId("headers-hidden-user-agent")).toBeNull());
    expect(screen.getAllByTestId(/^headers-hidden-(?!toggle)/).length).toBe(hiddenBefore - 1);
    expect(screen.getByTestId("request-tab-headers")).toHaveTextContent(`(${hiddenBefore})`);
  });

  it("lets a viewer edit but not save, and says so once the tab is dirty", async () => {
    const store = workspaceStore();
    const item = storedRequest(store);
    const { user } = renderEditor(item.id, store, false);
    expect(screen.queryByTestId("request-save")).toBeNull();
    expect(screen.getByTestId("request-name")).toBeDisabled();
    expect(screen.queryByTestId("request-view-only")).toBeNull();
    await user.type(screen.getByTestId("request-url"), "/x");
    expect(screen.getByTestId("request-view-only")).toHaveTextContent("Changes can't be saved (view only)");
    expect(screen.getByTestId("request-send")).toBeEnabled();
  });

  it("offers Keep mine and Use theirs on a conflict", async () => {
    const store = workspaceStore();
    const item = storedRequest(store);
    const { user } = renderEditor(item.id, store);
    await user.type(screen.getByTestId("request-url"), "/mine");
    act(() => tabActions.markConflict(item.id, true));
    expect(screen.getByTestId("request-conflict")).toHaveTextContent("This request was changed by someone else.");
    await user.click(screen.getByRole("button", { name: "Keep mine" }));
    expect((store.get(item.id)!.payload as RequestPayload).url).toBe("http://127.0.0.1:9/orders/mine");
    expect(screen.queryByTestId("request-conflict")).toBeNull();

    await user.type(screen.getByTestId("request-url"), "/more");
    act(() => tabActions.markConflict(item.id, true));
    await user.click(screen.getByRole("button", { name: "Use theirs" }));
    expect(draftOf(item.id)).toBeUndefined();
    expect(screen.getByTestId("request-url")).toHaveValue("http://127.0.0.1:9/orders/mine");
  });
});

describe("pasting into the URL field", () => {
  const scripts = { preRequest: "// before", postResponse: "" };

  it("takes over a cURL command, keeping name, description and scripts", async () => {
    const store = workspaceStore();
    tabActions.setDraft("draft:c", blank({ name: "Mine", description: "kept", scripts }) as ItemPayload);
    renderEditor("draft:c", store);
    paste(screen.getByTestId("request-url"), "curl -X POST 'https://api.test/items/:id?x=1' -H 'X-Key: k' -u ann:pw --data-raw '{\"a\":1}' --max-redirs 3");
    const draft = draftOf("draft:c")!;
    expect(draft).toMatchObject({
      name: "Mine",
      description: "kept",
      scripts,
      method: "POST",
      url: "https://api.test/items/:id?x=1",
      params: [{ key: "x", value: "1" }],
      pathVariables: [{ key: "id" }],
      headers: [{ key: "X-Key", value: "k" }],
      body: { mode: "raw", raw: '{"a":1}' },
      auth: { type: "basic", username: "ann", password: "pw" },
      settings: { maxRedirects: 3 },
    });
    await waitFor(() => expect(screen.getByTestId("toast")).toHaveTextContent("Imported from cURL"));
    expect(screen.getByTestId("toast")).toHaveAttribute("data-tone", "success");
  });

  it("pastes ordinary text without its line breaks, at the caret", () => {
    tabActions.setDraft("draft:t", blank({ url: "http://h/" }) as ItemPayload);
    renderEditor("draft:t", workspaceStore());
    const field = screen.getByTestId("request-url") as HTMLInputElement;
    field.setSelectionRange(9, 9);
    paste(field, "a/\nb\r\n");
    expect(draftOf("draft:t")!.url).toBe("http://h/a/b");
    expect(field.selectionStart).toBe(12);
  });

  it("keeps the draft and says why when a cURL command cannot be read", async () => {
    tabActions.setDraft("draft:f", blank({ url: "http://kept/" }) as ItemPayload);
    renderEditor("draft:f", workspaceStore());
    paste(screen.getByTestId("request-url"), "curl -X POST");
    await waitFor(() => expect(screen.getByTestId("toast")).toHaveTextContent("The cURL command has no URL."));
    expect(screen.getByTestId("toast")).toHaveAttribute("data-tone", "danger");
    expect(draftOf("draft:f")!.url).toBe("http://kept/");
  });
});
