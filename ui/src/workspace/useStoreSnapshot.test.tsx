// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { SyncSnapshot } from "../sync/workspaceStore";
import { useStoreItem, useStoreItems, useStoreTree } from "./useStoreSnapshot";
import { FakeItemService, loadedStore } from "../sync/workspaceStore.testkit";

describe("the narrow store hooks", () => {
  it("render a view again only when what it reads changed", async () => {
    const store = await loadedStore(new FakeItemService());
    const collection = store.createCollection("C");
    const other = store.createCollection("Other");
    const renders = { tree: 0, item: 0 };
    function Tree() {
      renders.tree++;
      return <span>{useStoreTree(store).length}</span>;
    }
    function Item() {
      renders.item++;
      return <span>{useStoreItem(store, collection.id)?.id}</span>;
    }
    render(
      <>
        <Tree />
        <Item />
      </>,
    );
    const counted = () => ({ ...renders });
    const start = counted();

    // A change elsewhere in the tree: the tree view renders, the item's view does not.
    act(() => store.rename(other.id, "Renamed"));
    expect(counted()).toMatchObject({ tree: start.tree + 1, item: start.item });
    // A change of the item itself.
    act(() => store.rename(collection.id, "Mine"));
    expect(counted()).toMatchObject({ tree: start.tree + 2, item: start.item + 1 });
    // An environment is no part of the tree.
    const before = counted();
    act(() => void store.createItem("environment", null, { schemaVersion: 1, name: "Env", variables: [] }));
    expect(counted()).toMatchObject({ tree: before.tree, item: before.item });
    await act(() => store.flush());
  });

  it("render a picked list again only when one of its items changed", async () => {
    const store = await loadedStore(new FakeItemService());
    const picked = store.createCollection("Picked");
    const other = store.createCollection("Other");
    let renders = 0;
    const pick = (snapshot: SyncSnapshot) => [snapshot.items.get(picked.id)];
    function Picked() {
      renders++;
      return <span>{useStoreItems(store, pick).length}</span>;
    }
    render(<Picked />);
    const start = renders;
    act(() => store.rename(other.id, "Renamed"));
    expect(renders).toBe(start);
    act(() => store.rename(picked.id, "Mine"));
    expect(renders).toBe(start + 1);
    await act(() => store.flush());
  });
});
