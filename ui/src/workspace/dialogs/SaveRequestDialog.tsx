import { useRef, useState, type FocusEvent } from "react";
import { Plus } from "lucide-react";
import { carryPicks } from "../request-editor/pickedFiles";
import { copyName } from "../../shared/records/fields";
import { validatePayload } from "../../shared/records/payloadSchemas";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { TextField } from "../../shared/ui/TextField";
import { useToast } from "../../shared/ui/Toast";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { useWorkbench } from "../context";
import { NAME_REFUSED, attempt } from "../tree/treeEdits";
import { useDialogStore, dialogActions, type SaveMode } from "./dialogStore";
import { LocationPicker } from "./LocationPicker";
import { convertDraftTab, moveTabResponse, openItemTab, tabRequestPayload } from "./seams";

/** The name and location the dialog starts with for a tab. */
export function saveDefaults(store: WorkspaceStore, tabId: string, mode: SaveMode): { name: string; location: string | null } {
  const name = tabRequestPayload(store, tabId)?.name ?? "New Request";
  return { name: mode === "saveAs" ? copyName(name) : name, location: store.get(tabId)?.parentId ?? null };
}

/** Saves a tab's request under a collection or folder: a draft becomes the item, or a copy is made. */
export function SaveRequestDialog() {
  const request = useDialogStore((s) => s.saveRequest);
  if (!request) return null;
  return <SaveRequestForm key={`${request.tabId}:${request.mode}`} tabId={request.tabId} mode={request.mode} />;
}

function SaveRequestForm({ tabId, mode }: { tabId: string; mode: SaveMode }) {
  const { store, workspace, userId } = useWorkbench();
  const { toast } = useToast();
  const [defaults] = useState(() => saveDefaults(store, tabId, mode));
  const [name, setName] = useState(defaults.name);
  // The dialog opens on the name (its first field), selected whole so that typing replaces it.
  const nameSelected = useRef(false);
  const selectNameOnce = (event: FocusEvent<HTMLInputElement>) => {
    if (nameSelected.current) return;
    nameSelected.current = true;
    event.currentTarget.select();
  };
  const [location, setLocation] = useState<string | null>(defaults.location);
  const [error, setError] = useState<string | null>(null);
  const [newCollection, setNewCollection] = useState<string | null>(null);

  const createCollection = () => {
    const trimmed = (newCollection ?? "").trim();
    if (trimmed === "") return;
    if (!validatePayload("collection", { name: trimmed }).ok) {
      toast(NAME_REFUSED, "warning");
      return;
    }
    const made = attempt(toast, "Couldn't create the collection", () => store.createCollection(trimmed));
    if (!made) return;
    setLocation(made.id);
    setError(null);
    setNewCollection(null);
  };

  const save = () => {
    const payload = tabRequestPayload(store, tabId);
    if (!payload) return;
    if (!location) {
      setError("Choose a collection or folder to save to.");
      return;
    }
    const chosen = name.trim() || payload.name;
    if (!validatePayload("request", { ...payload, name: chosen }).ok) {
      setError(NAME_REFUSED);
      return;
    }
    const made = attempt(toast, "Couldn't save the request", () => store.createRequest(location, { ...structuredClone(payload), name: chosen }));
    if (!made) return;
    carryPicks(tabId, made.id);
    if (mode === "save") {
      // The response first: a send still running goes with it, and the draft's tab then closes
      // without cancelling it.
      moveTabResponse(tabId, made.id);
      convertDraftTab(userId, workspace.id, tabId, made.id);
      toast("Request saved", "success");
    } else {
      openItemTab(userId, workspace.id, made.id);
      toast("Request copied", "success");
    }
    dialogActions.close();
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && dialogActions.close()}
      title={mode === "saveAs" ? "Save request as" : "Save request"}
      size="md"
      testId="save-request-dialog"
      footer={
        <>
          <Button variant="secondary" data-testid="save-request-cancel" onClick={dialogActions.close}>
            Cancel
          </Button>
          <Button data-testid="save-request-submit" disabled={!location} onClick={save}>
            Save
          </Button>
        </>
      }
    >
      <div className="vl-save-dialog">
        <TextField label="Request name" value={name} onFocus={selectNameOnce} maxLength={200} data-testid="save-request-name" onChange={(e) => setName(e.target.value)} />
        <div className="vl-save-location">
          <div className="vl-save-location-head">
            <span className="vl-field-label">Save to</span>
            <Button variant="ghost" size="sm" leftIcon={<Plus size={14} />} data-testid="save-request-new-collection" onClick={() => setNewCollection("")}>
              New collection
            </Button>
          </div>
          {newCollection !== null && (
            <div className="vl-save-new-collection">
              <TextField
                aria-label="New collection name"
                placeholder="New collection name"
                autoFocus
                value={newCollection}
                data-testid="save-request-new-collection-name"
                onChange={(e) => setNewCollection(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    createCollection();
                  }
                }}
              />
              <Button size="sm" data-testid="save-request-new-collection-create" onClick={createCollection}>
                Create
              </Button>
            </div>
          )}
          <LocationPicker
            store={store}
            value={location}
            testId="save-request-location"
            onChange={(id) => {
              setLocation(id);
              setError(null);
            }}
          />
        </div>
        {error && (
          <div className="vl-field-error" role="alert" data-testid="save-request-error">
            {error}
          </div>
        )}
      </div>
    </Dialog>
  );
}
