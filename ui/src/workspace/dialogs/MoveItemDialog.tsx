import { useState } from "react";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { useToast } from "../../shared/ui/Toast";
import type { SyncItem } from "../../sync/item";
import { validatePlacement } from "../../sync/tree";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { useWorkbench } from "../context";
import { displayName, storeIndex, treeMoveErrors } from "../tree/treeModel";
import { useDialogStore, dialogActions } from "./dialogStore";
import { LocationPicker } from "./LocationPicker";
import { visibleName } from "../../shared/ui/ShownName";

/** Whether the move dialog refuses the location for the item: its own parent, or a placement the rules refuse. */
export function moveBlocked(store: WorkspaceStore, item: SyncItem, location: SyncItem): boolean {
  return location.id === item.parentId || validatePlacement(storeIndex(store), item.id, item.type, location.id) !== null;
}

/** Moves an item to the end of another collection or folder. */
export function MoveItemDialog() {
  const itemId = useDialogStore((s) => s.moveItem);
  const { store } = useWorkbench();
  const item = itemId ? store.get(itemId) : undefined;
  if (!item) return null;
  return <MoveItemForm key={item.id} item={item} store={store} />;
}

function MoveItemForm({ item, store }: { item: SyncItem; store: WorkspaceStore }) {
  const { toast } = useToast();
  const [location, setLocation] = useState<string | null>(null);

  const move = () => {
    if (!location) return;
    let refused: ReturnType<typeof store.move>;
    try {
      refused = store.move(item.id, location);
    } catch (error) {
      toast(`Couldn't move the item: ${error instanceof Error ? error.message : "unknown error"}`, "danger");
      return;
    }
    if (refused) toast(treeMoveErrors[refused], "warning");
    else dialogActions.close();
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && dialogActions.close()}
      title={`Move “${visibleName(displayName(item))}”`}
      size="md"
      testId="move-dialog"
      footer={
        <>
          <Button variant="secondary" data-testid="move-cancel" onClick={dialogActions.close}>
            Cancel
          </Button>
          <Button data-testid="move-submit" disabled={!location} onClick={move}>
            Move
          </Button>
        </>
      }
    >
      <LocationPicker store={store} value={location} testId="move-location" onChange={setLocation} disabled={(to) => moveBlocked(store, item, to)} />
    </Dialog>
  );
}
