// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { CompletionContext, currentCompletions, startCompletion } from "@codemirror/autocomplete";
import { Compartment, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { ResolvedVariable, VariableResolver } from "../../variables/resolver";
import { variableHighlighting } from "./variableHighlighting";

function resolverOf(names: string[]): VariableResolver {
  const entries: ResolvedVariable[] = names.map((name) => ({ name, value: "v", scope: "environment", secret: false }));
  return { get: (name) => entries.find((e) => e.name === name), list: () => entries };
}

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));

function editor(doc: string, lookup: VariableResolver, readOnly = false) {
  const marking = new Compartment();
  const view = new EditorView({
    parent: document.body,
    doc,
    extensions: [marking.of(variableHighlighting(lookup)), EditorState.readOnly.of(readOnly)],
  });
  views.push(view);
  return { view, relookup: (next: VariableResolver) => view.dispatch({ effects: marking.reconfigure(variableHighlighting(next)) }) };
}

/** Each marked reference with its state, in document order. */
const marks = (view: EditorView) =>
  [...view.contentDOM.querySelectorAll(".cm-var-valid, .cm-var-invalid")].map((el) => `${el.textContent}:${el.className.includes("valid") && !el.className.includes("invalid") ? "valid" : "invalid"}`);

describe("marks in the code editor", () => {
  it("marks found and missing references, and re-marks edited lines", () => {
    const { view } = editor('{"a": "{{host}}",\n"b": "{{nope}}"}', resolverOf(["host", "fresh"]));
    expect(marks(view)).toEqual(["{{host}}:valid", "{{nope}}:invalid"]);
    const at = view.state.doc.toString().indexOf("nope");
    view.dispatch({ changes: { from: at, to: at + 4, insert: "fresh" } });
    expect(marks(view)).toEqual(["{{host}}:valid", "{{fresh}}:valid"]);
    view.dispatch({ changes: { from: 0, insert: "{{" } });
    expect(marks(view).at(-1)).toBe("{{fresh}}:valid");
  });

  it("a new lookup re-marks every reference, edited or not", () => {
    const { view, relookup } = editor("{{a}} {{b}}\n{{c}}", resolverOf(["a"]));
    expect(marks(view)).toEqual(["{{a}}:valid", "{{b}}:invalid", "{{c}}:invalid"]);
    relookup(resolverOf(["b", "c"]));
    expect(marks(view)).toEqual(["{{a}}:invalid", "{{b}}:valid", "{{c}}:valid"]);
  });
});

describe("completion in the code editor", () => {
  const complete = async (view: EditorView, pos: number) => {
    const source = view.state.languageDataAt<(c: CompletionContext) => unknown>("autocomplete", pos)[0]!;
    return source(new CompletionContext(view.state, pos, true)) as { from: number; options: { label: string; apply: (...a: unknown[]) => void }[] } | null;
  };

  it("offers the names after two braces on the caret's line and replaces a closed reference whole", async () => {
    const text = "line one {{\nurl: {{ba}}/path";
    const { view } = editor(text, resolverOf(["baseUrl", "token"]));
    const pos = text.indexOf("{{ba") + 4;
    const result = await complete(view, pos);
    expect(result?.options.map((o) => o.label)).toEqual(["baseUrl"]);
    const option = result!.options[0]!;
    option.apply(view, option, result!.from, pos);
    expect(view.state.doc.toString()).toBe("line one {{\nurl: {{baseUrl}}/path");
    expect(view.state.selection.main.head).toBe("line one {{\nurl: {{baseUrl}}".length);
  });

  it("offers nothing in a read-only editor", async () => {
    const { view } = editor("{{", resolverOf(["a"]), true);
    expect(await complete(view, 2)).toBeNull();
    startCompletion(view);
    expect(currentCompletions(view.state)).toEqual([]);
  });
});
