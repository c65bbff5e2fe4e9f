// The Scripts and Variables sections of the collection and folder editor, over the project's
// code editor and a plain variables table.
import { useState } from "react";
import { Trash2 } from "lucide-react";
import type { ItemScripts } from "../../shared/records/itemScripts";
import type { VariableRow } from "../../shared/records/rows";
import { CodeEditor } from "../../shared/ui/CodeEditor";
import { IconButton } from "../../shared/ui/IconButton";
import { Tabs } from "../../shared/ui/Tabs";
import { newId } from "../../shared/variables/ids";
import { tabActions, useTabStore } from "../tabs/tabStore";

export const hasScript = (scripts: ItemScripts) => scripts.preRequest.trim() !== "" || scripts.postResponse.trim() !== "";

type Phase = "pre" | "post";

export interface ScriptsSectionProps {
  tabId: string;
  scripts: ItemScripts;
  onChange: (scripts: ItemScripts) => void;
  readOnly: boolean;
}

export function ScriptsSection({ tabId, scripts, onChange, readOnly }: ScriptsSectionProps) {
  const key = `${tabId}:scripts`;
  const phase = (useTabStore((s) => s.subTabs[key]) ?? "pre") as Phase;
  const field = phase === "pre" ? "preRequest" : "postResponse";
  return (
    <div className="vl-container-scripts" data-testid="scripts-pane">
      <Tabs<Phase>
        value={phase}
        onChange={(value) => tabActions.setSubTab(key, value)}
        ariaLabel="Script type"
        items={[
          { value: "pre", label: "Pre-request", testId: "scripts-pre", suffix: scripts.preRequest.trim() && <span className="vl-dot" aria-label="has a script" /> },
          { value: "post", label: "Post-response", testId: "scripts-post", suffix: scripts.postResponse.trim() && <span className="vl-dot" aria-label="has a script" /> },
        ]}
      />
      <CodeEditor
        key={phase}
        value={scripts[field]}
        language="javascript"
        readOnly={readOnly}
        testId={`scripts-editor-${phase}`}
        ariaLabel={phase === "pre" ? "Pre-request script" : "Post-response script"}
        onChange={(text) => onChange({ ...scripts, [field]: text })}
      />
    </div>
  );
}

/** Variables that count: enabled, with a key. */
export const countVariables = (rows: readonly VariableRow[]) => rows.filter((row) => row.enabled && row.key !== "").length;

export interface VariablesSectionProps {
  rows: readonly VariableRow[];
  onChange: (rows: VariableRow[]) => void;
  readOnly: boolean;
  testIdPrefix: string;
}

const blankRow = (): VariableRow => ({ id: newId(), key: "", value: "", description: "", enabled: true, secret: false });

export function VariablesSection({ rows, onChange, readOnly, testIdPrefix: p }: VariablesSectionProps) {
  // The empty row's cell that was typed into, so the new row's same cell takes the focus.
  const [focusCell, setFocusCell] = useState<string | null>(null);
  const shown = readOnly ? rows : [...rows, null];
  const set = (index: number, patch: Partial<VariableRow>) => {
    if (index === rows.length) {
      onChange([...rows, { ...blankRow(), ...patch }]);
      setFocusCell(`${index}:${Object.keys(patch)[0]}`);
    } else onChange(rows.map((row, i) => (i === index ? { ...row, ...patch } : row)));
  };
  return (
    <table className="vl-container-vars" data-testid={`${p}-table`}>
      <thead>
        <tr>
          <th aria-label="Enabled" />
          <th>Key</th>
          <th>Value</th>
          <th aria-label="Actions" />
        </tr>
      </thead>
      <tbody>
        {shown.map((row, index) => (
          <tr key={row?.id ?? "new"} data-testid={`${p}-row-${index}`} className={row && !row.enabled ? "vl-row-disabled" : undefined}>
            <td>
              {row && (
                <input
                  type="checkbox"
                  aria-label="Enabled"
                  checked={row.enabled}
                  disabled={readOnly}
                  data-testid={`${p}-enabled-${index}`}
                  onChange={(event) => set(index, { enabled: event.target.checked })}
                />
              )}
            </td>
            {(["key", "value"] as const).map((cell) => (
              <td key={cell}>
                <input
                  className="vl-container-vars-input"
                  placeholder={cell === "key" ? "Key" : "Value"}
                  aria-label={cell === "key" ? "Key" : "Value"}
                  readOnly={readOnly}
                  autoFocus={focusCell === `${index}:${cell}`}
                  value={row?.[cell] ?? ""}
                  data-testid={`${p}-${cell}-${index}`}
                  onChange={(event) => set(index, { [cell]: event.target.value })}
                />
              </td>
            ))}
            <td>
              {row && !readOnly && (
                <IconButton
                  label="Delete row"
                  icon={<Trash2 size={14} />}
                  data-testid={`${p}-delete-${index}`}
                  onClick={() => onChange(rows.filter((_, i) => i !== index))}
                />
              )}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
