// @vitest-environment jsdom
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { RequestPayload } from "../shared/records/requestPayload";
import { activeId, byId, ME, openItem, openTabs, press, seed, tabNames, toasts, workbenchSuite, WS } from "./tabs.testkit";
import { MAX_DRAFT_TABS, resetTabs, tabActions, useTabStore } from "../workspace/tabs";
import { disposeAllWorkspaceStores } from "../sync/workspaceStores";

const { open, elsewhere } = workbenchSuite();

describe("the tab bar", () => {
  it("opens a blank draft tab with Ctrl+T and closes it without asking; a typed one asks", async () => {
    await open();
    expect(byId("workbench-empty")).toHaveTextContent("No request open");
    press("t", "KeyT");
    await waitFor(() => expect(tabNames()).toEqual(["Untitled Request"]));
    const first = activeId()!;
    expect(byId(`tab-${first}`)).toHaveAttribute("data-dirty", "false");
    press("w", "KeyW");
    await waitFor(() => expect(openTabs()).toHaveLength(0));
    expect(screen.queryByTestId("tab-unsaved-dialog")).toBeNull();

    fireEvent.click(byId("tabs-new"));
    const second = activeId()!;
    act(() => tabActions.setDraft(second, { ...(useTabStore.getState().drafts[second] as RequestPayload), url: "https://x.test" }));
    fireEvent.click(byId(`tab-close-${second}`));
    const dialog = await screen.findByTestId("tab-unsaved-dialog");
    expect(dialog).toHaveTextContent("Do you want to save changes to “Untitled Request”?");
    fireEvent.click(byId("tab-unsaved-cancel"));
    await waitFor(() => expect(screen.queryByTestId("tab-unsaved-dialog")).toBeNull());
    expect(tabNames()).toEqual(["Untitled Request"]);
    // Saving a draft tab needs a place: the tab stays open.
    fireEvent.click(byId(`tab-close-${second}`));
    fireEvent.click(await screen.findByTestId("tab-unsaved-save"));
    expect(tabNames()).toEqual(["Untitled Request"]);
    fireEvent.click(byId(`tab-close-${second}`));
    fireEvent.click(await screen.findByTestId("tab-unsaved-discard"));
    await waitFor(() => expect(openTabs()).toHaveLength(0));
  });

  it("saves a changed item from the dialog and closes its tab; the middle button closes a clean tab", async () => {
    const store = await open();
    const { login, logout } = seed(store);
    openItem(login.id);
    openItem(logout.id);
    expect(tabNames()).toEqual(["Login", "Logout"]);
    fireEvent(byId(`tab-${logout.id}`), new MouseEvent("auxclick", { button: 1, bubbles: true }));
    expect(tabNames()).toEqual(["Login"]);
    act(() => tabActions.setDraft(login.id, { ...(login.payload as RequestPayload), url: "https://a.test/v2" }));
    expect(byId(`tab-${login.id}`)).toHaveAttribute("data-dirty", "true");
    fireEvent.click(byId(`tab-close-${login.id}`));
    fireEvent.click(await screen.findByTestId("tab-unsaved-save"));
    await waitFor(() => expect(openTabs()).toHaveLength(0));
    expect((store.get(login.id)!.payload as RequestPayload).url).toBe("https://a.test/v2");
  });

  it("closes others and all but the dirty ones, and duplicates a request into a draft named with Copy", async () => {
    const store = await open();
    const { collection, login, logout } = seed(store);
    for (const id of [collection.id, login.id, logout.id]) openItem(id);
    act(() => tabActions.setDraft(logout.id, { ...(logout.payload as RequestPayload), method: "DELETE" }));
    fireEvent.contextMenu(byId(`tab-${login.id}`));
    fireEvent.click(await screen.findByTestId("tab-menu-duplicate"));
    await waitFor(() => expect(tabNames()).toEqual(["API", "Login", "Logout", "Login Copy"]));
    const copy = useTabStore.getState().drafts[activeId()!] as RequestPayload;
    expect(copy).toMatchObject({ name: "Login Copy", url: "https://a.test/login" });

    fireEvent.contextMenu(byId(`tab-${collection.id}`));
    expect(screen.queryByTestId("tab-menu-duplicate")).toBeNull();
    fireEvent.click(await screen.findByTestId("tab-menu-close-others"));
    // The copy is a draft tab with a URL, so it is dirty too.
    await waitFor(() => expect(tabNames()).toEqual(["API", "Logout", "Login Copy"]));
    fireEvent.contextMenu(byId(`tab-${collection.id}`));
    fireEvent.click(await screen.findByTestId("tab-menu-close-all"));
    await waitFor(() => expect(tabNames()).toEqual(["Logout", "Login Copy"]));
  });

  it("duplicates a request whose name is near the limit into a draft tab named within it", async () => {
    const store = await open();
    const { login } = seed(store);
    act(() => void store.rename(login.id, "n".repeat(198)));
    openItem(login.id);
    fireEvent.contextMenu(byId(`tab-${login.id}`));
    fireEvent.click(await screen.findByTestId("tab-menu-duplicate"));
    await waitFor(() => expect(tabNames()).toEqual(["n".repeat(198), `${"n".repeat(195)} Copy`]));
    expect(tabActions.draftCount(ME, WS)).toBe(1);
  });

  it("refuses the 51st draft tab with a warning, a duplicate counting as one", async () => {
    const store = await open();
    const { login } = seed(store);
    act(() => {
      for (let i = 0; i < MAX_DRAFT_TABS - 1; i++) tabActions.openDraft(ME, WS);
    });
    openItem(login.id);
    fireEvent.contextMenu(byId(`tab-${login.id}`));
    fireEvent.click(await screen.findByTestId("tab-menu-duplicate"));
    await waitFor(() => expect(tabActions.draftCount(ME, WS)).toBe(MAX_DRAFT_TABS));
    press("t", "KeyT");
    await waitFor(() => expect(toasts()).toContain("You can have up to 50 unsaved requests. Save or close some first."));
    expect(tabActions.draftCount(ME, WS)).toBe(MAX_DRAFT_TABS);
  });

  it("cycles with Ctrl+Tab, closes a deleted item's tab at the next snapshot, and keeps draft tabs", async () => {
    const store = await open();
    const { login, logout } = seed(store);
    openItem(login.id);
    act(() => void tabActions.openDraft(ME, WS));
    openItem(logout.id);
    press("Tab", "Tab");
    expect(activeId()).toBe(login.id);
    press("Tab", "Tab", { shiftKey: true });
    expect(activeId()).toBe(logout.id);
    act(() => store.remove(logout.id));
    await waitFor(() => expect(tabNames()).toEqual(["Login", "Untitled Request"]));
  });

  it("scrolls the newly active tab into view when the active tab changes", async () => {
    await open();
    act(() => {
      for (let i = 0; i < 12; i++) tabActions.openDraft(ME, WS);
    });
    const scrolled: (string | undefined)[] = [];
    const scrollIntoView = vi.fn(function (this: HTMLElement) {
      scrolled.push(this.dataset.testid);
    });
    Element.prototype.scrollIntoView = scrollIntoView;
    try {
      const first = openTabs()[0]!;
      fireEvent.click(first);
      await waitFor(() => expect(scrolled.at(-1)).toBe(first.dataset.testid));
      press("Tab", "Tab", { shiftKey: true });
      const last = openTabs().at(-1)!;
      await waitFor(() => expect(scrolled.at(-1)).toBe(last.dataset.testid));
      expect(scrollIntoView).toHaveBeenLastCalledWith({ block: "nearest", inline: "nearest" });
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });

  it("marks a tab whose item changed elsewhere, and the editor's banner keeps the user's version", async () => {
    const store = await open();
    const { collection } = seed(store);
    await act(() => store.flush());
    openItem(collection.id);
    act(() => tabActions.setDraft(collection.id, { ...collection.payload!, description: "Mine" } as never));
    // Someone else changes it on another device; the user's own edit then meets the newer version.
    const other = await elsewhere();
    other.updatePayload(collection.id, { ...other.get(collection.id)!.payload!, description: "Theirs" } as never);
    await other.flush();
    other.dispose();
    act(() => store.updatePayload(collection.id, { ...store.get(collection.id)!.payload!, description: "Mine too" } as never));
    await act(() => store.flush());
    const banner = await screen.findByTestId("container-conflict");
    expect(banner).toHaveTextContent("This collection was changed by someone else.");
    fireEvent.click(within(banner).getByTestId("container-conflict-keep"));
    await act(() => store.flush());
    expect(screen.queryByTestId("container-conflict")).toBeNull();
    const reader = await elsewhere();
    expect(reader.get(collection.id)!.payload).toMatchObject({ description: "Mine" });
    reader.dispose();
  });

  it.each([
    ["unchanged meanwhile, it is only marked changed", null],
    ["changed by someone else meanwhile, it is also in conflict", "Theirs"],
  ])("keeps an unsaved edit of a saved item when the window closes; after a restart, %s", async (_case, theirs) => {
    let store = await open();
    const { collection } = seed(store);
    await act(() => store.flush());
    openItem(collection.id);
    act(() => tabActions.setDraft(collection.id, { ...collection.payload!, description: "Mine" } as never));
    // The window closes (the host waits for the stored edits), and the program starts again.
    await act(() => tabActions.flush());
    cleanup();
    resetTabs();
    disposeAllWorkspaceStores();
    if (theirs !== null) {
      const other = await elsewhere();
      other.updatePayload(collection.id, { ...other.get(collection.id)!.payload!, description: theirs } as never);
      await other.flush();
      other.dispose();
    }
    store = await open();
    await waitFor(() => expect(byId(`tab-${collection.id}`)).toHaveAttribute("data-dirty", "true"));
    expect(useTabStore.getState().drafts[collection.id]).toMatchObject({ description: "Mine" });
    if (theirs === null) {
      expect(screen.queryByTestId("container-conflict")).toBeNull();
      return;
    }
    const banner = await screen.findByTestId("container-conflict");
    expect(banner).toHaveTextContent("This collection was changed by someone else.");
    fireEvent.click(within(banner).getByTestId("container-conflict-keep"));
    await act(() => store.flush());
    const reader = await elsewhere();
    expect(reader.get(collection.id)!.payload).toMatchObject({ description: "Mine" });
    reader.dispose();
  });

  it("for a viewer: Ctrl+S on a changed item sends nothing", async () => {
    const store = await open("viewer");
    const item = store.createCollection("Seen");
    await act(() => store.flush());
    openItem(item.id);
    act(() => tabActions.setDraft(item.id, { ...item.payload!, description: "Mine" } as never));
    expect(byId(`tab-${item.id}`)).toHaveAttribute("data-dirty", "true");
    press("s", "KeyS");
    expect(store.hasPendingChanges(item.id)).toBe(false);
    expect(store.get(item.id)!.payload).toMatchObject({ description: "" });
  });

  it("for a viewer: no new-tab button, and a changed tab closes without the question", async () => {
    await open("viewer");
    expect(screen.queryByTestId("tabs-new")).toBeNull();
    press("t", "KeyT");
    expect(openTabs()).toHaveLength(0);
    act(() => tabActions.openDraft(ME, WS, { url: "https://x.test" }));
    const id = activeId()!;
    fireEvent.click(byId(`tab-close-${id}`));
    expect(screen.queryByTestId("tab-unsaved-dialog")).toBeNull();
    expect(openTabs()).toHaveLength(0);
  });

  it("shows that draft tabs could not be kept on this device", async () => {
    await open();
    act(() => useTabStore.setState({ draftWriteErrors: { [WS]: "disk full" } }));
    expect(byId("tabs-draft-error")).toHaveAttribute("title", "Unsaved requests couldn't be kept on this device: disk full");
    await waitFor(() => expect(toasts()).toContain("Unsaved requests couldn't be kept on this device: disk full"));
  });
});
