// How variables change from outside the editors: scripts' changes and the "Add variable" dialog.
import type { VariableOp } from "../../request/scriptRun";
import type { VariableRow } from "../../shared/records/rows";
import { newId } from "../../shared/variables/ids";

const newRow = (key: string, value: string): VariableRow => ({ id: newId(), key, value, description: "", enabled: true, secret: false });

/**
 * Scripts' changes, in order: unset removes every row of the key; set changes the first enabled
 * row of the key, else the first row of it (which becomes enabled), else appends a row.
 */
export function applyVariableMutations(rows: readonly VariableRow[], ops: readonly VariableOp[]): VariableRow[] {
  let result = [...rows];
  for (const op of ops) {
    if (op.op === "unset") {
      result = result.filter((row) => row.key !== op.key);
      continue;
    }
    let at = result.findIndex((row) => row.key === op.key && row.enabled);
    if (at < 0) at = result.findIndex((row) => row.key === op.key);
    if (at < 0) result.push(newRow(op.key, op.value));
    else result[at] = { ...result[at]!, value: op.value, enabled: true };
  }
  return result;
}

/** The first row of the key, enabled or not, takes the value and is enabled; else a row is appended. */
export function upsertVariable(rows: readonly VariableRow[], key: string, value: string): VariableRow[] {
  const at = rows.findIndex((row) => row.key === key);
  if (at < 0) return [...rows, newRow(key, value)];
  return rows.map((row, i) => (i === at ? { ...row, value, enabled: true } : row));
}
