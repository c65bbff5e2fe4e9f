import { memo, useMemo, useRef } from "react";
import { autocompletion } from "@codemirror/autocomplete";
import type { EditorView } from "@codemirror/view";
import type { ItemScripts } from "../../shared/records/itemScripts";
import { CodeEditor } from "../../shared/ui/CodeEditor";
import { cx } from "../../shared/ui/classNames";
import { warmScriptEngine } from "../send";
import { useRememberedChoice } from "./tabState";
import { scriptApiCompletions } from "./scriptCompletion";
import { appendSnippet, insertSnippet, snippetsFor, type ScriptPhase } from "./snippets";

export interface ScriptsPaneProps {
  tabId: string;
  scripts: ItemScripts;
  onChange: (scripts: ItemScripts) => void;
  readOnly?: boolean;
}

const PHASES: readonly { phase: ScriptPhase; label: string; field: keyof ItemScripts; editorLabel: string }[] = [
  { phase: "pre", label: "Pre-request", field: "preRequest", editorLabel: "Pre-request script" },
  { phase: "post", label: "Post-response", field: "postResponse", editorLabel: "Post-response script" },
];

const hasScript = (script: string) => script.trim() !== "";

export const ScriptsPane = memo(function ScriptsPane({ tabId, scripts, onChange, readOnly = false }: ScriptsPaneProps) {
  const [phase, setPhase] = useRememberedChoice<ScriptPhase>(`${tabId}:scripts`, "pre");
  const view = useRef<EditorView | null>(null);
  const completion = useMemo(() => autocompletion({ override: [scriptApiCompletions] }), []);
  const current = PHASES.find((p) => p.phase === phase) ?? PHASES[0]!;
  const script = scripts[current.field];
  const setScript = (text: string) => {
    // A script being written is likely to run soon.
    warmScriptEngine();
    onChange({ ...scripts, [current.field]: text });
  };

  const insert = (snippet: string) => {
    const editor = view.current;
    if (!editor) {
      setScript(appendSnippet(script, snippet));
      return;
    }
    const { from, to } = editor.state.selection.main;
    const doc = editor.state.doc.toString();
    const { text, caret } = insertSnippet(doc, from, to, snippet);
    editor.dispatch({ changes: { from: 0, to: doc.length, insert: text }, selection: { anchor: caret } });
    editor.focus();
  };

  return (
    <div className="vl-scripts-pane" data-testid="scripts-pane">
      <div className="vl-scripts-phases" role="radiogroup" aria-label="Script type">
        {PHASES.map(({ phase: value, label, field }) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={phase === value}
            className={cx("vl-scripts-phase", phase === value && "vl-scripts-phase-active")}
            onClick={() => setPhase(value)}
            data-testid={`scripts-${value}`}
          >
            {label}
            {hasScript(scripts[field]) && <span className="vl-dot" aria-label="has a script" role="img" />}
          </button>
        ))}
      </div>
      <div className="vl-scripts-body">
        <div className="vl-scripts-editor">
          <CodeEditor
            key={current.phase}
            value={script}
            onChange={setScript}
            language="javascript"
            readOnly={readOnly}
            testId={`scripts-editor-${current.phase}`}
            ariaLabel={current.editorLabel}
            extensions={completion}
            onReady={(editor) => {
              view.current = editor;
            }}
          />
        </div>
        {!readOnly && (
          <aside className="vl-scripts-snippets" data-testid="scripts-snippets">
            <h3 className="vl-scripts-snippets-title">Snippets</h3>
            {snippetsFor(current.phase).map((snippet) => (
              <button
                key={snippet.id}
                type="button"
                className="vl-link-button vl-snippet"
                onClick={() => insert(snippet.script)}
                data-testid={`snippet-${snippet.id}`}
              >
                {snippet.label}
              </button>
            ))}
          </aside>
        )}
      </div>
    </div>
  );
});

export function ScriptsTabLabel({ scripts }: { scripts: ItemScripts }) {
  return (
    <>
      Scripts
      {(hasScript(scripts.preRequest) || hasScript(scripts.postResponse)) && (
        <span className="vl-dot" aria-label="has scripts" role="img" data-testid="scripts-tab-dot" />
      )}
    </>
  );
}
