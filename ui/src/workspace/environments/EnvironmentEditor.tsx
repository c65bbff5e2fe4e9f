import { useState } from "react";
import { Check, Globe, Layers, Search } from "lucide-react";
import type { EnvironmentPayload } from "../../shared/records/environmentPayload";
import { Button } from "../../shared/ui/Button";
import { EmptyState } from "../../shared/ui/EmptyState";
import { TextField } from "../../shared/ui/TextField";
import { useStoreValue } from "../useStoreSnapshot";
import { useWorkbench } from "../context";
import { deepEqual, dropSettledDraft, saveTab } from "../editing/editingState";
import { useEditingState } from "../editing/useEditingState";
import { ConflictBanner } from "../tabs/ConflictBanner";
import { renameEnvironment } from "./environmentItems";
import { environmentActions, isGlobalsTabId, useEnvironmentStore } from "./environmentStore";
import { InlineNameInput } from "../../shared/ui/InlineNameInput";
import { VariableScope } from "./VariableScope";
import { VariablesTable, VariableValueInput } from "./VariablesTable";
import { ShownName } from "../../shared/ui/ShownName";

/** The editor of an environment, or of the workspace's globals. */
export function EnvironmentEditor({ itemId }: { itemId: string }) {
  const { store, canEditItems } = useWorkbench();
  const globalsTab = isGlobalsTabId(itemId);
  const globals = useEnvironmentStore((s) => s.globals);
  const activeEnvId = useEnvironmentStore((s) => s.activeEnvId);
  const saving = useStoreValue(store, (s) => s.status === "saving");
  const editing = useEditingState(store, itemId);
  const draft = editing.draft as EnvironmentPayload | undefined;
  const [filter, setFilter] = useState("");
  const [renaming, setRenaming] = useState(false);

  // The globals change outside the workspace store, so they are read here as they change.
  const saved = (globalsTab ? globals : editing.saved) as EnvironmentPayload | undefined;
  if (!saved) {
    return <EmptyState icon={<Layers size={20} />} title="Can't decrypt" description="This environment can't be opened on this device." testId={`env-editor-${itemId}`} />;
  }
  const current = draft ?? saved;
  const readOnly = !globalsTab && !canEditItems;
  const dirty = draft !== undefined && !deepEqual(draft, saved);
  const active = !globalsTab && activeEnvId === itemId;

  const save = () => {
    saveTab(store, itemId, canEditItems);
    // The globals are saved in memory at once; an environment's draft goes once the service has it.
    if (globalsTab) dropSettledDraft(store, itemId);
  };

  return (
    <section className="vl-env-editor" data-testid={`env-editor-${itemId}`}>
      <header className="vl-env-editor-head">
        <span className="vl-env-editor-icon" aria-hidden="true">
          {globalsTab ? <Globe size={16} /> : <Layers size={16} />}
        </span>
        {renaming ? (
          <InlineNameInput
            className="vl-name-input"
            initial={current.name}
            testId="env-name-input"
            onCommit={(name) => {
              setRenaming(false);
              if (name !== saved.name) renameEnvironment(store, itemId, name);
            }}
            onCancel={() => setRenaming(false)}
          />
        ) : (
          <h2 className="vl-env-editor-name">
            {globalsTab || readOnly ? (
              <ShownName name={current.name} data-testid="env-name" />
            ) : (
              <button type="button" className="vl-env-name-button" title="Rename" onClick={() => setRenaming(true)} data-testid="env-name">
                <ShownName name={current.name} />
              </button>
            )}
          </h2>
        )}
        {!globalsTab &&
          (active ? (
            <span className="vl-env-active-badge" data-testid="env-active-badge">
              <Check size={12} aria-hidden="true" /> Active
            </span>
          ) : (
            <Button size="sm" variant="ghost" onClick={() => environmentActions.setActive(itemId)} data-testid="env-set-active">
              Set active
            </Button>
          ))}
        <div className="vl-env-editor-spacer" />
        {!readOnly && (
          <Button size="sm" variant="primary" disabled={!dirty} loading={saving} onClick={save} data-testid="env-save">
            Save
          </Button>
        )}
      </header>
      <ConflictBanner store={store} tabId={itemId} kind="environment" testId="env-conflict" />
      {globalsTab && (
        <p className="vl-env-note" data-testid="globals-note">
          Globals are stored only on this device and are never synced.
        </p>
      )}
      <div className="vl-env-search">
        <TextField
          leftIcon={<Search size={14} />}
          placeholder="Search variables"
          aria-label="Search variables"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          data-testid="env-search"
        />
      </div>
      <VariableScope>
        <VariablesTable
          variables={current.variables}
          onChange={(variables) => editing.update({ variables })}
          testPrefix="env"
          readOnly={readOnly}
          filter={filter}
          valueInput={VariableValueInput}
        />
      </VariableScope>
    </section>
  );
}
