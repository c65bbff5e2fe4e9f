import { useState } from "react";
import { Check, Globe, Layers, Search } from "lucide-react";
import type { EnvironmentPayload } from "../../shared/records/environmentPayload";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { EmptyState } from "../../shared/ui/EmptyState";
import { TextField } from "../../shared/ui/TextField";
import { useStoreSnapshot, useStoreValue } from "../../sync/useStoreSnapshot";
import { useWorkbench } from "../context";
import { renameEnvironment } from "./environmentItems";
import { environmentActions, isGlobalsTabId, saveGlobals, useEnvironmentStore } from "./environmentStore";
import { NameInput } from "./NameInput";
import { tabSeam, useEnvironmentTabs } from "./tabSeam";
import { VariableScope } from "./VariableScope";
import { VariablesTable, VariableValueInput } from "./VariablesTable";

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The editor of an environment, or of the workspace's globals. */
export function EnvironmentEditor({ itemId }: { itemId: string }) {
  const { store, canEditItems } = useWorkbench();
  const globalsTab = isGlobalsTabId(itemId);
  const globals = useEnvironmentStore((s) => s.globals);
  const activeEnvId = useEnvironmentStore((s) => s.activeEnvId);
  const { items } = useStoreSnapshot(store);
  const saving = useStoreValue(store, (s) => s.status === "saving");
  const draft = useEnvironmentTabs((s) => s.drafts[itemId]) as EnvironmentPayload | undefined;
  const conflict = useEnvironmentTabs((s) => s.conflicts[itemId] === true);
  const [filter, setFilter] = useState("");
  const [renaming, setRenaming] = useState(false);

  const item = globalsTab ? undefined : items.get(itemId);
  const saved: EnvironmentPayload | null = globalsTab ? globals : item && !item.deleted && item.payload ? (item.payload as EnvironmentPayload) : null;
  if (!saved) {
    return <EmptyState icon={<Layers size={20} />} title="Can't decrypt" description="This environment can't be opened on this device." testId={`env-editor-${itemId}`} />;
  }
  const current = draft ?? saved;
  const readOnly = !globalsTab && !canEditItems;
  const dirty = draft !== undefined && !same(draft, saved);
  const active = !globalsTab && activeEnvId === itemId;

  const edit = (next: EnvironmentPayload) => tabSeam.setDraft(itemId, next);
  const save = () => {
    if (!draft) return;
    if (globalsTab) void saveGlobals(draft.variables);
    else store.updatePayload(itemId, draft);
    tabSeam.clearDraft(itemId);
  };

  return (
    <section className="vl-env-editor" data-testid={`env-editor-${itemId}`}>
      <header className="vl-env-editor-head">
        <span className="vl-env-editor-icon" aria-hidden="true">
          {globalsTab ? <Globe size={16} /> : <Layers size={16} />}
        </span>
        {renaming ? (
          <NameInput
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
              <span data-testid="env-name">{current.name}</span>
            ) : (
              <button type="button" className="vl-env-name-button" title="Rename" onClick={() => setRenaming(true)} data-testid="env-name">
                {current.name}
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
      {conflict && (
        <Banner
          tone="warning"
          testId="env-conflict"
          action={
            <>
              <Button
                size="sm"
                variant="secondary"
                onClick={() => {
                  if (draft) store.keepMine(itemId, draft);
                  tabSeam.clearConflict(itemId);
                }}
                data-testid="env-keep-mine"
              >
                Keep mine
              </Button>
              <Button size="sm" variant="ghost" onClick={() => tabSeam.clearDraft(itemId)} data-testid="env-use-theirs">
                Use theirs
              </Button>
            </>
          }
        >
          This environment was changed by someone else.
        </Banner>
      )}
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
          onChange={(variables) => edit({ ...current, variables })}
          testPrefix="env"
          readOnly={readOnly}
          filter={filter}
          valueInput={VariableValueInput}
        />
      </VariableScope>
    </section>
  );
}
