// Bundled by typing-webview.mjs and run in the program's web view once the program's own figures
// are taken: the page is replaced by an empty one holding a plain input and code editors (the
// program's own editor setup, the same with the variable marks and completion the body editor
// has, none of it, or single parts of it), so the same keys show what the web view itself costs
// and what each part of the setup adds.
import { lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection, EditorView } from "@codemirror/view";
import { codeFolding, foldGutter, bracketMatching } from "@codemirror/language";
import { highlightSelectionMatches } from "@codemirror/search";
import type { Extension } from "@codemirror/state";
import { baseExtensions, languageExtension } from "../../ui/src/shared/ui/codeEditorSetup";
import { variableHighlighting } from "../../ui/src/shared/ui/variables/variableHighlighting";

declare global {
  interface Window {
    __vlTypingPeer?: (editors: string[]) => void;
  }
}

const EDITORS: Record<string, () => Extension> = {
  setup: () => [baseExtensions(undefined, "Peer editor"), languageExtension("text")],
  bare: () => [],
  variables: () => [baseExtensions(undefined, "Peer editor"), languageExtension("text"), variableHighlighting({ get: () => undefined, list: () => [] }, { autocomplete: true })],
  // As the body editor is for a raw body, whose language is JSON until another is chosen.
  json: () => [baseExtensions(undefined, "Peer editor"), languageExtension("json"), variableHighlighting({ get: () => undefined, list: () => [] }, { autocomplete: true })],
  lineNumbers: () => lineNumbers(),
  activeLine: () => [highlightActiveLine(), highlightActiveLineGutter(), lineNumbers()],
  fold: () => [codeFolding(), foldGutter()],
  drawSelection: () => drawSelection(),
  brackets: () => bracketMatching(),
  matches: () => highlightSelectionMatches(),
};

window.__vlTypingPeer = (editors) => {
  document.open();
  document.write('<!doctype html><html><head><meta charset="UTF-8"><title>peer</title></head><body></body></html>');
  document.close();
  const input = document.createElement("input");
  input.dataset.testid = "peer-input";
  input.style.cssText = "display:block;width:640px;margin:16px;font:14px sans-serif";
  document.body.append(input);
  for (const name of editors) {
    const host = document.createElement("div");
    host.dataset.testid = `peer-editor-${name}`;
    host.style.cssText = "width:640px;height:240px;margin:16px;border:1px solid #888";
    document.body.append(host);
    new EditorView({ parent: host, doc: "", extensions: EDITORS[name]!() });
  }
};
