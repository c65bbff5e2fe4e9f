import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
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
import { useWorkbench } from "../context";
import { dialogActions } from "../dialogs";
import { consumeFocusUrl, deepEqual, saveTab } from "../editing";
import { VariableScope } from "../environments";
import { FavouriteStar } from "../favourites";
import { ConflictBanner, isDraftId, tabActions, useTabStore } from "../tabs";
import { AuthEditor } from "../auth-editor";
import { resolveAuth } from "../../request/authChain";
import { buildSpecForTab, cancelRequest, sendTabRequest, useItemAuthSource, useResponseStore } from "../send";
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

/** Whether the tab has a request to show: a draft tab its draft, a request tab its stored item. */
function useHasRequest(store: WorkspaceStore, itemId: string): boolean {
  const hasDraft = useTabStore((s) => s.drafts[itemId] !== undefined);
  const stored = useSyncExternalStore(store.subscribe, () => {
    const item = store.get(itemId);
    return item === undefined ? "none" : item.payload ? "payload" : "empty";
  });
  return isDraftId(itemId) ? hasDraft : stored === "payload" || (stored === "empty" && hasDraft);
}

export function RequestEditor({ itemId }: { itemId: string }) {
  const { store, canEditItems, appVersion } = useWorkbench();
  if (!useHasRequest(store, itemId)) return null;
  // The form reads the draft itself: a key typed in it renders the form, not the variables' scope.
  return (
    <VariableScope itemId={isDraftId(itemId) ? null : itemId}>
      <EditingRequest itemId={itemId} canEdit={canEditItems} appVersion={appVersion} store={store} />
    </VariableScope>
  );
}

type EditingProps = Omit<FormProps, "payload" | "editing">;

function EditingRequest(props: EditingProps) {
  const editing = useEditingState<RequestPayload>(props.store, props.itemId);
  return editing.current ? <RequestForm {...props} payload={editing.current} editing={editing} /> : null;
}

interface FormProps {
  itemId: string;
  payload: RequestPayload;
  editing: EditingState<RequestPayload>;
  canEdit: boolean;
  appVersion: string;
  store: WorkspaceStore;
}

const NONE: readonly never[] = [];

/** How long the request must stay unchanged before the preview of what is sent is worked out again. */
export const PREVIEW_QUIET_MS = 250;

/**
 * The first of a run of equal values (equal as JSON): a part given it renders again only when
 * what it shows has changed, not whenever it was computed anew.
 */
function useWhileEqual<T>(value: T): T {
  const key = JSON.stringify(value);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => value, [key]);
}

/**
 * The value as of its last quiet moment: a change after a quiet time is taken at once (after the
 * frame that shows it), one among quick changes (typing) only once `quietMs` pass without another.
 */
function useSettledValue<T>(value: T, quietMs: number): T {
  const [settled, setSettled] = useState(value);
  const changedAt = useRef(Number.NEGATIVE_INFINITY);
  useEffect(() => {
    if (Object.is(value, settled)) return;
    const now = performance.now();
    const quiet = now - changedAt.current >= quietMs;
    changedAt.current = now;
    if (quiet) {
      setSettled(() => value);
      return;
    }
    const timer = setTimeout(() => setSettled(() => value), quietMs);
    return () => clearTimeout(timer);
  }, [value, settled, quietMs]);
  return settled;
}

/** The URL's parameters and path variables, keeping the rows as they were when nothing changed. */
function withUrl(current: RequestPayload, url: string): RequestPayload {
  const params = paramsFromUrl(url, current.params);
  const pathVariables = pathVariablesFromUrl(url, current.pathVariables);
  return {
    ...current,
    url,
    params: deepEqual(params, current.params) ? current.params : params,
    pathVariables: deepEqual(pathVariables, current.pathVariables) ? current.pathVariables : pathVariables,
  };
}

// Every part of the form is memoised and given only its own fields, with handlers that stay the
// same: a key typed in the URL or the body renders that field, not the whole form.
const MethodPicker = memo(MethodSelect);
const SectionTabs = memo(Tabs) as typeof Tabs;
const AuthSection = memo(AuthEditor);

function RequestForm({ itemId, payload, editing, canEdit, appVersion, store }: FormProps) {
  const { update, dirty, draftTab } = editing;
  const { toast } = useToast();
  const bridge = useBridge();
  const defaultTimeoutMs = useSettingsStore((s) => s.requests.timeoutMs);
  const { userId, workspace } = useWorkbench();
  const [section, setSection] = useRememberedChoice<Section>(itemId, "params");
  // The preview of what is sent (its hidden headers and warnings) is not worked out on every key.
  // The preview follows what it reads besides the request too: the variables, the drafts above
  // and the OAuth 2.0 tokens, each of which makes a new source.
  const authSource = useItemAuthSource(store);
  const previewInputs = useMemo(() => ({ payload, authSource }), [payload, authSource]);
  const previewed = useSettledValue(previewInputs, PREVIEW_QUIET_MS);
  const preview = useMemo(() => buildSpecForTab(store, itemId, previewed.payload, appVersion), [store, itemId, previewed, appVersion]);
  const hidden = useWhileEqual(preview.ok ? preview.hiddenHeaders : NONE);
  const warnings = useWhileEqual(preview.ok ? preview.warnings : NONE);
  const headerWarnings = useMemo(() => warnings.filter((warning) => !warning.includes("form-data")), [warnings]);
  const bodyWarnings = useMemo(() => warnings.filter((warning) => warning.includes("form-data")), [warnings]);
  // Open drafts of the folders and collection above count over what is stored; only the
  // authorization section shows it.
  const resolved = useWhileEqual(section === "auth" ? resolveAuth(authSource, itemId, payload.auth) : null);
  const item = store.get(itemId);
  const crumbs = useWhileEqual(item ? ancestorNames(store, item.parentId) : NONE);

  const set = useMemo(
    () => ({
      method: (method: RequestPayload["method"]) => update({ method }),
      url: (url: string) => update((current) => withUrl(current, url)),
      params: (params: KeyValueRow[]) => update((current) => ({ ...current, params, url: urlWithParams(current.url, params) })),
      pathVariables: (pathVariables: KeyValueRow[]) => update({ pathVariables }),
      auth: (auth: RequestPayload["auth"]) => update({ auth }),
      headers: (headers: KeyValueRow[]) => update({ headers }),
      body: (body: RequestPayload["body"]) => update({ body }),
      scripts: (scripts: RequestPayload["scripts"]) => update({ scripts }),
      settings: (settings: RequestPayload["settings"]) => update({ settings }),
    }),
    [update],
  );
  const pasteCurl = useCallback(
    (text: string): boolean => {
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
    },
    [update, toast],
  );
  const rename = useCallback(
    (name: string) => {
      if (draftTab) {
        update({ name });
        return;
      }
      store.rename(itemId, name);
      if (useTabStore.getState().drafts[itemId]) update({ name });
    },
    [draftTab, store, itemId, update],
  );
  const save = useCallback(() => {
    const outcome = saveTab(store, itemId, canEdit);
    if (outcome === "needs-location") dialogActions.openSave(itemId, "save");
    return outcome === "saved";
  }, [store, itemId, canEdit]);
  const send = useCallback(() => void sendTabRequest(bridge, store, itemId, appVersion), [bridge, store, itemId, appVersion]);
  const cancel = useCallback(() => void cancelRequest(bridge, itemId), [bridge, itemId]);
  const focusOnShow = useCallback(() => consumeFocusUrl(itemId), [itemId]);
  const openSource = useCallback((sourceId: string) => tabActions.open(userId, workspace.id, sourceId), [userId, workspace.id]);

  const paramsCount = filled(payload.params) + payload.pathVariables.length;
  const headersCount = filled(payload.headers) + hidden.length;
  const sections = useMemo<TabItem<Section>[]>(
    () => [
      { value: "params", label: "Params", testId: "request-tab-params", count: paramsCount },
      { value: "auth", label: "Authorization", testId: "request-tab-auth" },
      { value: "headers", label: "Headers", testId: "request-tab-headers", count: headersCount },
      { value: "body", label: "Body", testId: "request-tab-body" },
      { value: "scripts", label: <ScriptsTabLabel scripts={payload.scripts} />, testId: "request-tab-scripts" },
      { value: "settings", label: "Settings", testId: "request-tab-settings" },
    ],
    [paramsCount, headersCount, payload.scripts],
  );

  return (
    <div className="vl-request-editor" data-testid="request-editor">
      <EditorHeading
        itemId={itemId}
        name={payload.name}
        crumbs={crumbs}
        canEdit={canEdit}
        dirty={dirty}
        draftTab={draftTab}
        store={store}
        onRename={rename}
        onSave={save}
      />
      <ConflictBanner store={store} tabId={itemId} kind={draftTab ? "draft" : "request"} testId="request-conflict" />
      <UrlBar
        itemId={itemId}
        method={payload.method}
        url={payload.url}
        onMethod={set.method}
        onUrl={set.url}
        onPaste={pasteCurl}
        onSend={send}
        onCancel={cancel}
        focusOnShow={focusOnShow}
      />
      <SectionTabs<Section> value={section} onChange={setSection} items={sections} ariaLabel="Request sections" className="vl-editor-sections" />
      <div className="vl-editor-section" data-section={section}>
        {section === "params" && (
          <ParamsSection params={payload.params} pathVariables={payload.pathVariables} onParams={set.params} onPathVariables={set.pathVariables} />
        )}
        {section === "auth" && resolved && (
          <AuthSection auth={payload.auth} onChange={set.auth} allowInherit resolved={resolved} itemId={itemId} source={authSource} onOpenSource={openSource} />
        )}
        {section === "headers" && <HeadersSection headers={payload.headers} onChange={set.headers} hidden={hidden} warnings={headerWarnings} />}
        {section === "body" && <BodySection body={payload.body} onChange={set.body} tabId={itemId} warnings={bodyWarnings} />}
        {section === "scripts" && <ScriptsPane tabId={itemId} scripts={payload.scripts} onChange={set.scripts} />}
        {section === "settings" && (
          <SettingsSection settings={payload.settings} onChange={set.settings} defaultTimeoutMs={defaultTimeoutMs} capabilities={bridge.capabilities} />
        )}
      </div>
    </div>
  );
}

interface HeadingProps {
  itemId: string;
  name: string;
  crumbs: readonly string[];
  canEdit: boolean;
  dirty: boolean;
  draftTab: boolean;
  store: WorkspaceStore;
  onRename: (name: string) => void;
  onSave: () => boolean;
}

const EditorHeading = memo(function EditorHeading({ itemId, name, crumbs, canEdit, dirty, draftTab, store, onRename, onSave }: HeadingProps) {
  return (
    <div className="vl-editor-heading">
      <div className="vl-editor-crumbs" data-testid="request-crumbs">
        {crumbs.map((crumb, index) => (
          <span key={index} className="vl-editor-crumb">
            {crumb} /{" "}
          </span>
        ))}
        <EditableName name={name} onCommit={onRename} disabled={!canEdit} testId="request-name" />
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
            <SaveButton store={store} onSave={onSave} disabled={!dirty && !draftTab} testId="request-save" />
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
  );
});

interface UrlBarProps {
  itemId: string;
  method: RequestPayload["method"];
  url: string;
  onMethod: (method: RequestPayload["method"]) => void;
  onUrl: (url: string) => void;
  onPaste: (text: string) => boolean;
  onSend: () => void;
  onCancel: () => void;
  focusOnShow: () => boolean;
}

const UrlBar = memo(function UrlBar({ itemId, method, url, onMethod, onUrl, onPaste, onSend, onCancel, focusOnShow }: UrlBarProps) {
  // A send's start and end draw the bar's button, not the form.
  const loading = useResponseStore((s) => s.responses[itemId]?.status === "loading");
  return (
    <form
      className="vl-urlbar"
      data-testid="request-urlbar"
      onSubmit={(event) => {
        event.preventDefault();
        if (!loading) onSend();
      }}
    >
      <MethodPicker value={method} onChange={onMethod} testId="request-method" />
      <UrlField
        value={url}
        onChange={onUrl}
        onPasteText={onPaste}
        placeholder="Enter URL or paste text"
        aria-label="Request URL"
        testId="request-url"
        focusOnShow={focusOnShow}
      />
      {loading ? (
        <Button variant="secondary" onClick={onCancel} data-testid="request-cancel">
          Cancel
        </Button>
      ) : (
        <Button type="submit" variant="primary" data-testid="request-send">
          Send
        </Button>
      )}
    </form>
  );
});

interface ParamsSectionProps {
  params: readonly KeyValueRow[];
  pathVariables: readonly KeyValueRow[];
  onParams: (params: KeyValueRow[]) => void;
  onPathVariables: (pathVariables: KeyValueRow[]) => void;
}

const ParamsSection = memo(function ParamsSection({ params, pathVariables, onParams, onPathVariables }: ParamsSectionProps) {
  return (
    <>
      <KeyValueTable
        rows={params}
        onChange={onParams}
        testIdPrefix="params"
        variableValues
        bulkEdit
        toolbarStart={<span className="vl-section-label">Query Params</span>}
      />
      {pathVariables.length > 0 && (
        <>
          <div className="vl-section-label">Path Variables</div>
          <KeyValueTable rows={pathVariables} onChange={onPathVariables} testIdPrefix="pathvars" variableValues fixedKeys />
        </>
      )}
    </>
  );
});
