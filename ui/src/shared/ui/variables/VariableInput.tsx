// A one-line input that marks `{{name}}` references as found or missing, shows a card for the
// reference under the pointer and completes names after two opening braces.
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type InputHTMLAttributes,
  type KeyboardEvent,
  type PointerEvent,
} from "react";
import { createPortal } from "react-dom";
import { findVariableRefs, lookupVariable } from "../../variables/substitution";
import { cx } from "../classNames";
import { completionQuery, insertCompletion, variableSuggestions, type CompletionQuery, type Suggestion } from "./completion";
import { useVariableContext, type VariableContextValue } from "./context";
import { VariableHoverCard } from "./VariableHoverCard";

export type VariableInputProps = InputHTMLAttributes<HTMLInputElement>;

const HOVER_CLOSE_MS = 150;
const CARET_KEYS = new Set(["ArrowLeft", "ArrowRight", "Home", "End"]);

/** Sets the input's value as typing would, so React's change handler sees it. */
function typeInto(input: HTMLInputElement, text: string, caret: number): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  setter?.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  input.setSelectionRange(caret, caret);
}

/** Outside a variable context this is a plain input. */
export const VariableInput = forwardRef<HTMLInputElement, VariableInputProps>(function VariableInput(props, ref) {
  const context = useVariableContext();
  if (!context) return <input ref={ref} {...props} />;
  return <MarkedInput ref={ref} context={context} {...props} />;
});

interface Completion extends CompletionQuery {
  suggestions: Suggestion[];
  selected: number;
}

interface Hover {
  name: string;
  left: number;
  top: number;
}

const MarkedInput = forwardRef<HTMLInputElement, VariableInputProps & { context: VariableContextValue }>(function MarkedInput(
  { context, className, onKeyDown, onBlur, onScroll, onChange, style, ...rest },
  ref,
) {
  const input = useRef<HTMLInputElement>(null);
  const mirror = useRef<HTMLDivElement>(null);
  const wrapper = useRef<HTMLSpanElement>(null);
  useImperativeHandle(ref, () => input.current!);
  const { lookup, onEdit, onAdd } = context;
  const text = String(rest.value ?? rest.defaultValue ?? "");
  const editable = !rest.readOnly && !rest.disabled;
  const [completion, setCompletion] = useState<Completion | null>(null);
  const [hover, setHover] = useState<Hover | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const syncScroll = useCallback(() => {
    if (mirror.current && input.current) mirror.current.scrollLeft = input.current.scrollLeft;
  }, []);
  useLayoutEffect(syncScroll);

  const recompute = useCallback(() => {
    const el = input.current;
    if (!el || !editable || document.activeElement !== el) return setCompletion(null);
    const found = completionQuery(el.value, el.selectionStart ?? 0, el.selectionEnd ?? 0);
    if (!found) return setCompletion(null);
    const suggestions = variableSuggestions(lookup, found.query);
    if (suggestions.length === 0) return setCompletion(null);
    setCompletion((previous) => ({
      ...found,
      suggestions,
      selected: previous && previous.from === found.from && previous.query === found.query ? Math.min(previous.selected, suggestions.length - 1) : 0,
    }));
  }, [editable, lookup]);

  const accept = (suggestion: Suggestion) => {
    const el = input.current;
    if (!el || !completion) return;
    const inserted = insertCompletion(el.value, completion.from, el.selectionStart ?? el.value.length, suggestion.name);
    setCompletion(null);
    typeInto(el, inserted.text, inserted.caret);
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (completion) {
      const count = completion.suggestions.length;
      const move = (by: number) => {
        event.preventDefault();
        setCompletion({ ...completion, selected: (completion.selected + by + count) % count });
      };
      if (event.key === "ArrowDown") return move(1);
      if (event.key === "ArrowUp") return move(-1);
      if (event.key === "Enter" || event.key === "Tab") {
        event.preventDefault();
        return accept(completion.suggestions[completion.selected]!);
      }
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        return setCompletion(null);
      }
    }
    onKeyDown?.(event);
  };

  const cancelClose = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };
  const closeSoon = () => {
    cancelClose();
    closeTimer.current = setTimeout(() => setHover(null), HOVER_CLOSE_MS);
  };
  useEffect(() => cancelClose, []);

  /** The reference whose marked copy lies under the pointer. */
  const pointerMove = (event: PointerEvent) => {
    const marks = mirror.current?.querySelectorAll<HTMLElement>("[data-var-name]") ?? [];
    for (const mark of marks) {
      const box = mark.getBoundingClientRect();
      if (event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom) {
        cancelClose();
        const name = mark.dataset.varName!;
        const outer = wrapper.current!.getBoundingClientRect();
        if (hover?.name !== name) setHover({ name, left: Math.max(box.left, outer.left), top: outer.bottom + 4 });
        return;
      }
    }
    if (hover) closeSoon();
  };

  const refs = findVariableRefs(text);
  const pieces: React.ReactNode[] = [];
  let at = 0;
  for (const r of refs) {
    if (r.start > at) pieces.push(text.slice(at, r.start));
    const valid = lookupVariable(r.name, lookup) !== undefined;
    pieces.push(
      <span key={r.start} className={valid ? "vl-var-valid" : "vl-var-invalid"} data-var-name={r.name} data-var-state={valid ? "valid" : "invalid"}>
        {text.slice(r.start, r.end)}
      </span>,
    );
    at = r.end;
  }
  pieces.push(text.slice(at));

  const box = wrapper.current?.getBoundingClientRect();
  const listStyle: CSSProperties | undefined = box ? { left: box.left, top: box.bottom + 4, minWidth: Math.min(box.width, 320) } : undefined;

  return (
    <span ref={wrapper} className={cx("vl-var-field", className)} style={style} onPointerMove={pointerMove} onPointerLeave={() => hover && closeSoon()}>
      <div ref={mirror} className="vl-var-mirror" aria-hidden="true" data-testid={rest["data-testid" as keyof typeof rest] ? `${String(rest["data-testid" as keyof typeof rest])}-marks` : undefined}>
        {pieces}
        {"\u200b"}
      </div>
      <input
        ref={input}
        {...rest}
        className="vl-var-native"
        onChange={(event) => {
          onChange?.(event);
          recompute();
        }}
        onKeyDown={keyDown}
        onKeyUp={(event) => {
          if (CARET_KEYS.has(event.key)) recompute();
          rest.onKeyUp?.(event);
        }}
        onScroll={(event) => {
          syncScroll();
          onScroll?.(event);
        }}
        onSelect={syncScroll}
        onBlur={(event) => {
          setCompletion(null);
          onBlur?.(event);
        }}
        aria-autocomplete={editable ? "list" : undefined}
        aria-expanded={editable ? completion !== null : undefined}
      />
      {completion &&
        createPortal(
          <ul className="vl-var-suggest" role="listbox" data-testid="var-suggest" style={listStyle}>
            {completion.suggestions.map((s, i) => (
              <li
                key={s.name}
                role="option"
                aria-selected={i === completion.selected}
                className={cx("vl-var-suggest-item", i === completion.selected && "vl-var-suggest-selected")}
                data-testid={`var-suggest-${s.name}`}
                onMouseDown={(event) => {
                  event.preventDefault();
                  accept(s);
                }}
              >
                <span className="vl-var-suggest-name">{s.name}</span>
                <span className="vl-var-suggest-scope">{s.label}</span>
              </li>
            ))}
          </ul>,
          document.body,
        )}
      {hover &&
        !completion &&
        createPortal(
          <VariableHoverCard
            key={hover.name}
            name={hover.name}
            lookup={lookup}
            onEdit={onEdit}
            onAdd={onAdd}
            onDone={() => setHover(null)}
            style={{ left: hover.left, top: hover.top }}
            onPointerEnter={cancelClose}
            onPointerLeave={closeSoon}
          />,
          document.body,
        )}
    </span>
  );
});
