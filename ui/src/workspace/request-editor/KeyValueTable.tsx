import { useId, useState, type ReactNode } from "react";
import { Trash2 } from "lucide-react";
import type { KeyValueRow } from "../../shared/records/rows";
import { newId } from "../../shared/variables/ids";
import { cx } from "../../shared/ui/classNames";
import { IconButton } from "../../shared/ui/IconButton";
import { bulkTextToRows, rowsToBulkText } from "./bulkText";
import { Cell } from "./cells";
import { useEmptyRowFocus } from "./useEmptyRowFocus";

export interface KeyValueTableProps {
  rows: readonly KeyValueRow[];
  onChange: (rows: KeyValueRow[]) => void;
  testIdPrefix: string;
  keySuggestions?: readonly string[];
  showDescription?: boolean;
  readOnly?: boolean;
  makeId?: () => string;
  /** The keys are given (path variables): no new rows, no deleting. */
  fixedKeys?: boolean;
  bulkEdit?: boolean;
  variableValues?: boolean;
  /** Shown at the start of the table's tool line (the headers' hidden-headers toggle). */
  toolbarStart?: ReactNode;
  /** Shown between the tool line and the rows (the hidden headers, when open). */
  aboveRows?: ReactNode;
}

type TextColumn = "key" | "value" | "description";
const COLUMN_IDS: Record<TextColumn, string> = { key: "key", value: "value", description: "desc" };

export function KeyValueTable({
  rows,
  onChange,
  testIdPrefix: prefix,
  keySuggestions,
  showDescription = true,
  readOnly = false,
  makeId = newId,
  fixedKeys = false,
  bulkEdit = false,
  variableValues = false,
  toolbarStart,
  aboveRows,
}: KeyValueTableProps) {
  const [bulkText, setBulkText] = useState<string | null>(null);
  const focusCell = useEmptyRowFocus();
  const suggestionsId = useId();
  const canBulk = bulkEdit && !readOnly;
  const inBulk = canBulk && bulkText !== null;
  const columns: TextColumn[] = showDescription ? ["key", "value", "description"] : ["key", "value"];
  const withEmptyRow = !readOnly && !fixedKeys;
  const canDelete = !readOnly && !fixedKeys;

  const setRow = (index: number, change: Partial<KeyValueRow>) =>
    onChange(rows.map((row, i) => (i === index ? { ...row, ...change } : row)));
  const startRow = (column: TextColumn, text: string) => {
    onChange([...rows, { id: makeId(), key: "", value: "", description: "", enabled: true, [column]: text }]);
    focusCell(`${prefix}-${COLUMN_IDS[column]}-${rows.length}`);
  };

  const cell = (row: KeyValueRow | null, index: number, column: TextColumn) => {
    const testId = `${prefix}-${COLUMN_IDS[column]}-${index}`;
    const label = column === "key" ? "Key" : column === "value" ? "Value" : "Description";
    return (
      <td key={column} className={`vl-kv-${column}`}>
        <Cell
          variables={column === "value" && variableValues}
          value={row ? row[column] : ""}
          onChange={(text) => (row ? setRow(index, { [column]: text }) : text !== "" && startRow(column, text))}
          placeholder={label}
          aria-label={label}
          testId={testId}
          readOnly={readOnly || (column === "key" && fixedKeys)}
          list={column === "key" && keySuggestions ? suggestionsId : undefined}
        />
      </td>
    );
  };

  return (
    <div className="vl-kv">
      {(canBulk || toolbarStart) && (
        <div className="vl-kv-toolbar">
          {toolbarStart}
          {canBulk && (
            <button
              type="button"
              className="vl-link-button vl-kv-toolbar-end"
              data-testid={`${prefix}-bulk-toggle`}
              onClick={() => setBulkText(inBulk ? null : rowsToBulkText(rows))}
            >
              {inBulk ? "Key-Value Edit" : "Bulk Edit"}
            </button>
          )}
        </div>
      )}
      {aboveRows}
      {inBulk ? (
        <textarea
          className="vl-kv-bulk"
          aria-label="Bulk edit"
          placeholder={"key:value\n//disabled-key:value"}
          data-testid={`${prefix}-bulk`}
          value={bulkText}
          spellCheck={false}
          onChange={(event) => {
            setBulkText(event.target.value);
            onChange(bulkTextToRows(event.target.value, rows, makeId));
          }}
        />
      ) : (
        <table className="vl-kv-table" data-testid={`${prefix}-table`}>
          <thead>
            <tr>
              <th className="vl-kv-check" aria-label="Enabled" />
              <th>Key</th>
              <th>Value</th>
              {showDescription && <th>Description</th>}
              {canDelete && <th className="vl-kv-actions" aria-label="Actions" />}
            </tr>
          </thead>
          <tbody>
            {rows.map((row, index) => (
              <tr key={row.id} className={cx(!row.enabled && "vl-kv-disabled")} data-testid={`${prefix}-row-${index}`}>
                <td className="vl-kv-check">
                  <input
                    type="checkbox"
                    aria-label="Enabled"
                    checked={row.enabled}
                    disabled={readOnly}
                    onChange={(event) => setRow(index, { enabled: event.target.checked })}
                    data-testid={`${prefix}-enabled-${index}`}
                  />
                </td>
                {columns.map((column) => cell(row, index, column))}
                {canDelete && (
                  <td className="vl-kv-actions">
                    <IconButton
                      label="Delete row"
                      tooltip={false}
                      icon={<Trash2 size={14} />}
                      onClick={() => onChange(rows.filter((_, i) => i !== index))}
                      data-testid={`${prefix}-delete-${index}`}
                    />
                  </td>
                )}
              </tr>
            ))}
            {withEmptyRow && (
              <tr key="empty" className="vl-kv-empty" data-testid={`${prefix}-row-${rows.length}`}>
                <td className="vl-kv-check" />
                {columns.map((column) => cell(null, rows.length, column))}
                {canDelete && <td className="vl-kv-actions" />}
              </tr>
            )}
          </tbody>
        </table>
      )}
      {keySuggestions && (
        <datalist id={suggestionsId}>
          {keySuggestions.map((name) => (
            <option key={name} value={name} />
          ))}
        </datalist>
      )}
    </div>
  );
}
