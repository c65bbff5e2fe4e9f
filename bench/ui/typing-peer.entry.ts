// Bundled by typing-webview.mjs and run in the program's web view once the program's own figures
// are taken: the page is replaced by an empty one holding a plain input and a code editor made
// with the program's own editor setup, so the same keys show what the web view itself costs.
import { EditorView } from "@codemirror/view";
import { baseExtensions, languageExtension } from "../../ui/src/shared/ui/codeEditorSetup";

declare global {
  interface Window {
    __vlTypingPeer?: () => void;
  }
}

window.__vlTypingPeer = () => {
  document.open();
  document.write('<!doctype html><html><head><meta charset="UTF-8"><title>peer</title></head><body></body></html>');
  document.close();
  const input = document.createElement("input");
  input.dataset.testid = "peer-input";
  input.style.cssText = "display:block;width:640px;margin:16px;font:14px sans-serif";
  const host = document.createElement("div");
  host.dataset.testid = "peer-editor";
  host.style.cssText = "width:640px;height:320px;margin:16px;border:1px solid #888";
  document.body.append(input, host);
  new EditorView({ parent: host, doc: "", extensions: [baseExtensions(undefined, "Peer editor"), languageExtension("text")] });
};
