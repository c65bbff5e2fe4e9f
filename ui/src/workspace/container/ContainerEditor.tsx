// The tab content of a collection or a folder: name, save, description, the authorization its
// requests may inherit, its scripts and, for a collection, its variables. Every edit goes to the
// tab's draft; renaming acts at once.
import { useEffect, useState } from "react";
import { Box, Folder } from "lucide-react";
import { AuthEditor } from "../auth-editor";
import { resolveAuth } from "../../request/authChain";
import { useItemAuthSource } from "../send";
import { useBridge } from "../../platform/BridgeContext";
import type { CollectionPayload } from "../../shared/records/collectionPayload";
import type { FolderPayload } from "../../shared/records/folderPayload";
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import { Button } from "../../shared/ui/Button";
import { InlineNameInput } from "../../shared/ui/InlineNameInput";
import { ShownName, visibleName } from "../../shared/ui/ShownName";
import { Tabs } from "../../shared/ui/Tabs";
import { useWorkbench } from "../context";
import { saveTab } from "../editing/editingState";
import { useEditingState } from "../editing/useEditingState";
import { VariablesTable, VariableScope, VariableValueInput } from "../environments";
import { ScriptsPane } from "../request-editor";
import { ConflictBanner } from "../tabs/ConflictBanner";
import { tabActions, useTabStore } from "../tabs/tabStore";
import { Markdown } from "./Markdown";
import { countVariables, hasScript } from "./sections";

type Section = "overview" | "auth" | "scripts" | "variables";
type ContainerPayload = CollectionPayload | FolderPayload;

export const DESCRIPTION_MAX = 10_000;
export const COLLECTION_VARIABLES_HINT =
  "Collection variables are shared with everyone in this workspace and can be used in every request of this collection as {{name}}. Environment variables with the same name take precedence.";

export function ContainerEditor({ itemId }: { itemId: string }) {
  const { store, userId, workspace, canEditItems } = useWorkbench();
  const bridge = useBridge();
  const editing = useEditingState(store, itemId);
  const authSource = useItemAuthSource(store);
  const storedSection = useTabStore((s) => s.subTabs[itemId]);
  const [descriptionMode, setDescriptionMode] = useState<"preview" | "edit">("preview");
  const [saving, setSaving] = useState(false);
  const [renaming, setRenaming] = useState(false);

  // Busy from a click that had something to save until the store leaves "saving" (or has
  // nothing left to send for the item).
  useEffect(() => {
    if (!saving) return;
    let seenSaving = false;
    return store.subscribe(() => {
      if (store.getSnapshot().status === "saving") seenSaving = true;
      else if (seenSaving || !store.hasPendingChanges(itemId)) setSaving(false);
    });
  }, [saving, store, itemId]);

  const item = store.get(itemId);
  const payload = editing.current as ContainerPayload | undefined;
  if (!item || (item.type !== "collection" && item.type !== "folder") || !payload) return null;
  const collection = item.type === "collection";
  const readOnly = !canEditItems;
  const section: Section = storedSection === "auth" || storedSection === "scripts" || (collection && storedSection === "variables") ? storedSection : "overview";
  const update = (patch: Partial<ContainerPayload>) => editing.update(patch as Partial<ItemPayload>);

  const rename = (name: string) => {
    setRenaming(false);
    store.rename(itemId, name);
    const draft = useTabStore.getState().drafts[itemId];
    if (draft) tabActions.setDraft(itemId, { ...draft, name } as ItemPayload);
  };
  const save = () => {
    if (saveTab(store, itemId, canEditItems) === "saved") setSaving(true);
  };
  const openLink = (href: string) => void bridge.browser.open(href).catch(() => undefined);
  const variables = collection ? (payload as CollectionPayload).variables : [];

  const blank = payload.description.trim() === "";
  return (
    <div className="vl-container-editor" data-testid={`container-editor-${itemId}`}>
      <div className="vl-container-header">
        <span className="vl-container-icon" aria-hidden="true">
          {collection ? <Box size={16} /> : <Folder size={16} />}
        </span>
        {renaming && !readOnly ? (
          <InlineNameInput
            initial={payload.name}
            onCommit={rename}
            onCancel={() => setRenaming(false)}
            testId="container-name-input"
            className="vl-container-name-input"
          />
        ) : (
          <button
            type="button"
            className="vl-container-name"
            disabled={readOnly}
            data-testid="container-name"
            title={visibleName(payload.name)}
            onClick={() => setRenaming(true)}
          >
            <ShownName name={payload.name} />
          </button>
        )}
        {canEditItems && (
          <Button variant="primary" size="sm" className="vl-container-save" data-testid="container-save" disabled={!editing.dirty} loading={saving} onClick={save}>
            Save
          </Button>
        )}
      </div>
      <ConflictBanner store={store} tabId={itemId} kind={item.type} testId="container-conflict" />
      <Tabs<Section>
        value={section}
        onChange={(value) => tabActions.setSubTab(itemId, value)}
        ariaLabel={collection ? "Collection sections" : "Folder sections"}
        items={[
          { value: "overview", label: "Overview", testId: "container-tab-overview" },
          { value: "auth", label: "Authorization", testId: "container-tab-auth" },
          {
            value: "scripts",
            label: "Scripts",
            testId: "container-tab-scripts",
            suffix: hasScript(payload.scripts) && <span className="vl-dot" data-testid="container-scripts-dot" aria-label="has scripts" />,
          },
          ...(collection ? [{ value: "variables" as const, label: "Variables", testId: "container-tab-variables", count: countVariables(variables) }] : []),
        ]}
      />
      <div className="vl-container-section">
        {section === "overview" && (
          <div className="vl-container-overview">
            <div className="vl-container-overview-head">
              <span className="vl-label">Description</span>
              {canEditItems && (
                <Button
                  size="sm"
                  variant="ghost"
                  data-testid="container-desc-toggle"
                  onClick={() => setDescriptionMode((mode) => (mode === "preview" ? "edit" : "preview"))}
                >
                  {descriptionMode === "preview" ? "Edit" : "Preview"}
                </Button>
              )}
            </div>
            {canEditItems && descriptionMode === "edit" ? (
              <textarea
                className="vl-container-desc-input"
                data-testid="container-desc-input"
                aria-label="Description"
                maxLength={DESCRIPTION_MAX}
                placeholder="Describe this collection or folder. Markdown is supported."
                value={payload.description}
                onChange={(event) => update({ description: event.target.value.slice(0, DESCRIPTION_MAX) })}
              />
            ) : blank ? (
              <p className="vl-container-desc-blank" data-testid="container-desc-preview">
                {canEditItems ? "Add a description (Markdown supported)." : "No description."}
              </p>
            ) : (
              <Markdown text={payload.description} openLink={openLink} testId="container-desc-preview" />
            )}
          </div>
        )}
        {section === "auth" && (
          <VariableScope itemId={itemId}>
            <AuthEditor
              auth={payload.auth}
              onChange={(auth) => update({ auth })}
              allowInherit={!collection}
              resolved={resolveAuth(authSource, itemId, payload.auth)}
              onOpenSource={(id) => tabActions.open(userId, workspace.id, id)}
              readOnly={readOnly}
              itemId={itemId}
              source={authSource}
              userId={userId}
            />
          </VariableScope>
        )}
        {section === "scripts" && (
          <ScriptsPane tabId={itemId} scripts={payload.scripts} onChange={(scripts) => update({ scripts })} readOnly={readOnly} />
        )}
        {section === "variables" && collection && (
          <div className="vl-container-variables">
            <p className="vl-container-hint">{COLLECTION_VARIABLES_HINT}</p>
            <VariableScope itemId={itemId}>
              <VariablesTable
                variables={variables}
                onChange={(rows) => update({ variables: rows } as Partial<CollectionPayload>)}
                testPrefix="colvars"
                readOnly={readOnly}
                valueInput={VariableValueInput}
              />
            </VariableScope>
          </div>
        )}
      </div>
    </div>
  );
}
