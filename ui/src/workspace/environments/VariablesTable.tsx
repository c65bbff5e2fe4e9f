import { useEffect, useRef, useState, type ComponentType, type InputHTMLAttributes } from "react";
import { Eye, EyeOff, Trash2 } from "lucide-react";
import type { VariableRow } from "../../shared/records/rows";
import { VariableInput } from "../../shared/ui/variables";
import { newId } from "../../shared/variables/ids";

export type ValueInputProps = InputHTMLAttributes<HTMLInputElement>;

/** A value cell that marks and completes variables. */
export function VariableValueInput(props: ValueInputProps) {
  return <VariableInput {...props} className="vl-vars-input" />;
}

export interface VariablesTableProps {
  variables: readonly VariableRow[];
  onChange: (variables: VariableRow[]) => void;
  testPrefix: string;
  readOnly?: boolean;
  filter?: string;
  valueInput?: ComponentType<ValueInputProps>;
}

type Cell = "key" | "value" | "desc";
const FIELD: Record<Cell, "key" | "value" | "description"> = { key: "key", value: "value", desc: "description" };

const PlainInput = (props: ValueInputProps) => <input {...props} className="vl-vars-input" />;

export function VariablesTable({ variables, onChange, testPrefix: P, readOnly = false, filter = "", valueInput: ValueInput = PlainInput }: VariablesTableProps) {
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  const table = useRef<HTMLDivElement>(null);
  // The cell of a row that the waiting row just became, to take the cursor after this render.
  const focusNext = useRef<string | null>(null);
  const needle = filter.trim().toLowerCase();
  const shown = variables.map((row, index) => ({ row, index })).filter(({ row }) => needle === "" || row.key.toLowerCase().includes(needle));
  const waiting = needle === "" && !readOnly;

  useEffect(() => {
    if (!focusNext.current) return;
    const input = table.current?.querySelector<HTMLInputElement>(`[data-testid="${focusNext.current}"]`);
    focusNext.current = null;
    if (input) {
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
    }
  });

  const change = (index: number, patch: Partial<VariableRow>) => onChange(variables.map((row, i) => (i === index ? { ...row, ...patch } : row)));
  const append = (cell: Cell, text: string) => {
    if (text === "") return;
    const row: VariableRow = { id: newId(), key: "", value: "", description: "", enabled: true, secret: false, [FIELD[cell]]: text };
    onChange([...variables, row]);
    focusNext.current = `${P}-${cell}-${variables.length}`;
  };
  const toggleReveal = (id: string) =>
    setRevealed((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <div ref={table} className="vl-vars-table" role="table" data-testid={`${P}-table`}>
      <div className="vl-vars-row vl-vars-head" role="row">
        <span role="columnheader" aria-label="Enabled" />
        <span role="columnheader">Variable</span>
        <span role="columnheader">Value</span>
        <span role="columnheader" aria-label="Secret" />
        <span role="columnheader">Description</span>
        <span role="columnheader" aria-label="Delete" />
      </div>
      {shown.map(({ row, index }) => {
        const masked = row.secret && !revealed.has(row.id);
        return (
          <div key={row.id} className="vl-vars-row" role="row" data-testid={`${P}-row-${index}`} data-enabled={row.enabled}>
            <span role="cell" className="vl-vars-check">
              <input
                type="checkbox"
                aria-label="Enabled"
                checked={row.enabled}
                disabled={readOnly}
                onChange={(e) => change(index, { enabled: e.target.checked })}
                data-testid={`${P}-enabled-${index}`}
              />
            </span>
            <span role="cell">
              <input
                className="vl-vars-input vl-vars-key"
                aria-label="Variable"
                value={row.key}
                readOnly={readOnly}
                spellCheck={false}
                onChange={(e) => change(index, { key: e.target.value })}
                data-testid={`${P}-key-${index}`}
              />
            </span>
            <span role="cell" className="vl-vars-value">
              {masked ? (
                <input
                  type="password"
                  className="vl-vars-input"
                  aria-label="Value"
                  value={row.value}
                  readOnly={readOnly}
                  autoComplete="off"
                  onChange={(e) => change(index, { value: e.target.value })}
                  data-testid={`${P}-value-${index}`}
                />
              ) : (
                <ValueInput
                  aria-label="Value"
                  value={row.value}
                  readOnly={readOnly}
                  spellCheck={false}
                  onChange={(e) => change(index, { value: e.target.value })}
                  data-testid={`${P}-value-${index}`}
                />
              )}
              {row.secret && (
                <button
                  type="button"
                  className="vl-vars-icon"
                  aria-label={masked ? "Show value" : "Hide value"}
                  onClick={() => toggleReveal(row.id)}
                  data-testid={`${P}-reveal-${index}`}
                >
                  {masked ? <Eye size={13} /> : <EyeOff size={13} />}
                </button>
              )}
            </span>
            <span role="cell" className="vl-vars-check">
              <input
                type="checkbox"
                aria-label="Secret"
                checked={row.secret}
                disabled={readOnly}
                onChange={(e) => change(index, { secret: e.target.checked })}
                data-testid={`${P}-secret-${index}`}
              />
            </span>
            <span role="cell">
              <input
                className="vl-vars-input"
                aria-label="Description"
                value={row.description}
                readOnly={readOnly}
                onChange={(e) => change(index, { description: e.target.value })}
                data-testid={`${P}-desc-${index}`}
              />
            </span>
            <span role="cell">
              {!readOnly && (
                <button
                  type="button"
                  className="vl-vars-icon"
                  aria-label="Delete variable"
                  onClick={() => onChange(variables.filter((_, i) => i !== index))}
                  data-testid={`${P}-delete-${index}`}
                >
                  <Trash2 size={13} />
                </button>
              )}
            </span>
          </div>
        );
      })}
      {waiting && (
        <div className="vl-vars-row vl-vars-waiting" role="row" data-testid={`${P}-row-${variables.length}`}>
          <span role="cell" className="vl-vars-check">
            <input type="checkbox" aria-label="Enabled" checked={false} disabled data-testid={`${P}-enabled-${variables.length}`} />
          </span>
          {(["key", "value"] as const).map((cell) => (
            <span role="cell" key={cell} className={cell === "value" ? "vl-vars-value" : undefined}>
              <input
                className="vl-vars-input"
                aria-label={cell === "key" ? "Variable" : "Value"}
                placeholder={cell === "key" ? "Add variable" : "Value"}
                value=""
                onChange={(e) => append(cell, e.target.value)}
                data-testid={`${P}-${cell}-${variables.length}`}
              />
            </span>
          ))}
          <span role="cell" />
          <span role="cell">
            <input
              className="vl-vars-input"
              aria-label="Description"
              placeholder="Description"
              value=""
              onChange={(e) => append("desc", e.target.value)}
              data-testid={`${P}-desc-${variables.length}`}
            />
          </span>
          <span role="cell" />
        </div>
      )}
      {needle !== "" && shown.length === 0 && (
        <div className="vl-vars-no-match" data-testid={`${P}-no-match`}>
          No variables match “{filter.trim()}”
        </div>
      )}
    </div>
  );
}
