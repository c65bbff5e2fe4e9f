import { useCallback, useEffect, useRef, useState } from "react";
import { Eye } from "lucide-react";
import type { VariableRow } from "../../shared/records/rows";
import { IconButton } from "../../shared/ui/IconButton";
import { Select } from "../../shared/ui/Select";
import { SECRET_MASK } from "../../shared/ui/variables/secretMask";
import type { SyncItem } from "../../sync/item";
import { useStoreItems, useStoreSnapshot } from "../useStoreSnapshot";
import type { SyncSnapshot } from "../../sync/workspaceStore";
import { useWorkbench } from "../context";
import { environmentItems, environmentName } from "./environmentItems";
import { environmentActions, globalsTabId, useEnvironmentStore } from "./environmentStore";
import { activeEnvironment, collectionOf } from "./lookups";
import { environmentTabs, useActiveTabId } from "./environmentTabs";
import { visibleName } from "../../shared/ui/ShownName";

const NONE = "none";
const NO_ITEMS: readonly SyncItem[] = [];

/** The header's choice of the active environment, with its quick look. */
export function EnvironmentSelector() {
  const { store } = useWorkbench();
  // The choice renders again when an environment changes, not for every change of the items.
  const environments = useStoreItems(
    store,
    useCallback((snapshot: SyncSnapshot) => (snapshot.loaded ? environmentItems(store) : NO_ITEMS), [store]),
  );
  const activeEnvId = useEnvironmentStore((s) => s.activeEnvId);
  const [open, setOpen] = useState(false);
  const value = activeEnvId && environments.some((e) => e.id === activeEnvId) ? activeEnvId : NONE;
  return (
    <div className="vl-env-selector">
      <Select
        value={value}
        onChange={(id) => environmentActions.setActive(id === NONE ? null : id)}
        options={[
          { value: NONE, label: "No Environment", testId: "header-env-option-none" },
          ...environments.map((e) => ({ value: e.id, label: visibleName(environmentName(e)), testId: `header-env-option-${e.id}` })),
        ]}
        ariaLabel="Active environment"
        testId="header-env-select"
        width={180}
      />
      <IconButton
        label="Environment quick look"
        icon={<Eye size={15} />}
        aria-expanded={open}
        className={open ? "vl-env-quicklook-open" : undefined}
        onClick={() => setOpen((o) => !o)}
        data-testid="header-env-quicklook"
      />
      {open && <EnvironmentQuickLook onClose={() => setOpen(false)} />}
    </div>
  );
}

type QuickScope = "environment" | "collection" | "globals";

function Section({ scope, title, variables, onEdit, empty }: { scope: QuickScope; title: string; variables: readonly VariableRow[] | null; onEdit?: () => void; empty?: string }) {
  const listed = (variables ?? []).filter((v) => v.enabled && v.key !== "");
  return (
    <section className="vl-quicklook-section" data-testid={`env-quicklook-${scope}`}>
      <div className="vl-quicklook-head">
        <h3 className="vl-quicklook-title">{title}</h3>
        {onEdit && (
          <button type="button" className="vl-quicklook-edit" onClick={onEdit} data-testid={`env-quicklook-edit-${scope}`}>
            Edit
          </button>
        )}
      </div>
      {empty ? (
        <p className="vl-quicklook-empty">{empty}</p>
      ) : listed.length === 0 ? (
        <p className="vl-quicklook-empty">No variables.</p>
      ) : (
        <dl className="vl-quicklook-rows">
          {listed.map((v) => (
            <div key={v.id} className="vl-quicklook-row" data-testid={`env-quicklook-row-${scope}-${v.key}`}>
              <dt>{v.key}</dt>
              <dd>{v.secret ? SECRET_MASK : v.value}</dd>
            </div>
          ))}
        </dl>
      )}
    </section>
  );
}

/** The variables of the active environment, the active tab's collection and the globals at a glance. */
export function EnvironmentQuickLook({ onClose }: { onClose: () => void }) {
  const { store, workspace } = useWorkbench();
  useStoreSnapshot(store);
  const activeEnvId = useEnvironmentStore((s) => s.activeEnvId);
  const globals = useEnvironmentStore((s) => s.globals);
  const activeTab = useActiveTabId();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const press = (event: PointerEvent) => {
      const target = event.target as Node;
      // The toggle button closes it by itself.
      if (box.current?.contains(target) || (target instanceof Element && target.closest("[data-testid='header-env-quicklook']"))) return;
      onClose();
    };
    const key = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    document.addEventListener("pointerdown", press);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("pointerdown", press);
      document.removeEventListener("keydown", key);
    };
  }, [onClose]);

  const env = activeEnvironment(store, activeEnvId);
  const collection = collectionOf(store, activeTab);
  const go = (tabId: string, subTab?: string) => {
    environmentTabs.open(tabId, subTab);
    onClose();
  };
  return (
    <div ref={box} className="vl-quicklook" role="dialog" aria-label="Variables" data-testid="env-quicklook">
      <Section
        scope="environment"
        title={env ? visibleName(env.payload.name) : "Environment"}
        variables={env?.payload.variables ?? null}
        empty={env ? undefined : "No environment selected."}
        onEdit={env ? () => go(env.id) : undefined}
      />
      {collection && (
        <Section
          scope="collection"
          title={`${visibleName(collection.payload.name)} (collection)`}
          variables={collection.payload.variables}
          onEdit={() => go(collection.id, "variables")}
        />
      )}
      <Section scope="globals" title="Globals" variables={globals.variables} onEdit={() => go(globalsTabId(workspace.id))} />
    </div>
  );
}
