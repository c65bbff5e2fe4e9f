import { useMemo, useState } from "react";
import { ChevronDown } from "lucide-react";
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { KeyValueRow } from "../../shared/records/rows";
import { useBridge } from "../../platform/BridgeContext";
import { useSettingsStore } from "../../shared/settings/settings";
import { Button } from "../../shared/ui/Button";
import { DropdownMenu } from "../../shared/ui/DropdownMenu";
import { IconButton } from "../../shared/ui/IconButton";
import { MethodSelect } from "../../shared/ui/MethodSelect";
import { Tabs, type TabItem } from "../../shared/ui/Tabs";
import { useToast } from "../../shared/ui/Toast";
import { pathVariablesFromUrl } from "../../shared/variables/pathVariables";
import { paramsFromUrl, urlWithParams } from "../../shared/variables/queryParams";
import type { SyncItem } from "../../sync/item";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { importCurl, isCurlCommand } from "../../transfer/curlImport";
import { useWorkbench } from "../../workspace/context";
import { dialogActions } from "../../workspace/dialogs";
import { consumeFocusUrl, saveTab } from "../../workspace/editing";
import { VariableScope } from "../../workspace/environments";
import { FavouriteStar } from "../../workspace/favourites";
import { ConflictBanner, tabActions, useTabStore } from "../../workspace/tabs";
import { AuthEditor } from "../auth";
import { resolveAuth } from "../authChain";
import { buildSpecForTab, cancelRequest, sendTabRequest, useResponseStore } from "../send";
import { BodySection } from "./BodySection";
import { EditableName, SaveButton } from "./editorParts";
import { HeadersSection } from "./HeadersSection";
import { KeyValueTable } from "./KeyValueTable";
import { ScriptsPane, ScriptsTabLabel } from "./ScriptsPane";
import { useEditingState, useRememberedChoice, type EditingState } from "./tabState";
import { SettingsSection } from "./SettingsSection";
import { UrlField } from "./UrlField";

type Section = "params" | "auth" | "headers" | "body" | "scripts" | "settings";

const CURL_FAILED = "That cURL command could not be read";

/** Rows that count: enabled, with a key or a value. */
const filled = (rows: readonly KeyValueRow[]) => rows.filter((row) => row.enabled && (row.key !== "" || row.value !== "")).length;

/** The names of the item's ancestors from the collection down, stopping at a missing item or a repeated id. */
export function ancestorNames(store: Pick<WorkspaceStore, "get">, parentId: string | null): string[] {
  const names: string[] = [];
  const seen = new Set<string>();
  for (let id = parentId; id !== null && !seen.has(id); ) {
    seen.add(id);
    const item: SyncItem | undefined = store.get(id);
    if (!item) break;
    names.unshift((item.payload as { name?: string } | null)?.name ?? "");
    id = item.parentId;
  }
  return names;
}

export function RequestEditor({ itemId }: { itemId: string }) {
  const { store, canEditItems, appVersion } = useWorkbench();
  const editing = useEditingState<RequestPayload>(store, itemId);
  const exists = store.get(itemId) !== undefined;
  if (!editing.current || (!editing.draftTab && !exists)) return null;
  return (
    <VariableScope itemId={editing.draftTab ? null : itemId}>
      <RequestForm itemId={itemId} payload={editing.current} editing={editing} canEdit={canEditItems} appVersion={appVersion} store={store} />
    </VariableScope>
  );
}

interface FormProps {
  itemId: string;
  payload: RequestPayload;
  editing: EditingState<RequestPayload>;
  canEdit: boolean;
  appVersion: string;
  store: WorkspaceStore;
}

function RequestForm({ itemId, payload, editing, canEdit, appVersion, store }: FormProps) {
  const { update, dirty, draftTab } = editing;
  const { toast } = useToast();
  const bridge = useBridge();
  const defaultTimeoutMs = useSettingsStore((s) => s.requests.timeoutMs);
  const loading = useResponseStore((s) => s.responses[itemId]?.status === "loading");
  const { userId, workspace } = useWorkbench();
  const [section, setSection] = useRememberedChoice<Section>(itemId, "params");
  const [focusUrl] = useState(() => consumeFocusUrl(itemId));

  const preview = useMemo(() => buildSpecForTab(store, itemId, payload, appVersion), [store, itemId, payload, appVersion]);
  const hidden = preview.ok ? preview.hiddenHeaders : [];
  const warnings = preview.ok ? preview.warnings : [];
  // Open drafts of the folders and collection above count over what is stored.
  const resolved = resolveAuth({ workspaceId: store.workspaceId, get: (id) => store.get(id), drafts: new Map(Object.entries(useTabStore.getState().drafts)) }, itemId, payload.auth);
  const item = store.get(itemId);
  const crumbs = item ? ancestorNames(store, item.parentId) : [];

  const setUrl = (url: string) =>
    update((current) => ({
      ...current,
      url,
      params: paramsFromUrl(url, current.params),
      pathVariables: pathVariablesFromUrl(url, current.pathVariables),
    }));

  const pasteCurl = (text: string): boolean => {
    if (!isCurlCommand(text)) return false;
    let imported: RequestPayload | undefined;
    try {
      const result = importCurl(text);
      imported = result.items.find((entry) => entry.type === "request")?.payload as RequestPayload | undefined;
    } catch (error) {
      toast(error instanceof Error && error.message !== "" ? error.message : CURL_FAILED, "danger");
      return true;
    }
    if (!imported) return false;
    const { method, url, params, pathVariables, headers, body, auth, settings } = imported;
    update((current) => ({ ...current, method, url, params, pathVariables, headers, body, auth, settings }));
    toast("Imported from cURL", "success");
    return true;
  };

  const rename = (name: string) => {
    if (draftTab) {
      update({ name });
      return;
    }
    store.rename(itemId, name);
    if (editing.draft) update({ name });
  };

  const save = () => {
    const outcome = saveTab(store, itemId);
    if (outcome === "needs-location") dialogActions.openSave(itemId, "save");
    return outcome === "saved";
  };

  const sections: TabItem<Section>[] = [
    { value: "params", label: "Params", testId: "request-tab-params", count: filled(payload.params) + payload.pathVariables.length },
    { value: "auth", label: "Authorization", testId: "request-tab-auth" },
    { value: "headers", label: "Headers", testId: "request-tab-headers", count: filled(payload.headers) + hidden.length },
    { value: "body", label: "Body", testId: "request-tab-body" },
    { value: "scripts", label: <ScriptsTabLabel scripts={payload.scripts} />, testId: "request-tab-scripts" },
    { value: "settings", label: "Settings", testId: "request-tab-settings" },
  ];

  return (
    <div className="vl-request-editor" data-testid="request-editor">
      <div className="vl-editor-heading">
        <div className="vl-editor-crumbs" data-testid="request-crumbs">
          {crumbs.map((name, index) => (
            <span key={index} className="vl-editor-crumb">
              {name} /{" "}
            </span>
          ))}
          <EditableName name={payload.name} onCommit={rename} disabled={!canEdit} testId="request-name" />
        </div>
        {!draftTab && <FavouriteStar itemId={itemId} testId="request-star" />}
        <div className="vl-editor-actions">
          {!canEdit && dirty && (
            <span className="vl-editor-note" data-testid="request-view-only">
              Changes can't be saved (view only)
            </span>
          )}
          {canEdit && (
            <span className="vl-save-group">
              <SaveButton store={store} onSave={save} disabled={!dirty && !draftTab} testId="request-save" />
              {!draftTab && (
                <DropdownMenu
                  align="end"
                  trigger={<IconButton label="More save options" tooltip={false} icon={<ChevronDown size={14} />} data-testid="request-save-menu" />}
                  entries={[{ label: "Save As…", onSelect: () => dialogActions.openSave(itemId, "saveAs"), testId: "request-save-as" }]}
                />
              )}
            </span>
          )}
        </div>
      </div>
      <ConflictBanner store={store} tabId={itemId} kind={draftTab ? "draft" : "request"} testId="request-conflict" />
      <form
        className="vl-urlbar"
        data-testid="request-urlbar"
        onSubmit={(event) => {
          event.preventDefault();
          if (!loading) void sendTabRequest(bridge, store, itemId, appVersion);
        }}
      >
        <MethodSelect value={payload.method} onChange={(method) => update({ method })} testId="request-method" />
        <UrlField
          value={payload.url}
          onChange={setUrl}
          onPasteText={pasteCurl}
          placeholder="Enter URL or paste text"
          aria-label="Request URL"
          testId="request-url"
          autoFocusOnMount={focusUrl}
        />
        {loading ? (
          <Button variant="secondary" onClick={() => void cancelRequest(bridge, itemId)} data-testid="request-cancel">
            Cancel
          </Button>
        ) : (
          <Button type="submit" variant="primary" data-testid="request-send">
            Send
          </Button>
        )}
      </form>
      <Tabs<Section> value={section} onChange={setSection} items={sections} ariaLabel="Request sections" className="vl-editor-sections" />
      <div className="vl-editor-section" data-section={section}>
        {section === "params" && (
          <>
            <div className="vl-section-label">Query Params</div>
            <KeyValueTable
              rows={payload.params}
              onChange={(params) => update((current) => ({ ...current, params, url: urlWithParams(current.url, params) }))}
              testIdPrefix="params"
              variableValues
              bulkEdit
            />
            {payload.pathVariables.length > 0 && (
              <>
                <div className="vl-section-label">Path Variables</div>
                <KeyValueTable
                  rows={payload.pathVariables}
                  onChange={(pathVariables) => update({ pathVariables })}
                  testIdPrefix="pathvars"
                  variableValues
                  fixedKeys
                />
              </>
            )}
          </>
        )}
        {section === "auth" && (
          <AuthEditor
            auth={payload.auth}
            onChange={(auth) => update({ auth })}
            allowInherit
            resolved={resolved}
            itemId={itemId}
            onOpenSource={(sourceId) => tabActions.open(userId, workspace.id, sourceId)}
          />
        )}
        {section === "headers" && (
          <HeadersSection
            headers={payload.headers}
            onChange={(headers) => update({ headers })}
            hidden={hidden}
            warnings={warnings.filter((warning) => !warning.includes("form-data"))}
          />
        )}
        {section === "body" && (
          <BodySection
            body={payload.body}
            onChange={(body) => update({ body })}
            tabId={itemId}
            warnings={warnings.filter((warning) => warning.includes("form-data"))}
          />
        )}
        {section === "scripts" && <ScriptsPane tabId={itemId} scripts={payload.scripts} onChange={(scripts) => update({ scripts })} />}
        {section === "settings" && (
          <SettingsSection
            settings={payload.settings}
            onChange={(settings) => update({ settings })}
            defaultTimeoutMs={defaultTimeoutMs}
            capabilities={bridge.capabilities}
          />
        )}
      </div>
    </div>
  );
}
