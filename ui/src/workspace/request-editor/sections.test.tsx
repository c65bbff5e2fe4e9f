// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { CompletionContext } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { useCallback, useState } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import type { FormDataRow, KeyValueRow } from "../../shared/records/rows";
import { PayloadBodySchema, type PayloadBody } from "../../shared/records/payloadBody";
import { RequestSettingsSchema, type RequestSettings } from "../../shared/records/requestSettings";
import type { ItemScripts } from "../../shared/records/itemScripts";
import { desktopCapabilities } from "../../platform/capabilities";
import { bulkTextToRows, rowsToBulkText } from "./bulkText";
import { BodySection } from "./BodySection";
import { FormDataTable, newFormDataRow } from "./FormDataTable";
import { KeyValueTable, type KeyValueTableProps } from "./KeyValueTable";
import { ScriptsPane, ScriptsTabLabel } from "./ScriptsPane";
import { scriptApiCompletions, scriptCompletionsAt } from "./scriptCompletion";
import { SettingsSection } from "./SettingsSection";
import { maxRedirectsFromInput, timeoutFromInput } from "./settingsValues";
import { insertSnippet, snippetsFor } from "./snippets";
import { recordPick } from "./pickedFiles";
import { allowWidgetLists, counterIds, fileHost, renderWithHost } from "./testkit";

beforeAll(allowWidgetLists);
afterEach(cleanup);

const row = (id: string, key: string, value: string, enabled = true, description = ""): KeyValueRow => ({
  id,
  key,
  value,
  description,
  enabled,
});

describe("bulk text", () => {
  it("writes one line per row with a key or a value, disabled rows behind //", () => {
    const rows = [row("a", "x", "1"), row("b", "y", "2", false), row("c", "", ""), row("d", "", "only value")];
    expect(rowsToBulkText(rows)).toBe("x:1\n//y:2\n:only value");
  });

  it.each([
    ["keys, disabled lines and a line without a colon", "x:1\n//y:2\nz", [["x", "1", true], ["y", "2", false], ["z", "", true]]],
    ["blank lines and leading blanks", "\n   a : b \n\n\t//c:d", [["a", "b", true], ["c", "d", false]]],
    ["the value keeps colons after the first", "url:http://h:80/p", [["url", "http://h:80/p", true]]],
    ["Windows line ends", "a:1\r\nb:2", [["a", "1", true], ["b", "2", true]]],
  ])("reads %s", (_, text, expected) => {
    expect(bulkTextToRows(text, [], counterIds()).map((r) => [r.key, r.value, r.enabled])).toEqual(expected);
  });

  it("keeps the id and description of the first unused old row with the same key", () => {
    const old = [row("old-x", "x", "0", true, "the x"), row("old-x2", "x", "9", true, "second x"), row("old-q", "q", "")];
    const rows = bulkTextToRows("x:1\n//y:2\nx:3\nx:4", old, counterIds());
    expect(rows.map((r) => [r.id, r.description])).toEqual([
      ["old-x", "the x"],
      ["n1", ""],
      ["old-x2", "second x"],
      ["n2", ""],
    ]);
  });
});

function StatefulTable(props: Omit<KeyValueTableProps, "rows" | "onChange"> & { initial: KeyValueRow[]; seen: KeyValueRow[][] }) {
  const { initial, seen, ...rest } = props;
  const [rows, setRows] = useState(initial);
  return (
    <KeyValueTable
      {...rest}
      rows={rows}
      onChange={(next) => {
        seen.push(next);
        setRows(next);
      }}
    />
  );
}

describe("KeyValueTable", () => {
  it.each(["key", "value", "desc"])("turns the first character typed into the waiting row's %s into a row and keeps typing there", async (cell) => {
    const seen: KeyValueRow[][] = [];
    const { user } = renderWithHost(<StatefulTable testIdPrefix="headers" initial={[]} seen={seen} makeId={counterIds("h")} />);
    await user.click(screen.getByTestId(`headers-${cell}-0`));
    await user.keyboard("ab");
    const field = screen.getByTestId(`headers-${cell}-0`);
    expect(field).toHaveFocus();
    expect(field).toHaveValue("ab");
    const column = cell === "desc" ? "description" : cell;
    expect(seen.at(-1)).toEqual([{ id: "h1", key: "", value: "", description: "", enabled: true, [column]: "ab" }]);
    expect(screen.getByTestId("headers-key-1")).toHaveValue("");
  });

  it("edits in bulk: rows follow the text, empty rows go once the text is edited", async () => {
    const seen: KeyValueRow[][] = [];
    const initial = [row("old-x", "x", "0", true, "kept"), row("blank", "", "")];
    const { user } = renderWithHost(<StatefulTable testIdPrefix="params" bulkEdit initial={initial} seen={seen} makeId={counterIds()} />);
    await user.click(screen.getByTestId("params-bulk-toggle"));
    const text = screen.getByTestId("params-bulk");
    expect(text).toHaveValue("x:0");
    expect(screen.getByTestId("params-bulk-toggle")).toHaveTextContent("Key-Value Edit");
    fireEvent.change(text, { target: { value: "x:1\n//y:2\nz" } });
    expect(seen.at(-1)).toEqual([row("old-x", "x", "1", true, "kept"), row("n1", "y", "2", false), row("n2", "z", "")]);
    await user.click(screen.getByTestId("params-bulk-toggle"));
    expect(screen.getByTestId("params-key-2")).toHaveValue("z");
    expect(screen.getByTestId("params-enabled-1")).not.toBeChecked();
  });

  it.each([
    ["fixed keys", { fixedKeys: true }, { keyReadOnly: true }],
    ["read-only", { readOnly: true }, { keyReadOnly: true }],
  ])("with %s has no waiting row and no delete buttons", (_, props, { keyReadOnly }) => {
    renderWithHost(<StatefulTable testIdPrefix="pathvars" initial={[row("p", "id", "7")]} seen={[]} bulkEdit {...props} />);
    expect(screen.queryByTestId("pathvars-row-1")).toBeNull();
    expect(screen.queryByTestId("pathvars-delete-0")).toBeNull();
    expect(screen.getByTestId("pathvars-key-0")).toHaveAttribute("readonly");
    expect(screen.getByTestId("pathvars-key-0").hasAttribute("readonly")).toBe(keyReadOnly);
    if ("readOnly" in props) expect(screen.queryByTestId("pathvars-bulk-toggle")).toBeNull();
  });
});

function StatefulFormData({ initial, seen, missing = new Set() }: { initial: FormDataRow[]; seen: FormDataRow[][]; missing?: ReadonlySet<string> }) {
  const [rows, setRows] = useState(initial);
  return (
    <FormDataTable
      rows={rows}
      files={{ requestId: "t1", missing, unpicked: new Set() }}
      makeId={counterIds("f")}
      onChange={(next) => {
        seen.push(next);
        setRows(next);
      }}
    />
  );
}

describe("form-data table", () => {
  it.each(["key", "value"])("turns a character typed into the waiting row's %s into a text row", async (field) => {
    const seen: FormDataRow[][] = [];
    const { user } = renderWithHost(<StatefulFormData initial={[]} seen={seen} />);
    await user.click(screen.getByTestId(`formdata-${field}-0`));
    await user.keyboard("q");
    expect(screen.getByTestId(`formdata-${field}-0`)).toHaveFocus();
    expect(seen.at(-1)).toEqual([newFormDataRow("f1", { [field]: "q" })]);
    expect(screen.getByTestId("formdata-kind-0")).toHaveValue("text");
  });

  it("clears the value and the file when a row changes kind", () => {
    const seen: FormDataRow[][] = [];
    renderWithHost(<StatefulFormData initial={[newFormDataRow("a", { key: "k", value: "typed", filePath: "/x" })]} seen={seen} />);
    fireEvent.change(screen.getByTestId("formdata-kind-0"), { target: { value: "file" } });
    expect(seen.at(-1)![0]).toMatchObject({ kind: "file", value: "", filePath: null });
    expect(screen.getByTestId("formdata-select-0")).toHaveTextContent("Select file");
    fireEvent.change(screen.getByTestId("formdata-kind-0"), { target: { value: "text" } });
    expect(seen.at(-1)![0]).toMatchObject({ kind: "text", value: "", filePath: null });
  });

  it("shows the content-type column when a row has one, and toggles it", async () => {
    const { user } = renderWithHost(<StatefulFormData initial={[newFormDataRow("a", { contentType: "text/csv" })]} seen={[]} />);
    expect(screen.getByTestId("formdata-ctype-0")).toHaveValue("text/csv");
    expect(screen.getByTestId("formdata-columns")).toHaveTextContent("⋯ Hide Content-Type");
    await user.click(screen.getByTestId("formdata-columns"));
    expect(screen.queryByTestId("formdata-ctype-0")).toBeNull();
    expect(screen.getByTestId("formdata-columns")).toHaveTextContent("⋯ Columns");
  });
});

function StatefulBody({ initial, seen }: { initial: Partial<PayloadBody>; seen: PayloadBody[] }) {
  const [body, setBody] = useState(() => PayloadBodySchema.parse(initial));
  // Stable, as the request editor's is.
  const onChange = useCallback(
    (next: PayloadBody) => {
      seen.push(next);
      setBody(next);
    },
    [seen],
  );
  return <BodySection body={body} tabId="t1" onChange={onChange} />;
}

describe("body section", () => {
  const dir = mkdtempSync(join(tmpdir(), "vl-body-"));
  const present = join(dir, "upload.bin");
  writeFileSync(present, "bytes");
  const gone = join(dir, "gone.csv");

  it("marks the form-data files the host reports missing, and only those", async () => {
    const { host, transport } = fileHost();
    const rows = [
      newFormDataRow("a", { key: "here", kind: "file", filePath: present }),
      newFormDataRow("b", { key: "lost", kind: "file", filePath: gone }),
      newFormDataRow("c", { key: "text", value: "v" }),
    ];
    renderWithHost(<StatefulBody initial={{ mode: "formdata", formdata: rows }} seen={[]} />, transport);
    await waitFor(() => expect(screen.getByTestId("formdata-missing-1")).toHaveTextContent("File not found on this device"));
    expect(screen.queryByTestId("formdata-missing-0")).toBeNull();
    expect(screen.getByTestId("formdata-file-0")).toHaveTextContent("upload.bin");
    expect(screen.getByTestId("formdata-file-0")).toHaveAttribute("title", present);
    expect(host.asked).toEqual([[present, gone]]);
  });

  it("shows every file's full path, marking those usable here but not picked for this request", async () => {
    const { host, transport } = fileHost();
    const other = join(dir, "other.key");
    writeFileSync(other, "secret");
    // Picked on this device, but for another request: the host would send it all the same.
    recordPick("another request", other);
    const rows = [newFormDataRow("a", { key: "doc", kind: "file" }), newFormDataRow("b", { key: "planted", kind: "file", filePath: other })];
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "formdata", formdata: rows }} seen={[]} />, transport);
    await waitFor(() => expect(screen.getByTestId("formdata-unpicked-1")).toHaveTextContent("Not picked for this request on this device"));
    expect(screen.getByTestId("formdata-file-1")).toHaveTextContent(other);
    host.nextPick = present;
    await user.click(screen.getByTestId("formdata-select-0"));
    await waitFor(() => expect(screen.getByTestId("formdata-file-0")).toHaveTextContent(present));
    expect(screen.queryByTestId("formdata-unpicked-0")).toBeNull();
    expect(screen.getByTestId("formdata-unpicked-1")).toBeInTheDocument();
    // Picked again for this request, it is this request's too.
    await user.click(within(screen.getByTestId("formdata-file-1")).getByRole("button", { name: "Remove file" }));
    host.nextPick = other;
    await user.click(screen.getByTestId("formdata-select-1"));
    await waitFor(() => expect(screen.getByTestId("formdata-file-1")).toHaveTextContent(other));
    await waitFor(() => expect(screen.queryByTestId("formdata-unpicked-1")).toBeNull());
  });

  it("picks a binary file, keeps it on a cancelled pick and says when the picker fails", async () => {
    const { host, transport } = fileHost();
    const seen: PayloadBody[] = [];
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "binary" }} seen={seen} />, transport);
    expect(screen.getByTestId("body-binary-file")).toHaveTextContent("No file selected");
    expect(host.asked).toEqual([]);

    host.nextPick = gone;
    await user.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(screen.getByTestId("body-binary-note")).toHaveTextContent("File not found on this device"));
    expect(screen.getByTestId("body-binary-file")).toHaveTextContent("gone.csv");
    expect(screen.getByTestId("body-binary-select")).toHaveTextContent("Change file");

    host.nextPick = null;
    await user.click(screen.getByTestId("body-binary-select"));
    host.nextPick = new Error("no portal");
    await user.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(screen.getByTestId("toast")).toHaveTextContent("Couldn't open the file picker"));
    expect(screen.getByTestId("toast")).toHaveAttribute("data-tone", "danger");
    expect(seen.map((b) => b.binary.filePath)).toEqual([gone]);
  });

  it("drops a binary file's missing mark when the file is picked again after it came back", async () => {
    const { host, transport } = fileHost();
    const back = join(mkdtempSync(join(tmpdir(), "vl-back-")), "back.csv");
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "binary" }} seen={[]} />, transport);
    host.nextPick = back;
    await user.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(screen.getByTestId("body-binary-note")).toHaveTextContent("File not found on this device"));
    expect(screen.getByTestId("body-binary-file")).toHaveTextContent("back.csv");
    writeFileSync(back, "a,b");
    await user.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(screen.getByTestId("body-binary-file")).not.toHaveTextContent("File not found on this device"));
    expect(screen.getByTestId("body-binary-file")).toHaveTextContent("back.csv");
    expect(host.asked).toEqual([[back], [back]]);
  });

  it("picks a file for a form-data row and clears the row's value", async () => {
    const { host, transport } = fileHost();
    const seen: PayloadBody[] = [];
    const rows = [newFormDataRow("a", { key: "doc", kind: "file" })];
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "formdata", formdata: rows }} seen={seen} />, transport);
    host.nextPick = present;
    await user.click(screen.getByTestId("formdata-select-0"));
    await waitFor(() => expect(screen.getByTestId("formdata-file-0")).toHaveTextContent("upload.bin"));
    await user.click(screen.getByRole("button", { name: "Remove file" }));
    expect(seen.map((b) => b.formdata[0]!.filePath)).toEqual([present, null]);
  });

  it.each([
    ["json", '{"a":[1,2]}', '{\n  "a": [\n    1,\n    2\n  ]\n}', null],
    ["json", "{broken", "{broken", "Body is not valid JSON"],
    ["xml", "plain words", "plain words", "Body is not valid XML"],
  ] as const)("beautifies %s %s", async (rawLanguage, raw, after, toast) => {
    const seen: PayloadBody[] = [];
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "raw", rawLanguage, raw }} seen={seen} />);
    await user.click(screen.getByTestId("body-beautify"));
    expect(EditorView.findFromDOM(screen.getByTestId("body-raw-editor"))!.state.doc.toString()).toBe(after);
    if (toast === null) expect(screen.queryByTestId("toast")).toBeNull();
    else expect(screen.getByTestId("toast")).toHaveTextContent(toast);
  });

  it("beautifies and changes the language of the text as typed, not as first shown", async () => {
    const seen: PayloadBody[] = [];
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "raw", rawLanguage: "json", raw: "{}" }} seen={seen} />);
    const editor = EditorView.findFromDOM(screen.getByTestId("body-raw-editor"))!;
    act(() => editor.dispatch({ changes: { from: 0, to: 2, insert: '{"b":1}' } }));
    await user.click(screen.getByTestId("body-beautify"));
    expect(editor.state.doc.toString()).toBe('{\n  "b": 1\n}');
    await user.click(screen.getByTestId("body-raw-language"));
    await user.click(await screen.findByTestId("body-language-xml"));
    expect(seen.at(-1)).toMatchObject({ rawLanguage: "xml", raw: '{\n  "b": 1\n}' });
  });

  it("changes nothing outside the editor while the raw text is typed, and still switches mode", async () => {
    const seen: PayloadBody[] = [];
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "raw", rawLanguage: "json", raw: "{}" }} seen={seen} />);
    const scroller = screen.getByTestId("body-raw-editor").querySelector(".cm-scroller")!;
    const outside: string[] = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) if (!scroller.contains(r.target)) outside.push(`${r.type} ${r.attributeName ?? ""} ${(r.target as Element).outerHTML?.slice(0, 60)}`);
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const editor = EditorView.findFromDOM(screen.getByTestId("body-raw-editor"))!;
    for (const key of ['"', "a", '"']) act(() => editor.dispatch({ changes: { from: editor.state.doc.length - 1, insert: key } }));
    await act(async () => undefined);
    observer.disconnect();
    expect(outside).toEqual([]);
    expect(seen.at(-1)).toMatchObject({ mode: "raw", raw: '{"a"}' });
    await user.click(screen.getByTestId("body-mode-none"));
    expect(seen.at(-1)).toMatchObject({ mode: "none", raw: '{"a"}' });
    expect(screen.getByTestId("body-mode-none")).toBeChecked();
  });

  it("offers Beautify only for JSON and XML, and says when there is no body", async () => {
    const { user } = renderWithHost(<StatefulBody initial={{ mode: "raw", rawLanguage: "text" }} seen={[]} />);
    expect(screen.queryByTestId("body-beautify")).toBeNull();
    await user.click(screen.getByTestId("body-mode-none"));
    expect(screen.getByText("This request does not have a body")).toBeInTheDocument();
  });
});

describe("settings", () => {
  it.each([
    ["", 7, 0],
    ["75", 7, 50],
    ["-3", 7, 0],
    ["4.6", 7, 5],
    ["abc", 7, 7],
  ])("redirect limit from %j (was %d) is %d", (text, previous, stored) => {
    expect(maxRedirectsFromInput(text, previous)).toBe(stored);
  });

  it.each([
    ["", 5000, null],
    ["0", 5000, 5000],
    ["-1", null, null],
    ["1200.4", null, 1200],
    ["900000", 5000, 600_000],
  ])("timeout from %j (was %j) is %j", (text, previous, stored) => {
    expect(timeoutFromInput(text, previous)).toBe(stored);
  });

  function StatefulSettings({ seen, capabilities = desktopCapabilities }: { seen: RequestSettings[]; capabilities?: typeof desktopCapabilities }) {
    const [settings, setSettings] = useState(() => RequestSettingsSchema.parse({}));
    return (
      <SettingsSection
        settings={settings}
        defaultTimeoutMs={30000}
        capabilities={capabilities}
        onChange={(next) => {
          seen.push(next);
          setSettings(next);
        }}
      />
    );
  }

  it("stores what the fields make of the typed text and marks the defaults", async () => {
    const seen: RequestSettings[] = [];
    const { user } = renderWithHost(<StatefulSettings seen={seen} />);
    const section = screen.getByTestId("request-settings");
    expect(section).toHaveTextContent("0–50 (default)");
    expect(section).toHaveTextContent("Leave empty to use the app default (30000 ms).");
    expect(screen.getByTestId("settings-timeout")).toHaveAttribute("placeholder", "30000");
    await user.clear(screen.getByTestId("settings-max-redirects"));
    expect(seen.at(-1)!.maxRedirects).toBe(0);
    expect(section).toHaveTextContent("0–50Request timeout");
    await user.type(screen.getByTestId("settings-max-redirects"), "75");
    expect(seen.at(-1)!.maxRedirects).toBe(50);
    await user.click(screen.getByTestId("settings-verify-ssl"));
    expect(seen.at(-1)!.verifySsl).toBe(false);
    expect(section).toHaveTextContent("Verify SSL certificates when sending a request.Encode");
  });

  it("keeps certificate checks and redirects on where the host may not turn them off", () => {
    renderWithHost(<StatefulSettings seen={[]} capabilities={{ ...desktopCapabilities, canDisableSsl: false, canControlRedirects: false }} />);
    for (const id of ["settings-verify-ssl", "settings-follow-redirects", "settings-max-redirects"]) {
      expect(screen.getByTestId(id)).toBeDisabled();
    }
    expect(screen.getByTestId("settings-verify-ssl")).toHaveAttribute("data-state", "checked");
    expect(screen.getByTestId("request-settings")).toHaveTextContent("(default) Always on in the web app: the browser decides.");
  });
});

describe("snippets", () => {
  it.each([
    ["caret mid-line", "let a = 1;", 4, 4, "let \nSNIP\na = 1;"],
    ["caret at a line's start", "one\ntwo", 4, 4, "one\nSNIP\ntwo"],
    ["empty script", "", 0, 0, "SNIP\n"],
    ["selection replaced", "keep DROP end", 5, 9, "keep \nSNIP\n end"],
  ])("go on a line of their own: %s", (_, script, from, to, expected) => {
    const { text, caret } = insertSnippet(script, from, to, "SNIP");
    expect(text).toBe(expected);
    expect(text.slice(0, caret).endsWith("SNIP\n")).toBe(true);
  });

  it("lists the snippets of each phase in order", () => {
    expect(snippetsFor("pre").map((s) => s.id)).toEqual(["get-env", "set-env", "set-collection", "send-request"]);
    expect(snippetsFor("post").map((s) => s.id)).toEqual([
      "get-env", "set-env", "set-collection", "status-200", "response-time", "json-value", "has-header", "send-request", "log-response",
    ]);
  });

  function StatefulScripts({ initial }: { initial: ItemScripts }) {
    const [scripts, setScripts] = useState(initial);
    return (
      <>
        <ScriptsPane tabId="tab-1" scripts={scripts} onChange={setScripts} />
        <span data-testid="label">
          <ScriptsTabLabel scripts={scripts} />
        </span>
      </>
    );
  }

  it("inserts at the caret in the open editor, moves the caret after it and marks the phase", async () => {
    const { user } = renderWithHost(<StatefulScripts initial={{ preRequest: "", postResponse: "a;b" }} />);
    expect(screen.queryByTestId("scripts-tab-dot")).toBeInTheDocument();
    await user.click(screen.getByTestId("scripts-post"));
    const view = EditorView.findFromDOM(screen.getByTestId("scripts-editor-post"))!;
    act(() => view.dispatch({ selection: { anchor: 2 } }));
    await user.click(screen.getByTestId("snippet-log-response"));
    expect(view.state.doc.toString()).toBe("a;\nconsole.log(vl.response.json());\nb");
    expect(view.state.selection.main.head).toBe("a;\nconsole.log(vl.response.json());\n".length);
    expect(view.hasFocus).toBe(true);
    await user.click(screen.getByTestId("scripts-pre"));
    expect(screen.queryByTestId("snippet-log-response")).toBeNull();
    expect(screen.getByTestId("scripts-post").querySelector("[aria-label='has a script']")).not.toBeNull();
    expect(screen.getByTestId("scripts-pre").querySelector("[aria-label='has a script']")).toBeNull();
  });
});

describe("script API completion", () => {
  const labels = (before: string, explicit = false) => scriptCompletionsAt(before, explicit)?.options.map((o) => o.label) ?? null;

  it.each([
    ["vl.", ["environment", "collectionVariables", "globals", "variables", "request", "response", "test", "expect", "sendRequest", "info"]],
    ["x = vl.environment.se", ["get", "set", "unset", "has", "toObject"]],
    ["vl.variables.", ["get", "set", "unset", "has", "toObject", "replaceIn"]],
    ["vl.request.headers.", ["get", "has", "toObject", "add", "upsert", "remove"]],
    ["vl.request.body.", ["mode", "raw", "update"]],
    ["vl.response.headers.", ["get", "has", "toObject"]],
    ["vl.info.", ["eventName", "requestName", "requestId"]],
    ["pm.", null],
    ["vl.nothing.", null],
    ["avl.", null],
    ["vl.request.url.", null],
  ])("after %j", (before, expected) => {
    expect(labels(before)).toEqual(expected);
  });

  it.each([
    ["v", false, null],
    ["v", true, ["vl"]],
    ["vl", false, ["vl"]],
    ["(vl", false, ["vl"]],
    ["xvl", true, null],
  ])("the bare word %j (asked: %s)", (before, explicit, expected) => {
    expect(labels(before, explicit)).toEqual(expected);
  });

  it("gives methods and properties their kinds and replaces the typed part", () => {
    const state = EditorState.create({ doc: "if (x) vl.response.js" });
    const result = scriptApiCompletions(new CompletionContext(state, state.doc.length, false))!;
    expect(result.from).toBe(state.doc.length - 2);
    const kinds = Object.fromEntries(result.options.map((o) => [o.label, o.type]));
    expect(kinds).toMatchObject({ json: "method", text: "method", code: "property", to: "method", headers: "property" });
  });
});
