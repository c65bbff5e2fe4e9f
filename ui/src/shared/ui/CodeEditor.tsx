import { useEffect, useLayoutEffect, useMemo, useRef, type RefObject } from "react";
import { Compartment, type Extension, type Text } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { VariableResolver } from "../variables/resolver";
import { baseExtensions, languageExtension, readOnlyExtension, type CodeLanguage } from "./codeEditorSetup";
import { useVariableContext } from "./variables/context";
import { variableHighlighting } from "./variables/variableHighlighting";

export interface CodeEditorProps {
  /** The text, or a document made beforehand (a large text split into lines away from the editor). */
  value: string | Text;
  onChange?: (value: string) => void;
  language?: CodeLanguage;
  readOnly?: boolean;
  placeholder?: string;
  testId?: string;
  ariaLabel?: string;
  onReady?: (view: EditorView) => void;
  /** Extra extensions, switched in place (the variable highlighting comes in this way). */
  extensions?: Extension;
  /** Marks `{{variables}}` found in this lookup, with the edit and add actions of the surrounding context. */
  variables?: VariableResolver;
}

/**
 * The editor is made once with the value of that moment; language, read-only state and extra
 * extensions are switched in place so the document, cursor and undo history stay.
 */
export function CodeEditor({
  value,
  onChange,
  language = "text",
  readOnly = false,
  placeholder,
  testId,
  ariaLabel = "Code editor",
  onReady,
  extensions,
  variables,
}: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const compartments = useRef({ language: new Compartment(), readOnly: new Compartment(), extra: new Compartment(), variables: new Compartment() });
  const context = useVariableContext();
  const onEdit = context?.onEdit;
  const onAdd = context?.onAdd;
  const marking = useMemo(
    () => (variables ? variableHighlighting(variables, { onEdit, onAdd, autocomplete: !readOnly }) : []),
    [variables, onEdit, onAdd, readOnly],
  );
  const latest = useRef({ onChange, onReady });
  useLayoutEffect(() => {
    latest.current = { onChange, onReady };
  });
  /** The last text the editor gave out through `onChange`. */
  const emitted = useRef<string | null>(null);
  // The first values, for the one time the editor is made.
  const initial = useRef({ value, language, readOnly, placeholder, ariaLabel, extensions, marking });

  useEffect(() => {
    const first = initial.current;
    const c = compartments.current;
    const editor = new EditorView({
      parent: host.current!,
      doc: first.value,
      extensions: [
        baseExtensions(first.placeholder, first.ariaLabel),
        c.language.of(languageExtension(first.language)),
        c.readOnly.of(readOnlyExtension(first.readOnly)),
        c.extra.of(first.extensions ?? []),
        c.variables.of(first.marking),
        EditorView.updateListener.of((update) => {
          // Without a listener the text is not made: a read-only editor filled with megabytes
          // would otherwise join its whole document on every change.
          if (!update.docChanged) return;
          if (!latest.current.onChange) {
            emitted.current = null;
            return;
          }
          const text = update.state.doc.toString();
          emitted.current = text;
          latest.current.onChange(text);
        }),
      ],
    });
    view.current = editor;
    latest.current.onReady?.(editor);
    return () => {
      editor.destroy();
      view.current = null;
    };
  }, []);

  useEffect(() => {
    const editor = view.current;
    // The text it has just given out comes back as its value: the document already holds it.
    if (!editor || value === emitted.current) return;
    if (typeof value !== "string") {
      const doc = editor.state.doc;
      if (doc.eq(value)) return;
      // A document that goes on from the lines shown (the start of a text made meanwhile) is added at their end.
      const goesOn = doc.length < value.length && doc.length <= GOES_ON_CHECKED_UP_TO && value.sliceString(doc.length, doc.length + 1) === "\n" && value.sliceString(0, doc.length) === doc.toString();
      editor.dispatch({ changes: goesOn ? { from: doc.length, insert: value.slice(doc.length) } : { from: 0, to: doc.length, insert: value } });
      return;
    }
    const current = editor.state.doc.toString();
    if (current !== value) editor.dispatch({ changes: { from: 0, to: current.length, insert: value } });
  }, [value]);

  useSwitched(view, compartments, "language", language, languageExtension);
  useSwitched(view, compartments, "readOnly", readOnly, readOnlyExtension);
  useSwitched(view, compartments, "extra", extensions, noExtension);
  useSwitched(view, compartments, "variables", marking, sameExtension);

  return <div ref={host} className="vl-code-editor" data-testid={testId} />;
}

/** The length up to which a new document is checked for going on from the one shown. */
const GOES_ON_CHECKED_UP_TO = 1 << 16;

const noExtension = (extension: Extension | undefined): Extension => extension ?? [];
const sameExtension = (extension: Extension): Extension => extension;

/**
 * Switches the compartment to the extension for `value` once it differs from the value the editor
 * was made with or last switched to (a reconfiguration goes over the whole document).
 */
function useSwitched<K extends string, T>(
  view: RefObject<EditorView | null>,
  compartments: RefObject<Record<K, Compartment>>,
  name: K,
  value: T,
  extension: (value: T) => Extension,
): void {
  const has = useRef(value);
  useEffect(() => {
    if (Object.is(has.current, value)) return;
    has.current = value;
    view.current?.dispatch({ effects: compartments.current[name].reconfigure(extension(value)) });
  }, [view, compartments, name, value, extension]);
}
