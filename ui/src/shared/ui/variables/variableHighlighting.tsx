// The code editor's side of variable references: marks, the hover card and completion.
import { createRoot } from "react-dom/client";
import { autocompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { EditorState, Facet, StateEffect, StateField, type Extension, type Range } from "@codemirror/state";
import { Decoration, EditorView, hoverTooltip, type DecorationSet } from "@codemirror/view";
import type { VariableResolver, VariableScopeName } from "../../variables/resolver";
import { findVariableRefs, lookupVariable } from "../../variables/substitution";
import { completionQuery, insertCompletion, variableSuggestions } from "./completion";
import { VariableHoverCard } from "./VariableHoverCard";

export interface VariableHighlightingOptions {
  onEdit?: (scope: VariableScopeName) => void;
  onAdd?: (name: string) => void;
  /** Completion after two opening braces; on unless false. */
  autocomplete?: boolean;
}

interface Config extends VariableHighlightingOptions {
  lookup: VariableResolver;
}

const configFacet = Facet.define<Config, Config | null>({ combine: (values) => values.at(-1) ?? null });

/** Recomputes every mark; dispatched when the variables that apply have changed. */
export const refreshVariableDecorations = StateEffect.define<null>();

const valid = Decoration.mark({ class: "cm-var-valid" });
const invalid = Decoration.mark({ class: "cm-var-invalid" });

function marksBetween(state: EditorState, from: number, to: number): Range<Decoration>[] {
  const config = state.facet(configFacet);
  if (!config) return [];
  const text = state.sliceDoc(from, to);
  return findVariableRefs(text).map((ref) =>
    (lookupVariable(ref.name, config.lookup) ? valid : invalid).range(from + ref.start, from + ref.end),
  );
}

const allMarks = (state: EditorState) => Decoration.set(marksBetween(state, 0, state.doc.length));

const marksField = StateField.define<DecorationSet>({
  create: allMarks,
  update(marks, tr) {
    if (tr.effects.some((e) => e.is(refreshVariableDecorations)) || tr.startState.facet(configFacet) !== tr.state.facet(configFacet)) {
      return allMarks(tr.state);
    }
    if (!tr.docChanged) return marks;
    // Only the lines an edit touched are marked again.
    let next = marks.map(tr.changes);
    tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
      const from = tr.state.doc.lineAt(fromB).from;
      const to = tr.state.doc.lineAt(toB).to;
      next = next.update({ filterFrom: from, filterTo: to, filter: () => false, add: marksBetween(tr.state, from, to) });
    });
    return next;
  },
  provide: (field) => EditorView.decorations.from(field),
});

const hover = hoverTooltip((view, pos) => {
  const config = view.state.facet(configFacet);
  if (!config) return null;
  const line = view.state.doc.lineAt(pos);
  const ref = findVariableRefs(line.text).find((r) => line.from + r.start <= pos && pos < line.from + r.end);
  if (!ref) return null;
  return {
    pos: line.from + ref.start,
    end: line.from + ref.end,
    above: false,
    create() {
      const dom = document.createElement("div");
      const root = createRoot(dom);
      root.render(<VariableHoverCard name={ref.name} lookup={config.lookup} onEdit={config.onEdit} onAdd={config.onAdd} />);
      return { dom, destroy: () => setTimeout(() => root.unmount(), 0) };
    },
  };
});

function completeVariables(context: CompletionContext): CompletionResult | null {
  const config = context.state.facet(configFacet);
  if (!config || config.autocomplete === false || context.state.readOnly) return null;
  const line = context.state.doc.lineAt(context.pos);
  const found = completionQuery(context.state.doc.toString(), context.pos, context.pos, line.from);
  if (!found) return null;
  const options: Completion[] = variableSuggestions(config.lookup, found.query).map((s) => ({
    label: s.name,
    detail: s.label,
    apply: (view, _completion, from, to) => {
      const text = view.state.doc.toString();
      const inserted = insertCompletion(text, from, to, s.name);
      const removedAfter = text.length - to - (inserted.text.length - inserted.caret);
      view.dispatch({
        changes: { from, to: to + removedAfter, insert: inserted.text.slice(from, inserted.caret) },
        selection: { anchor: inserted.caret },
      });
    },
  }));
  if (options.length === 0) return null;
  // The list is shown as it is: it is already narrowed by the typed name.
  return { from: found.from, to: context.pos, options, filter: false };
}

/** Marks, hover card and completion of variable references for the code editor. */
export function variableHighlighting(lookup: VariableResolver, options: VariableHighlightingOptions = {}): Extension {
  return [
    configFacet.of({ lookup, ...options }),
    marksField,
    hover,
    EditorState.languageData.of(() => [{ autocomplete: completeVariables }]),
    autocompletion({ icons: false }),
  ];
}
