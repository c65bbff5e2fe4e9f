// The session's sign-out parts over the workbench's stores: each store forgets its user's state
// through the reset it hands in, without the session reading the workbench's code.
import { describe, expect, it } from "vitest";
import { defaultSessionParts } from "../account/services";
import { useConsoleStore } from "./console/consoleStore";
import { useDialogStore } from "./dialogs/dialogStore";
import { useEnvironmentStore } from "./environments/environmentState";
import { useFavouritesStore } from "./favourites/favouritesStore";
import { useRecentsStore } from "./favourites/recentsStore";
import { useHistoryStore } from "./history/historyStore";
import { useResponseStore } from "./send/responseStore";
import { useExpandedRowsStore } from "./tree/expandedRows";

const owner = { userId: "u1", workspaceId: "w1" };

describe("sign-out resets", () => {
  it("forget the favourites and recents of whoever signed in, with the tabs", () => {
    useFavouritesStore.setState({ owner: { userId: "u1", workspaceId: "w1" }, ids: new Set(["a"]) });
    useRecentsStore.setState({ byWorkspace: { w1: ["a"] } });
    defaultSessionParts.resetTabs();
    expect(useFavouritesStore.getState().ids.size).toBe(0);
    expect(useRecentsStore.getState().byWorkspace).toEqual({});
  });

  it.each([
    {
      part: "resetResponses",
      what: "the responses",
      fill: () => useResponseStore.setState({ responses: { t1: { status: "loading", requestId: "r", startedAt: 1 } } }),
      read: () => useResponseStore.getState().responses,
      empty: {},
    },
    {
      part: "resetResponses",
      what: "the console",
      fill: () => useConsoleStore.setState({ items: [{ id: 1, ts: 1, kind: "error", text: "x", source: "s" }], open: true }),
      read: () => ({ items: useConsoleStore.getState().items, open: useConsoleStore.getState().open }),
      empty: { items: [], open: false },
    },
    {
      part: "resetResponses",
      what: "the history",
      fill: () => useHistoryStore.setState({ owner, loaded: true }),
      read: () => ({ ...useHistoryStore.getState() }),
      empty: { owner: null, entries: [], loaded: false },
    },
    {
      part: "resetEnvironments",
      what: "the active environment",
      fill: () => useEnvironmentStore.setState({ owner, activeEnvId: "e1" }),
      read: () => ({ owner: useEnvironmentStore.getState().owner, activeEnvId: useEnvironmentStore.getState().activeEnvId }),
      empty: { owner: null, activeEnvId: null },
    },
    {
      part: "resetTreeViews",
      what: "the open dialogs",
      fill: () => useDialogStore.setState({ importOpen: true, moveItem: "i1" }),
      read: () => ({ importOpen: useDialogStore.getState().importOpen, moveItem: useDialogStore.getState().moveItem }),
      empty: { importOpen: false, moveItem: null },
    },
    {
      part: "resetTreeViews",
      what: "the tree's open rows",
      fill: () => useExpandedRowsStore.setState({ byWorkspace: { w1: new Set(["f1"]) } }),
      read: () => useExpandedRowsStore.getState().byWorkspace,
      empty: {},
    },
  ] as const)("$part forgets $what", ({ part, fill, read, empty }) => {
    fill();
    defaultSessionParts[part]();
    expect(read()).toEqual(empty);
  });
});
