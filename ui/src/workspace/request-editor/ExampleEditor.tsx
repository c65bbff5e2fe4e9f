import { useState } from "react";
import type { ExamplePayload, ExampleResponse } from "../../shared/records/examplePayload";
import type { KeyValueRow } from "../../shared/records/rows";
import { Banner } from "../../shared/ui/Banner";
import { CodeEditor } from "../../shared/ui/CodeEditor";
import type { CodeLanguage } from "../../shared/ui/codeEditorSetup";
import { MethodSelect } from "../../shared/ui/MethodSelect";
import { SplitPane } from "../../shared/ui/SplitPane";
import { Tabs } from "../../shared/ui/Tabs";
import { useWorkbench } from "../context";
import { saveTab } from "../editing";
import { VariableScope } from "../environments";
import { ConflictBanner } from "../tabs";
import { BodySection } from "./BodySection";
import { Cell } from "./cells";
import { EditableName, SaveButton } from "./editorParts";
import { KeyValueTable } from "./KeyValueTable";
import { useEditingState, useRememberedChoice, type EditingState } from "./tabState";
import { UrlField } from "./UrlField";

type RequestPart = "headers" | "body";
type ResponsePart = "body" | "headers";

/** The code editor's language for an example's response, from its Content-Type header. */
export function exampleBodyLanguage(headers: ExampleResponse["headers"]): CodeLanguage {
  const type = (headers.find((h) => h.key.toLowerCase() === "content-type")?.value ?? "").toLowerCase();
  for (const language of ["json", "xml", "html", "javascript"] as const) if (type.includes(language)) return language;
  return "text";
}

/** The status typed into the field, or the old one unless it is a whole number within 100..599. */
export function statusFromInput(text: string, previous: number): number {
  const typed = Number(text);
  return text.trim() !== "" && Number.isInteger(typed) && typed >= 100 && typed <= 599 ? typed : previous;
}

/** The response's headers as table rows, whose ids are their places. */
export function responseHeaderRows(headers: ExampleResponse["headers"]): KeyValueRow[] {
  return headers.map((h, index) => ({ id: `h${index}`, key: h.key, value: h.value, description: "", enabled: true }));
}

export function ExampleEditor({ itemId }: { itemId: string }) {
  const { store, canEditItems } = useWorkbench();
  const editing = useEditingState<ExamplePayload>(store, itemId);
  const item = store.get(itemId);
  if (!editing.current || !item) return null;
  const parent = item.parentId !== null ? store.get(item.parentId) : undefined;
  const parentName = (parent?.payload as { name?: string } | null | undefined)?.name ?? "";
  return (
    <VariableScope itemId={itemId}>
      <div className="vl-example-editor" data-testid={`example-editor-${itemId}`}>
        <ExampleHeading itemId={itemId} parentName={parentName} example={editing.current} editing={editing} canEdit={canEditItems} />
        <SplitPane
          id="example-split"
          className="vl-example-split"
          orientation="vertical"
          defaultSizes={[55, 45]}
          minSizes={[120, 120]}
          first={<ExampleRequest itemId={itemId} example={editing.current} editing={editing} readOnly={!canEditItems} />}
          second={<ExampleResponsePart itemId={itemId} example={editing.current} editing={editing} readOnly={!canEditItems} />}
        />
      </div>
    </VariableScope>
  );
}

interface PartProps {
  itemId: string;
  example: ExamplePayload;
  editing: EditingState<ExamplePayload>;
  readOnly: boolean;
}

function ExampleHeading({ itemId, parentName, example, editing, canEdit }: Omit<PartProps, "readOnly"> & { parentName: string; canEdit: boolean }) {
  const { store } = useWorkbench();
  const rename = (name: string) => {
    store.rename(itemId, name);
    if (editing.draft) editing.update({ name });
  };
  return (
    <>
      <div className="vl-editor-heading">
        <div className="vl-editor-crumbs">
          <span className="vl-editor-crumb">{parentName} / </span>
          <span className="vl-badge">e.g.</span>
          <EditableName name={example.name} onCommit={rename} disabled={!canEdit} testId="example-name" />
        </div>
        {canEdit && (
          <div className="vl-editor-actions">
            <SaveButton store={store} disabled={!editing.dirty} onSave={() => saveTab(store, itemId, canEdit) === "saved"} testId="example-save" />
          </div>
        )}
      </div>
      <ConflictBanner store={store} tabId={itemId} kind="example" testId="example-conflict" />
    </>
  );
}

function ExampleRequest({ itemId, example, editing, readOnly }: PartProps) {
  const [part, setPart] = useRememberedChoice<RequestPart>(`${itemId}:example-request`, "body");
  const request = example.request;
  const setRequest = (change: Partial<ExamplePayload["request"]>) =>
    editing.update((current) => ({ ...current, request: { ...current.request, ...change } }));
  return (
    <div className="vl-example-request">
      <div className="vl-urlbar">
        <MethodSelect value={request.method} onChange={(method) => setRequest({ method })} testId="example-method" />
        <UrlField
          value={request.url}
          onChange={(url) => setRequest({ url })}
          placeholder="URL"
          aria-label="Example URL"
          testId="example-url"
          readOnly={readOnly}
        />
      </div>
      <Tabs<RequestPart>
        value={part}
        onChange={setPart}
        ariaLabel="Example request sections"
        className="vl-editor-sections"
        items={[
          { value: "headers", label: "Headers", testId: "example-tab-headers", count: request.headers.filter((h) => h.enabled && h.key !== "").length },
          { value: "body", label: "Body", testId: "example-tab-body" },
        ]}
      />
      <div className="vl-editor-section">
        {part === "headers" ? (
          <KeyValueTable
            rows={request.headers}
            onChange={(headers) => setRequest({ headers })}
            testIdPrefix="example-headers"
            variableValues
            readOnly={readOnly}
          />
        ) : (
          <BodySection body={request.body} onChange={(body) => setRequest({ body })} tabId={itemId} readOnly={readOnly} />
        )}
      </div>
    </div>
  );
}

function ExampleResponsePart({ itemId, example, editing, readOnly }: PartProps) {
  const [part, setPart] = useRememberedChoice<ResponsePart>(`${itemId}:example-response`, "body");
  const response = example.response;
  const setResponse = (change: Partial<ExampleResponse>) =>
    editing.update((current) => ({ ...current, response: { ...current.response, ...change } }));
  return (
    <section className="vl-example-response" aria-label="Example response">
      <div className="vl-example-status">
        <StatusInput value={response.status} onValue={(status) => setResponse({ status })} readOnly={readOnly} />
        <Cell
          value={response.statusText}
          onChange={(statusText) => setResponse({ statusText })}
          placeholder="OK"
          aria-label="Status text"
          maxLength={200}
          readOnly={readOnly}
          testId="example-status-text"
        />
      </div>
      <Tabs<ResponsePart>
        value={part}
        onChange={setPart}
        ariaLabel="Example response sections"
        className="vl-editor-sections"
        items={[
          { value: "body", label: "Body", testId: "example-response-tab-body" },
          { value: "headers", label: "Headers", testId: "example-response-tab-headers", count: response.headers.length },
        ]}
      />
      <div className="vl-editor-section">
        {part === "headers" ? (
          <KeyValueTable
            rows={responseHeaderRows(response.headers)}
            onChange={(rows) => setResponse({ headers: rows.map(({ key, value }) => ({ key, value })) })}
            testIdPrefix="example-response-headers"
            showDescription={false}
            makeId={() => `h${response.headers.length}`}
            readOnly={readOnly}
          />
        ) : response.bodyEncoding === "base64" ? (
          <Banner testId="example-binary">
            {`Binary response body (${Math.round((response.body.length * 3) / 4)} bytes) — not editable.`}
          </Banner>
        ) : (
          <div className="vl-body-editor">
            <CodeEditor
              value={response.body}
              onChange={(body) => setResponse({ body })}
              language={exampleBodyLanguage(response.headers)}
              readOnly={readOnly}
              testId="example-response-body"
              ariaLabel="Example response body"
            />
          </div>
        )}
      </div>
    </section>
  );
}

function StatusInput({ value, onValue, readOnly }: { value: number; onValue: (status: number) => void; readOnly: boolean }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      className="vl-kv-input vl-example-status-code"
      inputMode="numeric"
      aria-label="Status"
      value={typed ?? String(value)}
      readOnly={readOnly}
      data-testid="example-status"
      onChange={(event) => {
        setTyped(event.target.value);
        const status = statusFromInput(event.target.value, value);
        if (status !== value) onValue(status);
      }}
      onBlur={() => setTyped(null)}
    />
  );
}
