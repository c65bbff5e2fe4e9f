// @vitest-environment jsdom
// The palette's keys in a workbench that also listens for its own shortcuts.
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, ME, WS, plainCodec } from "../../sync/workspaceStore.testkit";
import { WorkbenchContext } from "../context";
import { testWorkbenchContext } from "../context.testkit";
import { configureTabSeams } from "../tabs";
import { setTabs, tabsOf } from "../tabs/tabStore.testkit";
import { useShortcuts } from "../useShortcuts";
import { SearchPalette } from "./SearchPalette";

const SHOP = "0190a000-0000-7000-8000-0000000000c1";
const CHECKOUT = "0190a000-0000-7000-8000-0000000000a1";
const OPEN_TAB = "0190a000-0000-7000-8000-0000000000a2";

let sent: string[];
let store: WorkspaceStore;

beforeEach(async () => {
  localStorage.clear();
  sent = [];
  configureTabSeams({ sendTabRequest: (id) => sent.push(id) });
  setTabs(WS, { open: [], active: null, drafts: {} });
  const service = new FakeItemService();
  service.put(SHOP, "collection", null, { name: "Shop" });
  service.put(CHECKOUT, "request", SHOP, { name: "Checkout", method: "POST", url: "https://shop.test/checkout" });
  service.put(OPEN_TAB, "request", SHOP, { name: "Status", method: "GET", url: "https://shop.test/status" });
  store = new WorkspaceStore({ workspaceId: WS, userId: ME, api: service.api, keyRing: { get: () => null, current: () => null }, ...plainCodec, persistence: null, retryEvents: null });
  await store.load();
});
afterEach(cleanup);

/** The tab bar's send shortcut: it sends whatever tab is active. */
function TabBarSend() {
  useShortcuts({ send: () => sent.push(tabsOf(WS).active ?? "none") });
  return null;
}

function mount() {
  let open = true;
  render(
    <WorkbenchContext.Provider value={testWorkbenchContext(store, WS, ME)}>
      <TabBarSend />
      <SearchPalette open={open} onOpenChange={(next) => (open = next)} />
    </WorkbenchContext.Provider>,
  );
}

describe("the search palette's keys", () => {
  it("Ctrl+Enter opens and sends the chosen request only, not also the active tab", async () => {
    setTabs(WS, { open: [OPEN_TAB], active: OPEN_TAB, drafts: {} });
    mount();
    const input = screen.getByTestId("search-input");
    fireEvent.change(input, { target: { value: "checkout" } });
    expect(await screen.findByTestId(`search-result-${CHECKOUT}`)).toBeInTheDocument();
    fireEvent.keyDown(input, { key: "Enter", ctrlKey: true });
    expect(sent).toEqual([CHECKOUT]);
    expect(tabsOf(WS).active).toBe(CHECKOUT);
  });

  it("leaves Ctrl+Enter outside the palette to the workbench", () => {
    setTabs(WS, { open: [OPEN_TAB], active: OPEN_TAB, drafts: {} });
    mount();
    fireEvent.keyDown(document.body, { key: "Enter", ctrlKey: true });
    expect(sent).toEqual([OPEN_TAB]);
  });
});
