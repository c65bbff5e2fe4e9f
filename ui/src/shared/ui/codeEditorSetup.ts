import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from "@codemirror/commands";
import { html } from "@codemirror/lang-html";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { xml } from "@codemirror/lang-xml";
import {
  bracketMatching,
  codeFolding,
  foldGutter,
  foldKeymap,
  HighlightStyle,
  syntaxHighlighting,
} from "@codemirror/language";
import { highlightSelectionMatches, openSearchPanel, search, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension } from "@codemirror/state";
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  placeholder as placeholderText,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";

export const CODE_LANGUAGES = ["json", "xml", "html", "javascript", "text"] as const;
export type CodeLanguage = (typeof CODE_LANGUAGES)[number];

export function languageExtension(language: CodeLanguage): Extension {
  switch (language) {
    case "json":
      return json();
    case "xml":
      return xml();
    case "html":
      return html();
    case "javascript":
      return javascript();
    case "text":
      return [];
    default: {
      const never: never = language;
      return never;
    }
  }
}

/** Read-only means neither editable by the user nor changeable by commands. */
export function readOnlyExtension(readOnly: boolean): Extension {
  return [EditorView.editable.of(!readOnly), EditorState.readOnly.of(readOnly)];
}

const highlight = HighlightStyle.define([
  { tag: [tags.propertyName, tags.tagName, tags.definition(tags.propertyName)], color: "var(--vl-color-syntax-key)" },
  { tag: [tags.string, tags.special(tags.string)], color: "var(--vl-color-syntax-string)" },
  { tag: tags.number, color: "var(--vl-color-syntax-number)" },
  { tag: [tags.bool, tags.null, tags.atom, tags.attributeName], color: "var(--vl-color-syntax-literal)" },
  { tag: tags.keyword, color: "var(--vl-color-syntax-keyword)" },
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: "var(--vl-color-syntax-comment)", fontStyle: "italic" },
  {
    tag: [tags.punctuation, tags.bracket, tags.squareBracket, tags.brace, tags.paren, tags.separator, tags.angleBracket],
    color: "var(--vl-color-syntax-punctuation)",
  },
]);

const editorTheme = EditorView.theme({
  "&": {
    backgroundColor: "var(--vl-color-bg-input)",
    color: "var(--vl-color-text-primary)",
    fontSize: "var(--vl-font-size-md)",
    height: "100%",
  },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "var(--vl-font-family-mono)", lineHeight: "var(--vl-line-height-code)" },
  ".cm-content": { caretColor: "var(--vl-color-accent-default)" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--vl-color-accent-default)" },
  ".cm-gutters": { backgroundColor: "var(--vl-color-bg-input)", color: "var(--vl-color-text-muted)", border: "none" },
  ".cm-activeLine, .cm-activeLineGutter": { backgroundColor: "var(--vl-color-bg-hover)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection":
    { backgroundColor: "var(--vl-color-accent-subtle)" },
  ".cm-searchMatch, .cm-selectionMatch": { backgroundColor: "var(--vl-color-accent-subtle)" },
  ".cm-searchMatch.cm-searchMatch-selected": { outline: "1px solid var(--vl-color-accent-default)" },
  ".cm-panels": { backgroundColor: "var(--vl-color-bg-raised)", color: "var(--vl-color-text-primary)" },
  ".cm-tooltip": {
    backgroundColor: "var(--vl-color-bg-raised)",
    border: "1px solid var(--vl-color-border-subtle)",
    borderRadius: "var(--vl-radius-sm)",
    boxShadow: "var(--vl-shadow-popover)",
  },
  ".cm-tooltip-autocomplete > ul": {
    fontFamily: "var(--vl-font-family-mono)",
    fontSize: "var(--vl-font-size-sm)",
    maxHeight: "240px",
  },
  ".cm-tooltip-autocomplete > ul > li[aria-selected]": { backgroundColor: "var(--vl-color-bg-selected)", color: "inherit" },
  ".cm-completionMatchedText": { color: "var(--vl-color-accent-text)", textDecoration: "none" },
});

/** What every code editor has, whatever its language. */
export function baseExtensions(placeholder: string | undefined, ariaLabel: string): Extension {
  return [
    lineNumbers(),
    highlightActiveLine(),
    highlightActiveLineGutter(),
    codeFolding(),
    foldGutter(),
    history(),
    drawSelection(),
    bracketMatching(),
    highlightSelectionMatches(),
    search({ top: true }),
    keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, ...foldKeymap, { key: "Tab", run: indentMore, shift: indentLess }]),
    placeholder ? placeholderText(placeholder) : [],
    EditorView.contentAttributes.of({ "aria-label": ariaLabel }),
    syntaxHighlighting(highlight),
    editorTheme,
  ];
}

/** Focuses the editor and opens its search panel. */
export function openEditorSearch(view: EditorView): void {
  view.focus();
  openSearchPanel(view);
}
