import { useState } from "react";
import { Trash2, X } from "lucide-react";
import type { FormDataRow } from "../../shared/records/rows";
import type { FormDataRowKind } from "../../shared/records/enums";
import { newId } from "../../shared/variables/ids";
import { cx } from "../../shared/ui/classNames";
import { Button } from "../../shared/ui/Button";
import { IconButton } from "../../shared/ui/IconButton";
import { Cell } from "./cells";
import { FILE_NOT_FOUND, FILE_NOT_PICKED_HERE, usePickFile, type BodyFileMarks } from "./files";
import { useEmptyRowFocus } from "./useEmptyRowFocus";

export interface FormDataTableProps {
  rows: readonly FormDataRow[];
  onChange: (rows: FormDataRow[]) => void;
  /** What to say of the files the rows name. */
  files: BodyFileMarks;
  readOnly?: boolean;
  makeId?: () => string;
}

export function newFormDataRow(id: string, change: Partial<FormDataRow> = {}): FormDataRow {
  return { id, key: "", value: "", description: "", enabled: true, kind: "text", filePath: null, contentType: "", ...change };
}

/** A row of the other kind: its value and file both start empty. */
export function withKind(row: FormDataRow, kind: FormDataRowKind): FormDataRow {
  return { ...row, kind, value: "", filePath: null };
}

export function FormDataTable({ rows, onChange, files, readOnly = false, makeId = newId }: FormDataTableProps) {
  const [showTypes, setShowTypes] = useState(() => rows.some((row) => row.contentType !== ""));
  const focusCell = useEmptyRowFocus();
  const pickFile = usePickFile(files.requestId);

  const setRow = (index: number, next: FormDataRow) => onChange(rows.map((row, i) => (i === index ? next : row)));
  const startRow = (field: "key" | "value", text: string) => {
    onChange([...rows, newFormDataRow(makeId(), { [field]: text })]);
    focusCell(`formdata-${field}-${rows.length}`);
  };
  const choose = async (index: number) => {
    const path = await pickFile();
    const row = rows[index];
    if (path !== null && row) setRow(index, { ...row, filePath: path, value: "" });
  };

  const textCell = (row: FormDataRow | null, index: number, field: "key" | "value") => {
    const label = field === "key" ? "Key" : "Value";
    return (
      <Cell
        variables={field === "value"}
        value={row?.[field] ?? ""}
        onChange={(text) => (row ? setRow(index, { ...row, [field]: text }) : text !== "" && startRow(field, text))}
        placeholder={label}
        aria-label={label}
        readOnly={readOnly}
        testId={`formdata-${field}-${index}`}
      />
    );
  };

  const valueCell = (row: FormDataRow | null, index: number) => {
    if (row?.kind === "file") {
      if (row.filePath !== null) {
        const lost = files.missing.has(row.filePath);
        const unpicked = files.unpicked.has(row.filePath);
        return (
          <span className={cx("vl-formdata-file", lost && "vl-file-missing", unpicked && "vl-file-unpicked")} title={row.filePath} data-testid={`formdata-file-${index}`}>
            <span className="vl-formdata-file-name">{row.filePath}</span>
            {lost && (
              <span className="vl-file-missing-note" data-testid={`formdata-missing-${index}`}>
                {FILE_NOT_FOUND}
              </span>
            )}
            {unpicked && (
              <span className="vl-file-missing-note" data-testid={`formdata-unpicked-${index}`}>
                {FILE_NOT_PICKED_HERE}
              </span>
            )}
            {!readOnly && (
              <IconButton label="Remove file" tooltip={false} icon={<X size={12} />} onClick={() => setRow(index, { ...row, filePath: null })} />
            )}
          </span>
        );
      }
      return readOnly ? null : (
        <Button size="sm" variant="ghost" onClick={() => void choose(index)} data-testid={`formdata-select-${index}`}>
          Select file
        </Button>
      );
    }
    return textCell(row, index, "value");
  };

  const line = (row: FormDataRow | null, index: number) => (
    <tr
      key={row?.id ?? "empty"}
      className={cx(row && !row.enabled && "vl-kv-disabled", !row && "vl-kv-empty")}
      data-testid={`formdata-row-${index}`}
    >
      <td className="vl-kv-check">
        {row && (
          <input
            type="checkbox"
            aria-label="Enabled"
            checked={row.enabled}
            disabled={readOnly}
            onChange={(event) => setRow(index, { ...row, enabled: event.target.checked })}
          />
        )}
      </td>
      <td className="vl-kv-key">{textCell(row, index, "key")}</td>
      <td className="vl-formdata-kind">
        {row && (
          <select
            className="vl-kv-select"
            aria-label="Field type"
            value={row.kind}
            disabled={readOnly}
            onChange={(event) => setRow(index, withKind(row, event.target.value as FormDataRowKind))}
            data-testid={`formdata-kind-${index}`}
          >
            <option value="text">Text</option>
            <option value="file">File</option>
          </select>
        )}
      </td>
      <td className="vl-kv-value">{valueCell(row, index)}</td>
      {showTypes && (
        <td className="vl-formdata-ctype">
          {row && (
            <Cell
              value={row.contentType}
              onChange={(text) => setRow(index, { ...row, contentType: text })}
              placeholder="Auto"
              aria-label="Content-Type"
              readOnly={readOnly}
              testId={`formdata-ctype-${index}`}
            />
          )}
        </td>
      )}
      <td className="vl-kv-actions">
        {row && !readOnly && (
          <IconButton
            label="Delete row"
            tooltip={false}
            icon={<Trash2 size={14} />}
            onClick={() => onChange(rows.filter((_, i) => i !== index))}
            data-testid={`formdata-delete-${index}`}
          />
        )}
      </td>
    </tr>
  );

  return (
    <div className="vl-kv">
      <div className="vl-kv-toolbar">
        <button type="button" className="vl-link-button" data-testid="formdata-columns" onClick={() => setShowTypes(!showTypes)}>
          {showTypes ? "⋯ Hide Content-Type" : "⋯ Columns"}
        </button>
      </div>
      <table className="vl-kv-table vl-formdata-table" data-testid="formdata-table">
        <thead>
          <tr>
            <th className="vl-kv-check" aria-label="Enabled" />
            <th>Key</th>
            <th className="vl-formdata-kind">Type</th>
            <th>Value</th>
            {showTypes && <th>Content-Type</th>}
            <th className="vl-kv-actions" aria-label="Actions" />
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => line(row, index))}
          {!readOnly && line(null, rows.length)}
        </tbody>
      </table>
    </div>
  );
}
